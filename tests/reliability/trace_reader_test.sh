#!/usr/bin/env bash
# The bus trace never holds or ends the real korvan: a FIFO with no reader
# and a symbolic link planted as the trace are refused at start with the
# reason; a FIFO whose reader stalls leaves polling, the keys and F7 working;
# the reader leaving (a FIFO, or standard error into a pipe whose reader
# ends) ends the trace with a notice, and F7 still ends korvan with status 0
# and the fault log saved.
#   trace_reader_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch trace 1 "$1"

fail() { echo "FAILED: $*"; screen "${win:-}"; tail -5 sim.log; exit 1; }
frames() { grep -c ' <- ' sim.log || true; }
more_frames() { [ $(($(frames) - $1)) -ge "$2" ]; }  # more_frames SINCE COUNT

# in_terminal NAME OPTIONS...: korvan --yes in its own tmux window; its exit
# status goes to NAME.status. The options are shell words (a redirection
# may follow them).
in_terminal() {
  local name=$1; shift
  korvan_window --in "$work" "$name" --yes "$@"
}
# f7_ends NAME: F7 ends that korvan with status 0 and the fault log saved.
f7_ends() {
  rm -f korvan.flt
  tmux -L "$sock" send-keys -t "$1" F7
  ended_with "$1" 15 0
  test -e korvan.flt || fail "$1: no fault log saved at F7"
  echo "ok: $1: F7 ends korvan with status 0, the fault log saved"
}

tmux_session

# ---- refused at start, with the reason, before the screen is taken ----
mkfifo unread.fifo
set +e
err=$(timeout 10 "$bin/korvan" --yes --trace unread.fifo 2>&1 < /dev/null); status=$?
set -e
[ "$status" = 1 ] || fail "a FIFO with no reader: status $status ($err)"
[[ $err == *"--trace: unread.fifo: a FIFO with no reader; start its reader first"* ]] || fail "a FIFO with no reader: $err"
echo "ok: a FIFO with no reader is refused at once with the reason"

echo precious > victim
ln -s victim planted.log
set +e
err=$(timeout 10 "$bin/korvan" --yes --trace planted.log 2>&1 < /dev/null); status=$?
set -e
[ "$status" = 1 ] || fail "a planted link: status $status ($err)"
[[ $err == *"--trace: planted.log: is a symbolic link; name the file itself"* ]] || fail "a planted link: $err"
[ "$(cat victim)" = precious ] || fail "the link's target was written"
echo "ok: a symbolic link as the trace is refused and its target left alone"

start_sim COM1 --redundant --seed 1

# ---- a FIFO whose reader stalls: its pipe full before korvan starts ----
mkfifo bus.fifo
exec 9<> bus.fifo   # the stalled reader (it never reads)
# Fills the pipe to the brim: every write of korvan's finds it full.
dd if=/dev/zero bs=4096 count=4096 oflag=nonblock >&9 2>/dev/null || true
win=stalled
in_terminal stalled --trace bus.fifo
expect stalled 30 "UCF = 6250.0" "polling with the trace's reader stalled"
before=$(frames)
wait_for 30 more_frames "$before" 6 || fail "only $(($(frames) - before)) frames in 30 s with the reader stalled"
echo "ok: $(($(frames) - before)) frames sent while the trace's reader stalled"
tmux -L "$sock" send-keys -t stalled F3
expect stalled 10 "COMM/UTIL SCREEN" "a key served while the trace's reader stalled"
tmux -L "$sock" send-keys -t stalled F1
expect stalled 10 "STATUS SCREEN" "back on the status screen"

# The reader catches up: the trace goes on where it can.
dd iflag=nonblock bs=65536 count=64 <&9 2>/dev/null | tr -d '\0' > caught.log || true
wait_for 10 sh -c "dd iflag=nonblock bs=65536 count=64 <&9 2>/dev/null | tr -d '\\0' | grep -q 'sent \"<'" \
  || fail "no trace line once the reader caught up"
echo "ok: the trace goes on once its reader catches up"

# ---- the reader leaves: the trace ends, korvan goes on ----
exec 9<&-
expect stalled 10 "BUS TRACE ENDED: its reader has gone" "the trace's end shown on the screen"
before=$(frames)
wait_for 30 more_frames "$before" 6 || fail "only $(($(frames) - before)) frames after the reader left"
echo "ok: polling goes on after the trace's reader left"
f7_ends stalled

# ---- F7 while the reader still stalls: the end waits for no reader ----
mkfifo held.fifo
exec 8<> held.fifo
dd if=/dev/zero bs=4096 count=4096 oflag=nonblock >&8 2>/dev/null || true
win=held
in_terminal held --trace held.fifo
expect held 30 "UCF = 6250.0" "polling with a second stalled reader"
f7_ends held
exec 8<&-

# ---- --trace - into a pipe whose reader ends after 3000 bytes ----
win=head
in_terminal head --trace - "2> >(head -c 3000 > '$work/head.out')"
expect head 30 "UCF = 6250.0" "polling with the trace on standard error"
expect head 60 "BUS TRACE ENDED: its reader has gone" "the end of the standard error trace shown"
[ "$(wc -c < head.out)" = 3000 ] || fail "the pipe's reader read $(wc -c < head.out) bytes"
before=$(frames)
wait_for 30 more_frames "$before" 6 || fail "only $(($(frames) - before)) frames after the pipe's reader ended"
echo "ok: polling goes on after the standard error trace's reader ended"
f7_ends head
echo "all trace reader cases passed"
