#!/usr/bin/env bash
# The real programs on a bad line, over a pseudo-terminal: noise alone at the
# byte rate of 9600 baud, then a flood as fast as the line takes it, then a
# two-wire bus whose echo comes back 12 ms late (a USB adapter's latency).
# korvan records no fault that never happened, shows no noise as a value,
# keeps polling and serving keys, its memory stays flat, and through the
# echo it identifies every device.
#   line_noise_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch noise 1 "$1"

fail() { echo "FAILED: $*"; screen one; tail -5 sim.log; exit 1; }
frames() { grep -c ' <- ' sim.log || true; }
more_frames() { [ $(($(frames) - $1)) -ge "$2" ]; }  # more_frames SINCE COUNT
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
no_records() { [ ! -s korvan.flt ] || fail "fault records: $(head -3 korvan.flt)"; }
restart_sim() {
  control quit
  exec 7>&-
  wait_for 10 gone "$sim" || fail "korvan-sim did not quit"
  wait "$sim" 2>/dev/null || true
  start_sim COM1 --redundant "$@"
}
silence_all() { for d in rsu unit_a unit_b; do control silence $d; done; }

# The sanitizer build keeps freed memory in quarantine (up to 256 MB), which
# would read as growth; without it its allocator reuses memory as usual.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0"
tmux_session
start_sim COM1 --redundant --noise 960
silence_all
korvan_window one
expect one 10 "Use last values" "start-up question"
tmux -L "$sock" send-keys -t one Enter
expect one 10 "REDUNDANT CONFIGURATION - STATUS SCREEN" "status screen under noise"
pid=$(korvan_pid one.status)

before=$(frames)
wait_for 60 more_frames "$before" 12 || fail "only $(($(frames) - before)) frames in 60 s of noise"
echo "ok: $(($(frames) - before)) frames sent through the noise"
no_records
[ "$(screen one | grep -o "UCF = XXXX.X " | wc -l)" -eq 2 ] || fail "noise shown as a value"
echo "ok: no record and no value from the noise"

restart_sim --noise 100000000
silence_all
before=$(frames)
wait_for 30 more_frames "$before" 2 || fail "no frame once the flood began"
rss_start=$(rss_kb)
before=$(frames)
tmux -L "$sock" send-keys -t one F3
expect one 10 "COMM/UTIL SCREEN" "a key served during the flood"
tmux -L "$sock" send-keys -t one F1
expect one 10 "STATUS SCREEN" "and the next one"
wait_for 60 more_frames "$before" 12 || fail "only $(($(frames) - before)) frames in 60 s of flood"
rss_end=$(rss_kb)
echo "ok: $(($(frames) - before)) frames sent through the flood"
[ $((rss_end - rss_start)) -lt 2048 ] || fail "memory grew from $rss_start kB to $rss_end kB in the flood"
echo "ok: memory $rss_start kB, then $rss_end kB"
no_records
echo "ok: no record from the flood"

restart_sim --echo 12
expect one 30 "UNIT A: MVX-740 SW_2.10" "Unit A identified through the late echo"
expect one 30 "UNIT B: MVX-740 SW_2.10" "Unit B identified through the late echo"
expect one 30 "UCF = 6250.0" "status read through the late echo"
before=$(frames)
wait_for 60 more_frames "$before" 14 || fail "only $(($(frames) - before)) frames through the late echo"
no_records
echo "ok: no false record through the late echo"
