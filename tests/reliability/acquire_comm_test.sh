#!/usr/bin/env bash
# As an operator would: the single terminal is moved to another rate from
# the simulator's console, korvan shows "No Communication ", Acquire Comm
# on the comm/util screen finds it, and polling resumes at the new rate.
#   acquire_comm_test.sh BUILD_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
work=$(mktemp -d)
sock="korvan-acquire-$$"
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
printf 'redundant_flag = 0\r\nuser_addr = 1\r\ncom_port = 0\r\nuser_br = 0\r\nuser_ps = 0\r\ndisplay_type = 0\r\n' > korvan.ini
wait_for() { local limit=$1; shift; for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done; return 1; }
line() { tmux -L "$sock" capture-pane -p | sed -n "$1p"; }
shows() { tmux -L "$sock" capture-pane -p | grep -qF "$1"; }
expect() {
  wait_for "$1" shows "$2" || { echo "FAILED: $3 (no \"$2\" within $1 s)"; tmux -L "$sock" capture-pane -p; tail -5 sim.log; exit 1; }
  echo "ok: $3"
}

mkfifo ctl
"$bin/korvan-sim" --link COM1 --single --stay < ctl > sim.log 2>&1 &
sim=$!
exec 7> ctl
wait_for 10 test -e COM1 || { echo "no COM1 link"; exit 1; }
tmux -L "$sock" new-session -d -x 80 -y 30 -e TERM=xterm-256color \
  "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan'; sleep 120"
expect 10 "Use last values" "start-up question"
tmux -L "$sock" send-keys Enter
expect 45 "UNIT A: MVX-740 SW_2.10" "terminal identified"
echo "rate unit_a 2400" >&7
expect 30 "UNIT A: No Communication" "terminal on another rate reported"
tmux -L "$sock" send-keys F3
expect 10 "COMM/UTIL SCREEN" "comm/util screen"
sleep 1
tmux -L "$sock" send-keys Down Down Down
sleep 0.5
tmux -L "$sock" send-keys Space
expect 15 "Acquire Comm? = YES" "Acquire Comm stepped to YES"
tmux -L "$sock" send-keys Enter
expect 180 "Baud Rate = 2400" "Acquire Comm found the terminal at 2400 baud"
expect 15 "Acquire Comm? = NO" "Acquire Comm back at NO"
expect 45 "UNIT A: MVX-740 SW_2.10" "polling resumed at the new rate"
