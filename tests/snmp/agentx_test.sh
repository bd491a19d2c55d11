#!/usr/bin/env bash
# korvan as an AgentX subagent of a private snmpd on the loopback: every
# object read with snmpwalk matches the status screen (a redundant station
# and a single terminal), one korvanFaultRaised per new fault record reaches
# a private snmptrapd, communication lost and back are notified, a SET is
# refused, and snmpd killed and started again under a running korvan leaves
# polling alone and is served again within 10 s (it retries every 5 s), as is
# a korvan started before snmpd. A
# korvan started without --agentx maps no net-snmp library.
#   agentx_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_programs.sh"
source "$here/snmp_support.sh"
need_programs snmpd snmptrapd snmpwalk snmpget snmpset
begin_scratch snmp 1 "$1"
mib=$here/../../mib
# The IETF base modules where the machine has them, else the small subset kept here.
mibs=/usr/share/snmp/mibs/ietf:/usr/share/snmp/mibs/iana:/usr/share/snmp/mibs:$here/base-mibs:$mib
export MIBDIRS=$mibs MIBS=KORVAN-MIB SNMP_PERSISTENT_DIR=$work/persist SNMPCONFPATH=$work
mkdir -p persist

agent_port=$(free_port udp)
trap_port=$(free_port udp)
agentx=unix:$work/agentx
agent=127.0.0.1:$agent_port

snmpd_conf "$agent" "rwcommunity korvan-rw 127.0.0.1" "trap2sink 127.0.0.1:$trap_port korvan-trap"

start_snmptrapd "$trap_port"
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

# ---- the screen against the walk --------------------------------------------

# Fields of a terminal's status column: label, row, offset from the unit's
# value column, width, text object. Fault indicators: rows 7 to 19, 14
# columns further right.
terminal_values=(
  "UCF 7 7 korvanTermUplinkFreqText" "RF 8 3 korvanTermRfText" "UCA 9 4 korvanTermUplinkAttenText"
  "DCF 10 7 korvanTermDownlinkFreqText" "DCA 11 4 korvanTermDownlinkAttenText"
  "SEL 12 4 korvanTermPreselectText" "UCT 17 3 korvanTermUpConvTempText"
  "DCT 18 3 korvanTermDownConvTempText" "HPT 19 3 korvanTermHpaTempText"
  "TUV 20 4 korvanTermUpConvVoltText" "TDV 21 4 korvanTermDownConvVoltText"
  "TIV 22 4 korvanTermIfVoltText")
terminal_faults=(unitRST unitUL unitDL unitPS5 unitP12 unitHPA unitLNA unitULD unitUTM unitDLD unitDTM unitILD unitITM)
switch_values=(
  "ULS 7 3 korvanSwUplinkSwitch" "ULM 8 4 korvanSwUplinkMode" "DLS 9 3 korvanSwDownlinkSwitch"
  "DLM 10 4 korvanSwDownlinkMode" "ASA 11 3 korvanSwUnitAAddressText" "ASB 12 3 korvanSwUnitBAddressText"
  "XVA 17 4 korvanSwInputVoltageAText" "XVB 18 4 korvanSwInputVoltageBText"
  "5V 19 4 korvanSwSupply5VText" "32V 20 4 korvanSwSupply32VText")
switch_faults=(rsuXVA rsuXVB rsuP05 rsuP32 rsuULA rsuULB rsuULS rsuDLA rsuDLB rsuDLS)
declare -A state_of=([OK]=ok [FLT]=fault ["OK*"]=latchedFault ["N/A"]=notAvailable [XXX]=notReported)

trim() { local s=$1; s=${s#"${s%%[! ]*}"}; echo "${s%"${s##*[! ]}"}"; }

# mismatches WINDOW: what the last walk says differently from the screen.
mismatches() {
  local -a lines; mapfile -t lines < "$1.screen"
  local -A got=()
  local key value
  while read -r key value; do got[${key#KORVAN-MIB::}]=$value; done < "$1.walk"
  cell() { trim "${lines[$(($1 - 1))]:$(($2 - 1)):$3}"; }
  same() {  # same OBJECT SHOWN
    [ "${got[$1]-<absent>}" = "$2" ] || echo "$1: walk '${got[$1]-<absent>}', screen '$2'"
  }
  column() {  # column INDEX VALUE_COL FAULT_COL VALUES_ARRAY FAULTS_ARRAY FIRST_FAULT_ROW [FAULT_INDEX]
    local index=$1 value_col=$2 fault_col=$3 row=$6 entry label r w object code shown fault_index=${7:-$1}
    local -n values=$4 faults=$5
    for entry in "${values[@]}"; do
      read -r label r w object <<< "$entry"
      same "$object.$index" "$(cell "$r" "$value_col" "$w")"
    done
    for code in "${faults[@]}"; do
      shown=$(cell "$row" "$fault_col" 3)
      same "korvanFaultIndicator.$fault_index.$code" "$shown"
      same "korvanFaultState.$fault_index.$code" "${state_of[$shown]-?}"
      row=$((row + 1))
    done
  }
  same korvanDeviceIdentification.1.unitA "$(cell 2 37 17)"
  column 1.unitA 35 49 terminal_values terminal_faults 7
  if [ "$2" = 1 ]; then
    same korvanDeviceIdentification.1.switchUnit "$(cell 2 7 17)"
    same korvanDeviceIdentification.1.unitB "$(cell 2 63 17)"
    column 1.unitB 61 75 terminal_values terminal_faults 7
    column 1 10 23 switch_values switch_faults 7 1.switchUnit
  fi
  # Each text that is a number has its number beside it, with its unit.
  for key in "${!got[@]}"; do
    [[ $key == *Text.* ]] || continue
    local twin=${key/Text./.} text=${got[$key]}
    case $key in korvanDevice*|korvanTermRfText*|korvanFaultText*|korvanTerm[RLCX][a-z]*Text*|korvanStation*) continue ;;
      korvanPreselectRequestText*|korvanAlarmText*|korvanFaultLog*) continue ;; esac
    if [[ $text =~ ^-?[0-9]+(\.[0-9])?$ ]]; then
      [[ "${got[$twin]-}" == "$text"* ]] || echo "$twin: '${got[$twin]-<absent>}' for the text '$text'"
    else
      [ -z "${got[$twin]+set}" ] || echo "$twin: '${got[$twin]}' served for the text '$text'"
    fi
  done
}

# matches_screen WINDOW REDUNDANT: the values drift, so screen and walk are
# taken together until they agree (bounded).
matches_screen() {
  local w=$1 tries
  for tries in 1 2 3 4 5; do
    screen "$w" > "$w.screen"
    walk > "$w.walk" 2>&1 || true
    [ -z "$(LC_ALL=C.UTF-8 mismatches "$w" "$2")" ] && { echo "ok: $w: every object matches the status screen"; return 0; }
    sleep 1
  done
  echo "FAILED: $w: the walk differs from the screen"; LC_ALL=C.UTF-8 mismatches "$w" "$2"; cat "$w.screen"; exit 1
}

served() { [ "$(get "$1" 2>/dev/null)" = "$2" ]; }
# The notifications korvanFaultRaised (1), korvanCommunicationLost (2) and
# korvanCommunicationRestored (3) received, one line each.
traps() { grep "^TRAP .*OID: .1.3.6.1.4.1.32473.0.$1\b" traps.log || true; }
traps_count() { traps "$1" | grep -c . || true; }
at_least() { [ "$(traps_count "$1")" -ge "$2" ]; }
records() { if [ -f korvan.flt ]; then grep -c . korvan.flt || true; else echo 0; fi; }
fail() { echo "FAILED: $*"; exit 1; }

# ---- an address the subagent cannot use is a usage error ----------------------
for bad in udp:127.0.0.1:16161 bogus:xyz tcp:localhost; do
  status=0
  "$bin/korvan" --agentx "$bad" > /dev/null 2> usage.err || status=$?
  [ "$status" = 2 ] && head -1 usage.err | grep -q "^korvan: option '--agentx': " ||
    { cat usage.err; fail "--agentx $bad: exit status $status"; }
done
echo "ok: --agentx refuses udp:, bogus: and a tcp: without a port with exit status 2 and a reason"

# ---- without --agentx nothing of net-snmp is loaded --------------------------
start_sim COM1 --redundant --seed 1
start_korvan plain
pid=$(korvan_pid plain)
! grep -q netsnmp "/proc/$pid/maps" || fail "korvan without --agentx maps net-snmp"
echo "ok: without --agentx no net-snmp library is mapped"
tmux -L "$sock" kill-window -t plain
wait_for 10 bash -c "! kill -0 $pid 2>/dev/null" || fail "korvan did not end"

# ---- a redundant station -------------------------------------------------------
start_korvan red --agentx "$agentx"
tmux -L "$sock" send-keys -t red Enter
expect red 30 "UNIT B: MVX-740 SW_2.10" "red: all three devices identified"
expect red 30 "UCF = 6250.0  RST = OK  ││UCF = 6250.0  RST = OK" "red: Unit B's status read"
grep -q netsnmp "/proc/$(korvan_pid red)/maps" || fail "korvan with --agentx maps no net-snmp"
wait_for 10 served KORVAN-MIB::korvanDeviceCommState.1.unitB ok || fail "not served through snmpd"
matches_screen red 1
values=$(get KORVAN-MIB::korvanConfiguration.1 KORVAN-MIB::korvanDeviceRefreshed.1.unitA KORVAN-MIB::korvanDeviceAddress.1.unitB \
      KORVAN-MIB::korvanDeviceBaudRate.1.unitA KORVAN-MIB::korvanDeviceParity.1.switchUnit | tr '\n' ' ')
[ "$values" = 'redundant "C0 " 3 9600 bit/s even ' ] || fail "station and line values: $values"
echo "ok: configuration, groups refreshed, address, baud rate and parity"

set_error() { snmpset -v2c -c korvan-rw -r 0 -t 2 "$agent" "$1" s OFF 2>&1 || true; }
reply=$(set_error KORVAN-MIB::korvanTermRfText.1.unitA)
grep -q notWritable <<< "$reply" || fail "SET of a served object not refused with notWritable: $reply"
reply=$(set_error .1.3.6.1.4.1.32473.1.4.1.3.1.9)
grep -q noCreation <<< "$reply" || fail "SET of an absent instance not refused with noCreation: $reply"
echo "ok: SET refused with notWritable, and with noCreation for an instance not served"
reply=$(snmpget -v2c -c korvan-ro -r 0 -t 2 -On "$agent" .1.3.6.1.4.1.32473.1.4.1.3.1.9 .1.3.6.1.4.1.32473.1.99.0 2>&1 || true)
grep -q "1.4.1.3.1.9 = No Such Instance" <<< "$reply" && grep -q "1.99.0 = No Such Object" <<< "$reply" ||
  fail "GET of absent things: $reply"
echo "ok: GET answers noSuchInstance below an object of the MIB, noSuchObject elsewhere"

# The fault log screen does not poll: nothing is refreshed (the BITS
# status(0) faults(1) are the octet C0).
tmux -L "$sock" send-keys -t red F5
expect red 10 "Total number of stored faults" "red: fault log screen"
wait_for 5 served KORVAN-MIB::korvanDeviceRefreshed.1.unitA '"00 "' || fail "values refreshed on the fault log screen"
served KORVAN-MIB::korvanScreen.1 faultLog || fail "screen not faultLog"
tmux -L "$sock" send-keys -t red F1
expect red 10 "REDUNDANT CONFIGURATION - STATUS SCREEN" "red: back on the status screen"
wait_for 5 served KORVAN-MIB::korvanDeviceRefreshed.1.unitA '"C0 "' || fail "polling not running again"
echo "ok: nothing refreshed on a screen that does not poll"

# Two new faults: one notification per new record, and none more while they
# persist over further fault polls.
before=$(records)
control fault unit_b HPA on
control fault rsu XVA on
expect red 30 "HPA = FLT  ║" "red: Unit B's HPA fault shown"
expect red 30 "ULM = AUTO   XVB" "red: screen still live"
wait_for 30 bash -c "[ \"\$(grep -c . korvan.flt)\" -ge $((before + 2)) ]" || fail "two fault records not written"
wait_for 10 at_least 1 2 || { cat traps.log; fail "no fault notifications"; }
polls=$(grep -c PACFS_ sim.log)
wait_for 40 bash -c "[ \"\$(grep -c PACFS_ sim.log)\" -ge $((polls + 6)) ]" || fail "fault polls stopped"
new_records=$(( $(records) - before ))  # the switch unit may see Unit B's fault too
[ "$new_records" -ge 2 ] || fail "$new_records new fault records"
[ "$(traps_count 1)" = "$new_records" ] || { cat traps.log korvan.flt; fail "not one notification per record"; }
hpa=$(traps 1 | grep HPA || true)
for want in '32473.1.8.4.0 = INTEGER: 3' '32473.1.8.5.0 = INTEGER: 16' '32473.1.8.6.0 = INTEGER: 1' \
    '32473.1.8.7.0 = STRING: "\?HPA:  High Power Amplifier fault' '32473.1.8.2.0 = INTEGER: 1' \
    '32473.1.8.1.0 = Counter32: [0-9]' '32473.1.8.8.0 = \(Hex-\)\?STRING: ' '32473.1.8.9.0 = Gauge32: [1-9]'; do
  grep -q "$want" <<< "$hpa" || { cat traps.log; fail "the HPA notification lacks $want"; }
done
echo "ok: one fault notification per new fault record, with sequence, station, device, code, severity, text, time and record"
matches_screen red 1

control silence unit_a
wait_for 40 at_least 2 1 || { cat traps.log; fail "no communication-lost notification"; }
traps 2 | grep -q '32473.1.8.4.0 = INTEGER: 2' || { cat traps.log; fail "lost names no Unit A"; }
traps 2 | grep -q '32473.1.8.7.0 = STRING: "\?MVX-740 SW_2.10' || { cat traps.log; fail "lost names not the last identification"; }
served KORVAN-MIB::korvanDeviceCommState.1.unitA noCommunication || fail "Unit A still ok"
served KORVAN-MIB::korvanFaultState.1.unitA.unitLNA unknown || fail "a silent Unit A's faults not unknown"
[ "$(get KORVAN-MIB::korvanReplyTimeouts.1)" -gt 0 ] || fail "no reply time-outs counted"
control revive unit_a
wait_for 40 at_least 3 1 || fail "no communication-restored notification"
traps 3 | grep -q '32473.1.8.4.0 = INTEGER: 2' || { cat traps.log; fail "restored names no Unit A"; }
echo "ok: communication lost and restored notified"

# raised_traps DEVICE_INDEX FAULT: the korvanFaultRaised of that fault.
raised_traps() { traps 1 | grep "32473.1.8.4.0 = INTEGER: $1	" | grep "STRING: \"\?$2" || true; }
# notified_at_its_time DEVICE DEVICE_INDEX FAULT: its notification carries the
# time of its record in korvan.flt.
notified_at_its_time() {
  local when
  when=$(raised_traps "$2" "$3" | tail -1 | grep -o '32473\.1\.8\.8\.0 = STRING: "\?[0-9-]*,[0-9:]*' | sed 's/.*,//')
  [ -n "$when" ] && grep -q "	$(awk -F: '{ printf "%02d:%02d:%02d", $1, $2, $3 }' <<< "$when")	$1	$3" korvan.flt
}
recorded() { grep -q "	$1	$2" korvan.flt; }

# snmpd stopped under a running korvan: a fault raised meanwhile (and a ping
# left unanswered) is notified once snmpd runs again, at the time of its record.
kill -STOP "$snmpd_pid"
control fault unit_b LNA on
wait_for 30 recorded "Unit B" LNA || fail "no fault record while snmpd is stopped"
sleep 8
kill -CONT "$snmpd_pid"
wait_for 30 notified_at_its_time "Unit B" 3 LNA || { cat traps.log korvan.flt; fail "the fault raised while snmpd was stopped was not notified at the time of its record"; }
[ "$(raised_traps 3 LNA | grep -c .)" -le 2 ] || { cat traps.log; fail "notified over and over"; }
echo "ok: a fault raised while snmpd was stopped is notified once it runs again, at its own time"

# snmpd killed under a running korvan: polling goes on; a fault raised
# meanwhile is notified once snmpd is back, before a newer one; started
# again, it is served within 10 s.
kill -9 "$snmpd_pid"; wait "$snmpd_pid" 2>/dev/null || true
frames=$(grep -c '<-' sim.log)
wait_for 20 bash -c "[ \"\$(grep -c '<-' sim.log)\" -ge $((frames + 12)) ]" || fail "polling stopped with snmpd"
kill -0 "$(korvan_pid red)" || fail "korvan ended with snmpd"
echo "ok: polling goes on without snmpd"
control fault unit_a LNA on
wait_for 30 recorded "Unit A" LNA || fail "no fault record while snmpd is down"
start_snmpd
wait_for 10 served KORVAN-MIB::korvanDeviceCommState.1.unitB ok || fail "not served again within 10 s (reconnection every 5 s)"
echo "ok: served again after snmpd restarted"
wait_for 20 notified_at_its_time "Unit A" 2 LNA || { cat traps.log korvan.flt; fail "the fault raised while snmpd was down was not notified at the time of its record"; }
control fault unit_a HPA on
wait_for 40 bash -c "grep -q '32473.1.8.4.0 = INTEGER: 2	.*HPA:' traps.log" || fail "no notification after the restart"
[ "$(grep -n '32473.1.8.4.0 = INTEGER: 2	.*LNA:' traps.log | tail -1 | cut -d: -f1)" -lt \
  "$(grep -n '32473.1.8.4.0 = INTEGER: 2	.*HPA:' traps.log | tail -1 | cut -d: -f1)" ] || { cat traps.log; fail "not in order"; }
echo "ok: a fault raised while snmpd was down is notified once it is back, before a newer one"
matches_screen red 1

tmux -L "$sock" kill-window -t red
wait_for 10 bash -c "! pgrep -x korvan -P \$(tmux -L $sock display -p -t main '#{pane_pid}') >/dev/null" || true
control quit
exec 7>&-
wait "$sim" 2>/dev/null || true

# ---- a single terminal ------------------------------------------------------------
sed -i 's/^redundant_flag = 1/redundant_flag = 0/' korvan.ini
start_sim COM1 --single --seed 2
# This korvan starts while no master agent is there.
kill -9 "$snmpd_pid"; wait "$snmpd_pid" 2>/dev/null || true
start_korvan one --agentx "$agentx"
tmux -L "$sock" send-keys -t one Enter
expect one 30 "UCF = 6250.0" "one: status screen filled without a master agent"
start_snmpd
wait_for 10 served KORVAN-MIB::korvanDeviceCommState.1.unitA ok || fail "not served within 10 s of snmpd starting"
echo "ok: one: registered once snmpd started"
matches_screen one 0
[ "$(get KORVAN-MIB::korvanConfiguration.1 KORVAN-MIB::korvanDeviceCommState.1.switchUnit \
      KORVAN-MIB::korvanDeviceCommState.1.unitB | tr '\n' ' ')" = "single notInUse notInUse " ] \
  || fail "single configuration"
! grep -qE "korvanSw|korvan(Term|Preselect)[A-Za-z]*\.1\.unitB|korvan(Fault|Alarm)[A-Za-z]*\.1\.(unitB|switchUnit)" one.walk \
  || fail "devices not in use served values"
echo "ok: single terminal: the switch unit and Unit B are not in use"
