#!/usr/bin/env bash
# korvan as an AgentX subagent of a private snmpd on the loopback: every
# object read with snmpwalk matches the status screen (a redundant station
# and a single terminal), one korvanFaultRaised per new fault record reaches
# a private snmptrapd, communication lost and back are notified, a SET is
# refused, and snmpd killed and started again under a running korvan leaves
# polling alone and is served again. A korvan started without --agentx maps
# no net-snmp library.
#   agentx_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_programs.sh"
PATH=$PATH:/usr/sbin:/sbin
for p in snmpd snmptrapd snmpwalk snmpget snmpset; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 0; }
done
begin_scratch snmp 1 "$1"
mib=$here/../../mib
# The IETF base modules where the machine has them, else the small subset kept here.
mibs=/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:/usr/share/snmp/mibs:$here/base-mibs:$mib
export MIBDIRS=$mibs MIBS=KORVAN-MIB SNMP_PERSISTENT_DIR=$work/persist SNMPCONFPATH=$work
mkdir -p persist

free_udp_port() {
  local p
  for _ in $(seq 50); do
    p=$(( 20000 + RANDOM % 40000 ))
    ss -Hlun "sport = :$p" 2>/dev/null | grep -q . || { echo "$p"; return; }
  done
  echo "no free UDP port" >&2; exit 1
}
agent_port=$(free_udp_port)
trap_port=$(free_udp_port)
agentx=unix:$work/agentx
agent=127.0.0.1:$agent_port

cat > snmpd.conf <<CONF
agentaddress udp:$agent
master agentx
agentXSocket $agentx
agentXPerms 0600 0700
rocommunity korvan-ro 127.0.0.1
rwcommunity korvan-rw 127.0.0.1
trap2sink 127.0.0.1:$trap_port korvan-trap
CONF
cat > snmptrapd.conf <<CONF
disableAuthorization yes
CONF

start_snmpd() {
  rm -f agentx
  snmpd -f -Lf snmpd.log -C -c snmpd.conf -p "$work/snmpd.pid" &
  snmpd_pid=$!
  pids+=("$snmpd_pid")
  wait_for 10 test -S agentx || { echo "snmpd made no AgentX socket"; cat snmpd.log; exit 1; }
}
snmptrapd -f -Lf traps.log -On -C -c snmptrapd.conf "udp:127.0.0.1:$trap_port" &
pids+=("$!")
start_snmpd

get() { snmpget -v2c -c korvan-ro -r 1 -t 1 -Oqv "$agent" "$@"; }
walk() { snmpwalk -v2c -c korvan-ro -r 1 -t 1 -Oq "$agent" KORVAN-MIB::korvanMIB; }

tmux -L "$sock" new-session -d -s main -x 80 -y 30 -e TERM=xterm-256color "sleep 600"
start_korvan() {  # start_korvan WINDOW OPTIONS...
  local w=$1; shift
  tmux -L "$sock" new-window -d -n "$w" \
    "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan' $*; echo \"exit status \$?\" > '$work/$w.status'; sleep 120"
  expect "$w" 10 "Use last values" "$w: start-up question"
}
korvan_pid() { pgrep -P "$(tmux -L "$sock" display -p -t "$1" '#{pane_pid}')" -x korvan; }
