#!/usr/bin/env bash
# Three korvans on one snmpd, two of them with the same --station: the one
# the master refuses says so on the notice line (row 28) and in snmpd's log, keeps polling, and
# asks again; once the other has ended it registers the station's rows, the
# notice goes, and the third station is served throughout.
#   agentx_refused_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_programs.sh"
source "$here/snmp_support.sh"
need_programs snmpd snmpget
begin_scratch refused 1 "$1"
export MIBS="" SNMP_PERSISTENT_DIR=$work/persist SNMPCONFPATH=$work
mkdir -p persist
fail() { echo "FAILED: $*"; exit 1; }

agent=127.0.0.1:$(free_port udp)
snmpd_conf "$agent"
start_snmpd

tmux -L "$sock" new-session -d -s main -x 80 -y 30 -e TERM=xterm-256color "sleep 600"
start_station() {  # start_station NAME OPTIONS...
  local name=$1; shift
  mkdir "$name"
  cp korvan.ini "$name/"
  (cd "$name" && exec "$bin/korvan-sim" --link COM1 --redundant --stay < /dev/null > sim.log 2>&1) &
  pids+=("$!")
  wait_for 10 test -e "$name/COM1" || fail "no simulator for $name"
  tmux -L "$sock" new-window -d -n "$name" \
    "cd '$work/$name' && echo \$\$ > pid && exec env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan' --yes --agentx unix:$work/agentx $*"
  expect "$name" 30 "UNIT B: MVX-740 SW_2.10" "$name: polling"
}
# korvanStationName of station N.
name_of() { snmpget -v2c -c korvan-ro -r 0 -t 1 -Oqv "$agent" ".1.3.6.1.4.1.32473.1.1.1.2.$1" 2>/dev/null | tr -d '"'; }
served_as() { [ "$(name_of "$1")" = "$2" ]; }
notice="SNMP: STATION 1 REFUSED BY THE MASTER AGENT"

start_station alpha --station 1 --station-name alpha
wait_for 15 served_as 1 alpha || fail "alpha not served"
start_station charlie --station 2 --station-name charlie
start_station bravo --station 1 --station-name bravo
wait_for 15 served_as 2 charlie || fail "charlie not served beside alpha"
expect bravo 20 "$notice" "bravo: refused, and says so on the notice line"
[ "$(screen bravo | sed -n 28p | cut -c1-${#notice})" = "$notice" ] || { screen bravo; fail "the notice is not on row 28"; }
grep -q "duplicate registration\|registration failed\|refused" snmpd.log || echo "note: snmpd logs no refusal"
served_as 1 alpha || { cat snmpd.log; fail "station 1 no longer alpha's but \"$(name_of 1)\""; }
frames=$(grep -c '<-' bravo/sim.log)
wait_for 20 bash -c "[ \"\$(grep -c '<-' bravo/sim.log)\" -ge $((frames + 10)) ]" || fail "bravo stopped polling"
echo "ok: the refused korvan polls on, and station 1 stays alpha's, station 2 charlie's"

kill -TERM "$(cat alpha/pid)"
wait_for 10 gone "$(cat alpha/pid)" || fail "alpha did not end"
wait_for 40 served_as 1 bravo || fail "bravo did not register station 1 once alpha had gone"
wait_for 10 bash -c "! tmux -L $sock capture-pane -p -t bravo | grep -qF '$notice'" || { screen bravo; grep -v Connection snmpd.log | tail -5 | cut -c1-300; fail "the notice stayed"; }
served_as 2 charlie || fail "charlie no longer served"
echo "ok: asked again, the master takes bravo's rows once alpha has gone; the notice goes"
