# What the SNMP tests share: a free loopback port and a private snmpd (its
# configuration and AgentX socket in the test's scratch folder, never the
# machine's). Sourced after tests/support/real_programs.sh.
PATH=$PATH:/usr/sbin:/sbin

# need_programs PROGRAM...: the test is skipped when one is not installed.
need_programs() {
  local p
  for p in "$@"; do
    command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 0; }
  done
}

# free_port udp|tcp: a loopback port nothing listens on.
free_port() {
  local p
  for _ in $(seq 50); do
    p=$(( 20000 + RANDOM % 40000 ))
    ss -Hln${1:0:1} "sport = :$p" 2>/dev/null | grep -q . || { echo "$p"; return; }
  done
  echo "no free $1 port" >&2; exit 1
}

# snmpd_conf AGENT [LINE...]: snmpd.conf for a master on udp:AGENT with its
# AgentX socket at $work/agentx and the read-only community korvan-ro, then
# the LINEs.
snmpd_conf() {
  local agent=$1; shift
  printf '%s\n' "agentaddress udp:$agent" "master agentx" "agentXSocket unix:$work/agentx" \
    "agentXPerms 0600 0700" "rocommunity korvan-ro 127.0.0.1" "$@" > snmpd.conf
}

# start_snmpd: snmpd from snmpd.conf, its pid in snmpd_pid, once its AgentX
# socket is there.
start_snmpd() {
  rm -f agentx
  snmpd -f -Lf snmpd.log -C -c snmpd.conf -p "$work/snmpd.pid" &
  snmpd_pid=$!
  pids+=("$snmpd_pid")
  wait_for 10 test -S agentx || { echo "FAILED: snmpd made no AgentX socket"; cat snmpd.log; exit 1; }
}

# start_snmptrapd PORT: snmptrapd on udp:127.0.0.1:PORT, each notification a
# line "TRAP ..." in traps.log, numeric OIDs.
start_snmptrapd() {
  printf '%s\n' "disableAuthorization yes" 'format2 TRAP %v\n' > snmptrapd.conf
  snmptrapd -f -Lf traps.log -On -Oe -C -c snmptrapd.conf "udp:127.0.0.1:$1" &
  pids+=("$!")
}
