#!/usr/bin/env bash
# The real programs through faults of the line: a unit silenced and revived,
# the switch unit answering at the wrong rate (noise), the simulator's
# pseudo-terminal removed and made again (an unplugged adapter). korvan shows
# "No Communication ", never hangs, and polls again within two cycles (24 s)
# of the device's return, without a restart. Then SIGTERM and SIGHUP each
# end it with the fault log saved and exit status 0.
#   line_faults_test.sh BUILD_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }

work=$(mktemp -d)
sock="korvan-line-$$"
sim=""
cleanup() {
  exec 7>&- 2>/dev/null || true
  tmux -L "$sock" kill-server 2>/dev/null || true
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf 'redundant_flag = 1\r\nuser_addr = 1\r\ncom_port = 0\r\nuser_br = 0\r\nuser_ps = 0\r\ndisplay_type = 0\r\n' > korvan.ini

wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
screen() { tmux -L "$sock" capture-pane -p -t "$1" 2>/dev/null; }
shows() { screen "$1" | grep -qF "$2"; }
expect() {  # expect WINDOW SECONDS TEXT WHAT
  wait_for "$2" shows "$1" "$3" || { echo "FAILED: $4 (no \"$3\" within $2 s)"; screen "$1"; tail -15 sim.log; exit 1; }
  echo "ok: $4"
}
start_sim() {
  rm -f ctl; mkfifo ctl
  "$bin/korvan-sim" --link COM1 --redundant --stay --seed 1 < ctl >> sim.log 2>&1 &
  sim=$!
  exec 7> ctl
  wait_for 10 test -e COM1 || { echo "no COM1 link"; exit 1; }
}
start_korvan() {  # start_korvan WINDOW
  tmux -L "$sock" new-window -d -n "$1" \
    "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan'; echo \"exit status \$?\" > $1.status; sleep 120"
  expect "$1" 10 "Use last values" "$1: start-up question"
  tmux -L "$sock" send-keys -t "$1" Enter
  expect "$1" 30 "UCF = 6250.0" "$1: status screen filled"
}
control() { echo "$*" >&7; }

tmux -L "$sock" new-session -d -s main -x 80 -y 30 -e TERM=xterm-256color "sleep 600"
tmux -L "$sock" set-option -g default-command "" >/dev/null
start_sim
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
wait "$sim" 2>/dev/null || true
sim=""
expect one 30 "UNIT A: No Communication" "unplugged line reported"
start_sim
expect one 26 "UNIT A: MVX-740 SW_2.10" "polling resumed after the line came back"

for sig in TERM HUP; do
  [ "$sig" = HUP ] && start_korvan two
  win=$([ "$sig" = TERM ] && echo one || echo two)
  # This window's korvan: the child of the window's shell (other tests may run korvan too).
  pid=$(pgrep -P "$(tmux -L "$sock" list-panes -t "$win" -F '#{pane_pid}')" -x korvan)
  rm -f korvan.flt
  kill -"$sig" "$pid"
  wait_for 10 test -s "$win.status" || { echo "FAILED: SIG$sig did not end korvan"; exit 1; }
  grep -q "exit status 0" "$win.status" || { echo "FAILED: SIG$sig exit: $(cat "$win.status")"; exit 1; }
  test -e korvan.flt || { echo "FAILED: SIG$sig left no fault log"; exit 1; }
  echo "ok: SIG$sig saved the fault log and exited 0"
done
