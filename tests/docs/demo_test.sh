#!/usr/bin/env bash
# scripts/demo as a newcomer runs it, in a terminal without a graphical
# display: the build shows its progress, and KORVAN starts at once with the
# korvan.ini the script wrote (no 15 s start-up question), polls the
# simulated station, and F7 ends the demo and its simulator.
#   demo_test.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch demo 1 "$1"
fail() { echo "FAILED: $*"; screen main; exit 1; }

tmux_session --size 100x30 \
  "cd '$source_dir' && env -u DISPLAY -u WAYLAND_DISPLAY KORVAN_DEMO_DIR='$work/demo' KORVAN_BUILD_DIR='$bin' scripts/demo;
   echo \"exit status \$?\" > '$work/demo.status'; sleep 120"
# The question, the splash screen (4.5 s) or the status screen: korvan has started.
korvan_started() { shows main "MORLEN - System Monitor Program" || shows main "Strike any key" || shows main "UCF = "; }
wait_for 120 korvan_started || fail "korvan did not start"
started=$SECONDS
expect main 10 "UCF = " "the demo reaches the status screen without waiting for the start-up question"
echo "ok: status screen $((SECONDS - started)) s after korvan started"
tmux -L "$sock" send-keys -t main F7
wait_for 15 test -s "$work/demo.status" || fail "F7 did not end the demo"
grep -qx "exit status 0" "$work/demo.status" || fail "the demo ended with $(cat "$work/demo.status")"
# What the terminal showed before korvan took it, its history included.
tmux -L "$sock" capture-pane -p -S - -t main > shown.txt
grep -q "demo: building KORVAN" shown.txt || fail "the demo does not say that it builds"
grep -qE '^\[100%\] Built target' shown.txt || fail "the build's progress is not shown"
[ -s "$work/demo/korvan-sim.log" ] || fail "the simulator wrote nothing"
echo "ok: the build's progress shown; F7 ends the demo with status 0"
