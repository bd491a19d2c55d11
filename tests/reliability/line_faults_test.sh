#!/usr/bin/env bash
# The real programs through faults of the line: a unit silenced and revived,
# the switch unit answering at the wrong rate (noise), the simulator's
# pseudo-terminal removed and made again (an unplugged adapter). korvan shows
# "No Communication ", never hangs, and polls again within two cycles (24 s)
# of the device's return, without a restart. Then SIGTERM and SIGHUP each
# end it with the fault log saved and exit status 0.
#   line_faults_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch line 1 "$1"

start_korvan() {  # start_korvan WINDOW
  korvan_window "$1"
  expect "$1" 10 "Use last values" "$1: start-up question"
  tmux -L "$sock" send-keys -t "$1" Enter
  expect "$1" 30 "UCF = 6250.0" "$1: status screen filled"
}

tmux_session
start_sim COM1 --redundant --seed 1
start_korvan one

control silence unit_b
expect one 30 "UNIT B: No Communication" "silenced Unit B reported"
control revive unit_b
expect one 24 "UNIT B: MVX-740 SW_2.10" "revived Unit B identified again"

control rate rsu 4800
expect one 30 "No Communication      UNIT A" "switch unit at the wrong rate reported"
control rate rsu 9600
expect one 24 "RSU-743 SW_1.10" "switch unit back at the right rate"

control quit
exec 7>&-
wait_for 10 gone "$sim" || { echo "FAILED: korvan-sim did not quit"; exit 1; }
wait "$sim" 2>/dev/null || true
expect one 30 "UNIT A: No Communication" "unplugged line reported"
start_sim COM1 --redundant --seed 1
expect one 26 "UNIT A: MVX-740 SW_2.10" "polling resumed after the line came back"

for sig in TERM HUP; do
  [ "$sig" = HUP ] && start_korvan two
  win=$([ "$sig" = TERM ] && echo one || echo two)
  pid=$(korvan_pid "$win.status")
  rm -f korvan.flt
  kill -"$sig" "$pid"
  wait_for 10 test -s "$win.status" || { echo "FAILED: SIG$sig did not end korvan"; exit 1; }
  grep -q "exit status 0" "$win.status" || { echo "FAILED: SIG$sig exit: $(cat "$win.status")"; exit 1; }
  test -e korvan.flt || { echo "FAILED: SIG$sig left no fault log"; exit 1; }
  echo "ok: SIG$sig saved the fault log and exited 0"
done
