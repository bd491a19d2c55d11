#!/usr/bin/env bash
# KORVAN polling a station through a serial device server: korvan-sim on a
# pseudo-terminal, ser2net serving it on a TCP port of the loopback, socat
# making the COM1 pseudo-terminal that connects to it, and korvan (in tmux,
# on the terminal backend) polling through the chain.
#   ser2net_test.sh BUILD_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
for tool in ser2net socat tmux; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

work=$(mktemp -d)
sock="korvan-ser2net-$$"
pids=()
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
printf 'redundant_flag = 1\r\nuser_addr = 1\r\ncom_port = 0\r\nuser_br = 0\r\nuser_ps = 0\r\ndisplay_type = 0\r\n' > korvan.ini

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}
screen_has() { tmux -L "$sock" capture-pane -p 2>/dev/null | grep -qF "$1"; }

"$bin/korvan-sim" --link SIMPORT --redundant --stay --seed 1 > sim.log 2>&1 < /dev/null &
pids+=($!)
wait_for 10 test -e SIMPORT || { echo "korvan-sim made no link"; exit 1; }

port=$(( 20000 + $$ % 20000 ))
ser2net -n -u -Y "connection: &korvan" -Y "  accepter: tcp,127.0.0.1,$port" \
  -Y "  connector: serialdev,$work/SIMPORT,9600e72,local" > ser2net.log 2>&1 &
pids+=($!)
wait_for 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null || { echo "ser2net did not listen"; cat ser2net.log; exit 1; }

socat "pty,link=$work/COM1,raw,echo=0" "tcp:127.0.0.1:$port" > socat.log 2>&1 &
pids+=($!)
wait_for 10 test -e COM1 || { echo "socat made no COM1"; exit 1; }

tmux -L "$sock" new-session -d -x 80 -y 30 -e TERM=xterm-256color \
  "cd '$work' && env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan'; echo \"exit status \$?\" > status; sleep 60"
wait_for 10 screen_has "Use last values" || { echo "no start-up question"; exit 1; }
tmux -L "$sock" send-keys Enter
if ! wait_for 40 screen_has "UCF = 6250.0"; then
  echo "the status screen did not fill through ser2net:"; tmux -L "$sock" capture-pane -p; tail -20 sim.log; exit 1
fi
screen_has "RSU-743 SW_1.10" || { echo "no RSU identification"; exit 1; }
tmux -L "$sock" send-keys F7
wait_for 10 test -s status || { echo "korvan did not exit"; exit 1; }
grep -q "exit status 0" status || { cat status; exit 1; }
grep -q '<- <1/ET_' sim.log || { echo "no poll in the simulator's trace"; exit 1; }
echo "status screen filled through ser2net and socat"
