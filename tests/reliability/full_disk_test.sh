#!/usr/bin/env bash
# korvan polling korvan-sim with its folder on a small disk that is full, and
# then on a read-only one. New faults that cannot be saved stay in memory,
# the screen says "FAULT LOG NOT SAVED: ...", polling goes on, no torn record
# is left in korvan.flt; once there is room the records are saved. A
# read-only folder is reported at start, and the exit with records still
# unsaved ends with the error and status 1.
#   full_disk_test.sh BUILD_DIR
set -euo pipefail
# The small disk is mounted in a mount namespace of the test's own.
if [ -z "${KORVAN_OWN_MOUNTS:-}" ]; then
  if [ "$(id -u)" != 0 ] || ! unshare -m --propagation private true 2>/dev/null; then
    echo "SKIP: mounting a small disk needs root and mount namespaces"; exit 0
  fi
  exec env KORVAN_OWN_MOUNTS=1 unshare -m --propagation private "$0" "$@"
fi
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch full_disk 1 "$1"

mkdir disk
mount -t tmpfs -o size=64k tmpfs disk
scratch_teardown() { umount -l "$work/disk"; }
cp korvan.ini disk/
ln -s ../COM1 disk/COM1
hpa=$'03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r'
for _ in $(seq 68); do printf '%s\n' "$hpa"; done > disk/korvan.flt

start_sim COM1 --redundant --seed 1
tmux_session --dir "$work/disk"
start_korvan() {  # start_korvan WINDOW
  korvan_window --in "$work/disk" "$1"
  expect "$1" 10 "Use last values" "$1: start-up question"
  tmux -L "$sock" send-keys -t "$1" Enter
  expect "$1" 30 "UCF = 6250.0" "$1: status screen filled"
}
start_korvan full

# Every line whole: four tab-separated fields and CR LF.
whole_records() {
  [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" = '\r\n' ] &&
    awk -F'\t' 'NF != 4 || !/\r$/ { bad = 1 } END { exit bad }' "$1"
}
# The disk fills up; the last page of korvan.flt holds at most one more
# record, so the second new fault at the latest cannot be saved.
dd if=/dev/zero of=disk/filler bs=4k 2>/dev/null || true
control fault unit_a HPA on
control fault unit_a ULD on
expect full 30 "FAULT LOG NOT SAVED: No space left on device" "unsaved fault log reported"
cp disk/korvan.flt full.flt
whole_records full.flt || { echo "FAILED: torn record on a full disk"; od -c full.flt | tail -5; exit 1; }
control fault unit_b LNA on
expect full 30 "LNA = FLT" "polling goes on"
cmp -s full.flt disk/korvan.flt || { echo "FAILED: korvan.flt changed on a full disk"; exit 1; }
# Room again: the waiting records are saved within the retry.
rm disk/filler
wait_for 15 grep -q "Unit B"$'\t'"LNA" disk/korvan.flt || { echo "FAILED: records not saved when room came back"; screen full; exit 1; }
wait_for 5 sh -c "! tmux -L '$sock' capture-pane -p -t full | grep -q 'NOT SAVED'" ||
  { echo "FAILED: the notice stayed after the save"; screen full; exit 1; }
echo "ok: records saved once there was room, notice gone"
whole_records disk/korvan.flt || { echo "FAILED: torn record after the save"; exit 1; }
head -c "$(stat -c %s full.flt)" disk/korvan.flt | cmp -s - full.flt || { echo "FAILED: older records changed"; exit 1; }
for f in "Unit A"$'\t'"HPA" "Unit A"$'\t'"ULD"; do
  grep -q "$f" disk/korvan.flt || { echo "FAILED: a fault was lost: $f"; exit 1; }
done
tmux -L "$sock" send-keys -t full F7
wait_for 10 test -s full.status || { echo "FAILED: F7 did not end korvan"; exit 1; }
grep -q "exit status 0" full.status || { echo "FAILED: exit: $(cat full.status)"; exit 1; }
echo "ok: exit with everything saved"

# A read-only folder: reported at start; a new fault waits in memory; the
# exit says it could not be saved.
control fault unit_a all off
control fault unit_b all off
mount -o remount,ro disk
start_korvan readonly
expect readonly 10 "FOLDER NOT WRITABLE: Read-only file system" "read-only folder reported at start"
control fault unit_a ULD on
expect readonly 30 "FAULT LOG NOT SAVED: Read-only file system" "unsaved fault reported"
expect readonly 30 "ULD = FLT" "polling goes on"
tmux -L "$sock" send-keys -t readonly F7
wait_for 10 test -s readonly.status || { echo "FAILED: F7 did not end korvan"; exit 1; }
grep -q "exit status 1" readonly.status || { echo "FAILED: exit: $(cat readonly.status)"; exit 1; }
echo "ok: exit with a record unsaved ends with status 1"
