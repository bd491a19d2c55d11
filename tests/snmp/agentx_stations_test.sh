#!/usr/bin/env bash
# Three korvans, stations 1 to 3 (two redundant, one single terminal), as
# subagents of one private snmpd on the loopback: each registers its own
# rows beside the others and names its station; a second manager (pysnmp)
# reads the same values as snmpwalk; the pre-select and comm/util screens'
# values match the walk and the groups refreshed follow the screen; a fault
# raised and cleared gives korvanFaultRaised and korvanFaultCleared with the
# same objects, its row in korvanAlarmTable between them, and sequence
# numbers that korvanLastNotification follows; a SET with the read-only
# community is noAccess; sysObjectID is KORVAN's product and sysORTable
# lists its capabilities; a station that
# ends takes only its own rows away.
#   agentx_stations_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_programs.sh"
source "$here/snmp_support.sh"
need_programs snmpd snmptrapd snmpwalk snmpget snmpset
begin_scratch stations 1 "$1"
mib=$here/../../mib
mibs=/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:/usr/share/snmp/mibs:$here/base-mibs:$mib
export MIBDIRS=$mibs MIBS=KORVAN-MIB SNMP_PERSISTENT_DIR=$work/persist SNMPCONFPATH=$work
mkdir -p persist
fail() { echo "FAILED: $*"; exit 1; }

agent_port=$(free_port udp)
trap_port=$(free_port udp)
agent=127.0.0.1:$agent_port
snmpd_conf "$agent" "trap2sink 127.0.0.1:$trap_port korvan-trap" "sysobjectid .1.3.6.1.4.1.32473.3.1"
start_snmptrapd "$trap_port"
start_snmpd

get() { snmpget -v2c -c korvan-ro -r 1 -t 2 -Oqv "$agent" "$@"; }
served() { [ "$(get "$1" 2>/dev/null)" = "$2" ]; }

# Station N in folder stN with a simulator of its own, console on fd 6+N.
tmux_session
start_station() {  # start_station N redundant|single SEED
  local n=$1 dir=$work/st$1 flag=1
  [ "$2" = single ] && flag=0
  mkdir -p "$dir"
  sed "s/^redundant_flag = 1/redundant_flag = $flag/" korvan.ini > "$dir/korvan.ini"
  mkfifo "$dir/ctl"
  (cd "$dir" && exec "$bin/korvan-sim" --link COM1 --stay "--$2" --seed "$3" < ctl >> sim.log 2>&1) &
  pids+=("$!")
  eval "exec $((6 + n))> '$dir/ctl'"
  wait_for 10 test -e "$dir/COM1" || fail "station $n: no COM1 link"
  korvan_window "st$n" --yes --dir "'$dir'" --agentx "'unix:$work/agentx'" --station "$n" --station-name "'Station $n'"
}
station_control() { local n=$1; shift; echo "$*" >&$((6 + n)); }
pane() { screen "st$1"; }

start_station 1 redundant 1
start_station 2 redundant 2
start_station 3 single 3
for n in 1 2 3; do
  wait_for 40 served "KORVAN-MIB::korvanDeviceCommState.$n.unitA" ok || { cat snmpd.log; pane "$n"; fail "station $n not served"; }
done
! grep -qi "duplicate" snmpd.log || { cat snmpd.log; fail "snmpd refused a registration"; }
[ "$(snmpwalk -v2c -c korvan-ro -Oqv "$agent" KORVAN-MIB::korvanStationName | tr '\n' '/')" = 'Station 1/Station 2/Station 3/' ] \
  || fail "station names: $(snmpwalk -v2c -c korvan-ro -Oq "$agent" KORVAN-MIB::korvanStationName)"
[ "$(get KORVAN-MIB::korvanConfiguration.1 KORVAN-MIB::korvanConfiguration.3 KORVAN-MIB::korvanStationPort.2 | tr '\n' ' ')" \
  = 'redundant single COM1 ' ] || fail "station table"
[ "$(snmpget -v2c -c korvan-ro -Oqv -On "$agent" .1.3.6.1.2.1.1.2.0)" = .1.3.6.1.4.1.32473.3.1 ] \
  || fail "sysObjectID is not KORVAN's product"
MIBS= MIBDIRS=/nonexistent snmpwalk -v2c -c korvan-ro -On -Oqv "$agent" .1.3.6.1.2.1.1.9.1.2 | grep -qx '.1.3.6.1.4.1.32473.4.1' \
  || fail "sysORTable does not list korvanAgentCapabilities"
echo "ok: three stations registered side by side on one snmpd, each with its name and configuration"

# Each station's identification is its own screen's.
for n in 1 2 3; do
  wait_for 30 bash -c "tmux -L $sock capture-pane -p -t st$n | grep -q 'UCF = [0-9]'" || { pane "$n"; fail "station $n: no status values"; }
  id=$(pane "$n" | sed -n 2p | cut -c37-53 | sed 's/ *$//')
  [ "$(get "KORVAN-MIB::korvanDeviceIdentification.$n.unitA")" = "$id" ] || fail "station $n: identification"
done
! snmpwalk -v2c -c korvan-ro -Oq "$agent" KORVAN-MIB::korvanMIB | grep -qE "korvan(Term|Fault|Preselect)[A-Za-z]*\.3\.unitB" \
  || fail "the single station serves Unit B"
echo "ok: each station serves its own screen"

# A second manager reads what snmpwalk reads: station 3's rows, numerically.
if /usr/bin/python3 -c "import pysnmp" 2>/dev/null; then
  # both_walks_agree: station 3's rows, and the numbers in them as they are
  # sent (net-snmp without a MIB), by snmpwalk and by pysnmp.
  both_walks_agree() {
    MIBS= MIBDIRS=/nonexistent snmpwalk -v2c -c korvan-ro -On "$agent" .1.3.6.1.4.1.32473.1 | grep -E '^\.1\.3\.6\.1\.4\.1\.32473\.1\.([0-57]|6\.[23])\.1\.[0-9]+\.3[. ]' \
      | grep -v '32473\.1\.2\.1\.12\.' | sed -E 's/ = (INTEGER|Gauge32|Counter32): (-?[0-9]+)$/ \2/; s/ = .*//' > net-snmp.oids
    /usr/bin/python3 - "$agent_port" > pysnmp.oids <<'PY'
import sys
from pysnmp.hlapi import (SnmpEngine, CommunityData, UdpTransportTarget, ContextData, ObjectType,
                          ObjectIdentity, nextCmd)
import re
for error, status, index, row in nextCmd(SnmpEngine(), CommunityData('korvan-ro'),
                                         UdpTransportTarget(('127.0.0.1', int(sys.argv[1])), timeout=2, retries=1),
                                         ContextData(), ObjectType(ObjectIdentity('1.3.6.1.4.1.32473.1')),
                                         lexicographicMode=False):
    if error or status:
        sys.exit("pysnmp: %s %s" % (error, status))
    for name, value in row:
        oid = '.' + str(name)
        if re.match(r'^\.1\.3\.6\.1\.4\.1\.32473\.1\.([0-57]|6\.[23])\.1\.[0-9]+\.3(\.|$)', oid) and '.32473.1.2.1.12.' not in oid:
            # Numbers with their value, as net-snmp's -Oe prints them.
            print(oid + (' ' + str(int(value)) if value.__class__.__name__ in (
                'Integer', 'Integer32', 'Unsigned32', 'Gauge32', 'Counter32') else ''))
PY
    diff net-snmp.oids pysnmp.oids > /dev/null
  }
  # The values drift, so the two walks are taken together until they agree (bounded).
  for _ in 1 2 3 4 5; do both_walks_agree && break; sleep 1; done
  diff net-snmp.oids pysnmp.oids > /dev/null || { diff net-snmp.oids pysnmp.oids | head; fail "pysnmp walks other rows"; }
  [ "$(grep -c . pysnmp.oids)" -gt 50 ] || fail "pysnmp walked only $(grep -c . pysnmp.oids) objects of station 3"
  echo "ok: pysnmp walks the same $(grep -c . pysnmp.oids) objects of station 3 as snmpwalk, the same numbers in them"
else
  echo "skipped: pysnmp is not installed"
fi

# ---- the pre-select and comm/util screens of station 1 -----------------------

# box_value N LABEL K WIDTH BOX: the K-th value after LABEL in the box of
# Unit A (BOX a, columns 27 to 53) or Unit B (b, 54 to 80), counted in
# characters (the frame is drawn in UTF-8).
export LC_ALL=C.UTF-8
box_value() {
  local from=26 line box i=0 rest
  [ "$5" = b ] && from=53
  while IFS= read -r line; do
    box=${line:$from:27}
    [[ $box == *"$2"* ]] || continue
    i=$((i + 1))
    [ "$i" = "$3" ] || continue
    rest=${box#*"$2"}
    rest=${rest:0:$4}
    rest=${rest#"${rest%%[! ]*}"}
    echo "${rest%"${rest##*[! ]}"}"
    return
  done < <(pane "$1")
}
# same_as_screen OBJECT N LABEL K WIDTH BOX: the object's text is the screen's.
same_as_screen() {
  local shown; shown=$(box_value "$2" "$3" "$4" "$5" "$6")
  local got; got=$(get "$1" 2>/dev/null | sed 's/^"//; s/"$//')
  [ "$got" = "$shown" ] || { echo "$1: walk '$got', screen '$shown'"; return 1; }
}
preselects_match() {
  local k box unit ok=0
  for box in a b; do
    unit=unitA; [ "$box" = b ] && unit=unitB
    for k in 1 2 3; do
      same_as_screen "KORVAN-MIB::korvanPreselectUplinkFreqText.1.$unit.$k" 1 "UCF = " "$k" 7 "$box" || ok=1
      same_as_screen "KORVAN-MIB::korvanPreselectDownlinkFreqText.1.$unit.$k" 1 "DCF = " "$k" 7 "$box" || ok=1
      same_as_screen "KORVAN-MIB::korvanPreselectUplinkAttenText.1.$unit.$k" 1 "UCA = " "$k" 4 "$box" || ok=1
      same_as_screen "KORVAN-MIB::korvanPreselectDownlinkAttenText.1.$unit.$k" 1 "DCA = " "$k" 4 "$box" || ok=1
    done
  done
  return $ok
}
tmux -L "$sock" send-keys -t st1 F2
expect st1 10 "PRE-SELECT #3" "station 1: pre-select screen"
wait_for 20 served KORVAN-MIB::korvanDeviceRefreshed.1.unitB '"20 "' || fail "pre-selects not refreshed on the pre-select screen"
served KORVAN-MIB::korvanDeviceRefreshed.1.switchUnit '"00 "' || fail "the switch unit is not polled on the pre-select screen"
served KORVAN-MIB::korvanDeviceRefreshed.2.unitB '"C0 "' || fail "station 2 follows station 1's screen"
wait_for 20 preselects_match || { pane 1; preselects_match; fail "the pre-selects differ from the screen"; }
echo "ok: station 1: the pre-selects of both terminals match the screen; only pre-selects are refreshed"

utilities_match() {
  local box unit ok=0
  for box in a b; do
    unit=unitA; [ "$box" = b ] && unit=unitB
    same_as_screen "KORVAN-MIB::korvanDeviceLockText.1.$unit" 1 "LOCK = " 1 2 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermRfjText.1.$unit" 1 " RFJ = " 1 3 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermRswText.1.$unit" 1 " RSW = " 1 5 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermLfeText.1.$unit" 1 " LFE = " 1 3 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermLpeText.1.$unit" 1 " LPE = " 1 3 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermClnaText.1.$unit" 1 "CLNA = " 1 3 "$box" || ok=1
    same_as_screen "KORVAN-MIB::korvanTermXfeText.1.$unit" 1 " XFE = " 1 3 "$box" || ok=1
  done
  return $ok
}
tmux -L "$sock" send-keys -t st1 F3
expect st1 10 "UTILITY FUNCTIONS" "station 1: comm/util screen"
wait_for 20 served KORVAN-MIB::korvanDeviceRefreshed.1.switchUnit '"10 "' || fail "comm/util not refreshed on its screen"
wait_for 40 bash -c "[ \"\$(tmux -L $sock capture-pane -p -t st1 | grep -o ' XFE = [A-Z][A-Z]' | wc -l)\" = 2 ]" \
  || { pane 1; fail "XFE of both terminals never read"; }
wait_for 20 utilities_match || { pane 1; utilities_match; fail "the utility values differ from the screen"; }
echo "ok: station 1: LOCK, RFJ, RSW, LFE, LPE, CLNA and XFE of both terminals match the screen"
tmux -L "$sock" send-keys -t st1 F1
expect st1 10 "REDUNDANT CONFIGURATION - STATUS SCREEN" "station 1: status screen again"

# ---- a fault raised and cleared on station 2 ----------------------------------

traps() { grep "^TRAP .*OID: .1.3.6.1.4.1.32473.0.$1\b" traps.log | grep '32473.1.8.2.0 = INTEGER: 2\b' || true; }
# field LINE ID: the value of notification object ID in a trap line.
field() { grep -o "32473\.1\.8\.$2\.0 = [^	]*" <<< "$1" | sed 's/^[^=]*= //; s/[ ,]*$//' | head -1; }
station_control 2 fault unit_b HPA on
wait_for 40 bash -c "grep -q 'OID: .1.3.6.1.4.1.32473.0.1\b.*32473.1.8.7.0 = STRING: \"\?HPA' traps.log" \
  || { cat traps.log; fail "no korvanFaultRaised for Unit B's HPA"; }
raised=$(traps 1 | grep HPA | tail -1)
wait_for 10 served KORVAN-MIB::korvanAlarmSeverity.2.unitB.unitHPA critical || fail "no active alarm row"
get KORVAN-MIB::korvanAlarmRaised.2.unitB.unitHPA | grep -q '^[0-9]\{4\}-[0-9]*-[0-9]*,' || fail "no raise time"
served KORVAN-MIB::korvanActiveAlarms.1 0 || fail "station 1 counts station 2's alarm"
[ "$(field "$raised" 3)" = 'STRING: "Station 2"' ] || [ "$(field "$raised" 3)" = 'STRING: Station 2' ] \
  || { echo "$raised"; fail "the notification names no station 2"; }
station_control 2 fault unit_b HPA off
wait_for 40 bash -c "grep -q 'OID: .1.3.6.1.4.1.32473.0.4\b.*32473.1.8.7.0 = STRING: \"\?HPA' traps.log" \
  || { cat traps.log; fail "no korvanFaultCleared for Unit B's HPA"; }
cleared=$(traps 4 | grep HPA | tail -1)
for id in 2 3 4 5 6 7 9; do
  [ "$(field "$raised" $id)" = "$(field "$cleared" $id)" ] || { echo "$raised"; echo "$cleared"; fail "object $id differs"; }
done
seq_raised=$(field "$raised" 1 | sed 's/.*: //'); seq_cleared=$(field "$cleared" 1 | sed 's/.*: //')
[ "$seq_cleared" -gt "$seq_raised" ] || fail "sequence numbers $seq_raised then $seq_cleared"
wait_for 10 bash -c "! snmpget -v2c -c korvan-ro -Oqv $agent KORVAN-MIB::korvanAlarmSeverity.2.unitB.unitHPA | grep -q critical" \
  || fail "the alarm row stayed"
last=$(get KORVAN-MIB::korvanLastNotification.2)
[ "$last" -ge "$seq_cleared" ] || fail "korvanLastNotification $last below $seq_cleared"
echo "ok: station 2: raised and cleared with the same objects, numbers $seq_raised and $seq_cleared, the alarm row between"

set_reply=$(snmpset -v2c -c korvan-ro -r 0 -t 2 "$agent" KORVAN-MIB::korvanTermRfText.1.unitA s OFF 2>&1 || true)
grep -q noAccess <<< "$set_reply" || fail "SET with the read-only community: $set_reply"
echo "ok: SET with the read-only community is noAccess"

# ---- station 2 ends: only its rows go ----------------------------------------
tmux -L "$sock" send-keys -t st2 F7
wait_for 20 bash -c "! snmpget -v2c -c korvan-ro -Oqv $agent KORVAN-MIB::korvanConfiguration.2 | grep -q redundant" \
  || fail "station 2's rows stayed after it ended"
served KORVAN-MIB::korvanConfiguration.1 redundant || fail "station 1 went with station 2"
served KORVAN-MIB::korvanConfiguration.3 single || fail "station 3 went with station 2"
echo "ok: a station that ends takes only its own rows"
