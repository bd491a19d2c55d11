#!/usr/bin/env bash
# Whatever the master agent does, a korvan with --agentx polls the bus, takes
# keys and ends on a signal as one without --agentx does. Stations run side by
# side, each with its own korvan-sim: one without --agentx, one served by a
# real snmpd that is then stopped with SIGSTOP, and one for each master that
# misbehaves (tests/snmp/bad_master.py): accepts and never answers (on a
# socket and on TCP), accepts and closes, sends garbage, half a PDU, a length
# of 0x7fffffff, and a socket file nobody listens on. Over the same stretch
# each sends as many frames as the one without, with no longer gap, at
# little CPU, tries a misbehaving master at most once a second, shows a key
# as fast, and ends on SIGTERM or SIGHUP within two seconds.
#   agentx_stall_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/real_programs.sh"
source "$here/snmp_support.sh"
need_programs snmpd snmpget python3
begin_scratch stall 1 "$1"
export MIBS="" SNMP_PERSISTENT_DIR=$work/persist SNMPCONFPATH=$work
mkdir -p persist
window=25

agent=127.0.0.1:$(free_port udp)
snmpd_conf "$agent"
start_snmpd
# A stopped snmpd is let go again before the cleanup ends it.
trap 'kill -CONT "$snmpd_pid" 2>/dev/null; end_scratch' EXIT

# The misbehaving masters: NAME MODE ADDRESS.
tcp_address=tcp:127.0.0.1:$(free_port tcp)
masters=(
  "silent silent unix:$work/silent.sock" "silent-tcp silent $tcp_address" "close close unix:$work/close.sock"
  "garbage garbage unix:$work/garbage.sock" "half half unix:$work/half.sock" "huge huge unix:$work/huge.sock"
  "stale stale unix:$work/stale.sock")
declare -A address_of=([plain]="" [stopped]="unix:$work/agentx")
stations=(plain stopped)
for m in "${masters[@]}"; do
  read -r name mode address <<< "$m"
  : > "$name.accepts"
  python3 "$here/bad_master.py" "$mode" "$address" "$work/$name.accepts" 2>> masters.log &
  pids+=("$!")
  address_of[$name]=$address
  stations+=("$name")
done
wait_for 10 test -S stale.sock || { echo "no stale socket file"; exit 1; }

tmux -L "$sock" new-session -d -s main -x 80 -y 30 -e TERM=xterm-256color "sleep 600"
for s in "${stations[@]}"; do
  mkdir "$s"
  cp korvan.ini "$s/"
  (cd "$s" && exec "$bin/korvan-sim" --link COM1 --redundant --stay < /dev/null > sim.log 2>&1) &
  pids+=("$!")
done
for s in "${stations[@]}"; do
  wait_for 10 test -e "$s/COM1" || { echo "no simulator for $s"; exit 1; }
  option=${address_of[$s]:+--agentx ${address_of[$s]}}
  tmux -L "$sock" new-window -d -n "$s" \
    "cd '$work/$s' && echo \$\$ > pid && exec env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan' --yes $option"
done
for s in "${stations[@]}"; do
  expect "$s" 30 "UNIT B: MVX-740 SW_2.10" "$s: polling, all three devices identified"
done
served() { [ "$(snmpget -v2c -c korvan-ro -r 0 -t 1 -Oqv "$agent" "$1" 2>/dev/null)" = "$2" ]; }
wait_for 15 served .1.3.6.1.4.1.32473.1.2.1.4.1.3 1 || { echo "FAILED: stopped: never served"; exit 1; }
echo "ok: stopped: served by snmpd before it is stopped"
kill -STOP "$snmpd_pid"

# ---- the same stretch for every station ------------------------------------
# CPU of all of a korvan's threads, the subagent's among them.
cpu_s() { cat "/proc/$(cat "$1/pid")"/task/*/schedstat | awk '{ s += $1 } END { printf "%.3f", s / 1e9 }'; }
now_tod() { date +%H:%M:%S.%3N; }
declare -A cpu_before accepts_before
start=$(now_tod)
for s in "${stations[@]}"; do
  cpu_before[$s]=$(cpu_s "$s")
  [ -f "$s.accepts" ] && accepts_before[$s]=$(grep -c . "$s.accepts" || true)
done
sleep "$window"
end=$(now_tod)

# frames DIR: the frames sent within the stretch and the longest time without one.
frames() {
  awk -v start="$start" -v end="$end" '
    function sec(t,  p) { split(t, p, ":"); return p[1] * 3600 + p[2] * 60 + p[3] }
    BEGIN { s = sec(start); e = sec(end); if (e < s) e += 86400; last = s }
    $2 == "<-" { t = sec($1); if (t < s - 43200) t += 86400; if (t < s || t > e) next;
                 n++; if (t - last > gap) gap = t - last; last = t }
    END { if (e - last > gap) gap = e - last; printf "%d %.1f\n", n, gap }' "$1/sim.log"
}
read -r plain_frames plain_gap <<< "$(frames plain)"
plain_cpu=$(awk -v a="${cpu_before[plain]}" -v b="$(cpu_s plain)" 'BEGIN { printf "%.3f", b - a }')
echo "plain: $plain_frames frames in $window s, longest gap $plain_gap s, CPU $plain_cpu s"
[ "$plain_frames" -ge $((window / 2)) ] || { echo "FAILED: plain korvan hardly polls"; exit 1; }
failed=0
for s in "${stations[@]:1}"; do
  read -r n gap <<< "$(frames "$s")"
  cpu=$(awk -v a="${cpu_before[$s]}" -v b="$(cpu_s "$s")" 'BEGIN { printf "%.3f", b - a }')
  accepts=""
  [ -f "$s.accepts" ] && accepts=$(( $(grep -c . "$s.accepts" || true) - ${accepts_before[$s]} ))
  echo "$s: $n frames, longest gap $gap s, CPU $cpu s${accepts:+, $accepts connections}"
  awk -v n="$n" -v p="$plain_frames" 'BEGIN { exit !(n >= p - (p / 10 > 2 ? p / 10 : 2)) }' ||
    { echo "FAILED: $s sent $n frames, korvan without --agentx $plain_frames"; failed=1; }
  awk -v g="$gap" -v p="$plain_gap" 'BEGIN { exit !(g <= p + 1) }' ||
    { echo "FAILED: $s went $gap s without a frame (without --agentx $plain_gap s)"; failed=1; }
  awk -v c="$cpu" -v p="$plain_cpu" 'BEGIN { exit !(c <= 3 * p + 0.3) }' ||
    { echo "FAILED: $s took $cpu s of CPU (without --agentx $plain_cpu s)"; failed=1; }
  [ -z "$accepts" ] || [ "$accepts" -le "$window" ] ||
    { echo "FAILED: $s: $accepts connections in $window s, more than one a second"; failed=1; }
done
[ "$failed" = 0 ] || exit 1
echo "ok: every station polled as korvan without --agentx does, at little CPU, trying at most once a second"

# ---- a key, then a signal ----------------------------------------------------
key_ms() {  # key_ms STATION: from F2 to the pre-select screen shown
  local t0 t1
  t0=$(date +%s%N)
  tmux -L "$sock" send-keys -t "$1" F2
  wait_for 10 shows "$1" "PRE-SELECT SCREEN" || { echo 99999; return; }
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
plain_key=$(key_ms plain)
echo "plain: a key shown after $plain_key ms"
for s in "${stations[@]:1}"; do
  ms=$(key_ms "$s")
  [ "$ms" -le $((plain_key + 1000)) ] || { echo "FAILED: $s showed a key after $ms ms"; failed=1; }
done
[ "$failed" = 0 ] || exit 1
echo "ok: every station shows a key as fast as korvan without --agentx"

signal=TERM
for s in "${stations[@]}"; do
  pid=$(cat "$s/pid")
  t0=$(date +%s%N)
  kill -"$signal" "$pid"
  wait_for 10 gone "$pid" || { echo "FAILED: $s ignored SIG$signal"; failed=1; continue; }
  ms=$(( ($(date +%s%N) - t0) / 1000000 ))
  [ "$ms" -le 2000 ] || { echo "FAILED: $s took $ms ms to end on SIG$signal"; failed=1; }
  echo "$s: ended $ms ms after SIG$signal"
  signal=$([ "$signal" = TERM ] && echo HUP || echo TERM)
done
[ "$failed" = 0 ] || exit 1
echo "ok: every station ends on SIGTERM and SIGHUP within two seconds"
