#!/usr/bin/env bash
# KORVAN polling a station through a serial device server: korvan-sim on a
# pseudo-terminal, ser2net serving it on a TCP port of the loopback, socat
# making the COM1 pseudo-terminal that connects to it, and korvan (in tmux,
# on the terminal backend) polling through the chain.
#   ser2net_test.sh BUILD_DIR
set -euo pipefail
for tool in ser2net socat; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch ser2net 1 "$1"

start_sim SIMPORT --redundant --seed 1

listening() { bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; }
# A free high port: nothing listens there before ser2net, and ser2net is
# still running once something does (another program may take it meanwhile).
ser2net=
for _ in $(seq 20); do
  port=$(( 20000 + RANDOM % 40000 ))
  listening "$port" && continue
  ser2net -n -u -Y "connection: &korvan" -Y "  accepter: tcp,127.0.0.1,$port" \
    -Y "  connector: serialdev,$work/SIMPORT,9600e72,local" > ser2net.log 2>&1 &
  ser2net=$!
  pids+=("$ser2net")
  wait_for 10 listening "$port" && alive "$ser2net" && break
  end_process "$ser2net"
  ser2net=
done
[ -n "$ser2net" ] || { echo "ser2net did not listen"; cat ser2net.log; exit 1; }

socat "pty,link=$work/COM1,raw,echo=0" "tcp:127.0.0.1:$port" > socat.log 2>&1 &
pids+=($!)
wait_for 10 test -e COM1 || { echo "socat made no COM1"; exit 1; }

tmux_session "$(korvan_command status)"
expect "" 10 "Use last values" "start-up question"
tmux -L "$sock" send-keys Enter
expect "" 40 "UCF = 6250.0" "status screen filled through ser2net"
expect "" 10 "RSU-743 SW_1.10" "switch unit identified"
tmux -L "$sock" send-keys F7
wait_for 10 test -s status || { echo "korvan did not exit"; exit 1; }
grep -q "exit status 0" status || { cat status; exit 1; }
grep -q '<- <1/ET_' sim.log || { echo "no poll in the simulator's trace"; exit 1; }
echo "status screen filled through ser2net and socat"
