#!/usr/bin/env bash
# The real korvan whose simulator's pseudo-terminal vanished (the simulator
# killed, its COM1 link left as it was): when the terminal's number goes to
# another program that holds only its master side (a socat here), korvan
# never opens it through the unchanged link, and the trace shows the line
# lost and no frame sent. A link made anew to that socat's terminal is
# korvan's line again: it is reopened and polled.
#   vanished_terminal_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch vanished 1 "$1"

fail() { echo "FAILED: $*"; screen one; tail -5 bus.log; exit 1; }

tmux_session
start_sim COM1 --redundant --seed 1
line=$(readlink COM1)
korvan_window --in "$work" one --yes --trace bus.log
expect one 30 "UCF = 6250.0" "korvan polls the simulator"

# The simulator ends without a word: its link stays, pointing at $line.
kill -KILL "$sim"
wait "$sim" 2>/dev/null || true
test -L COM1 || fail "the simulator's link went with it"
wait_for 10 grep -q "port COM1 lost" bus.log || fail "the trace has no lost line"
echo "ok: the lost line traced"

# Terminals of socats that record what reaches them, until one has the
# simulator's number (the lowest free number is given next).
peer=""
for i in $(seq 1 20); do
  socat -u "pty,raw,echo=0,link=$work/peer$i" "create:$work/got$i" 2> /dev/null &
  pids+=($!)
  wait_for 5 test -L "peer$i" || fail "socat made no terminal"
  if [ "$(readlink "peer$i")" = "$line" ]; then peer=$i; break; fi
done
[ -n "$peer" ] || { echo "SKIP: another program took $line"; exit 0; }
sent_before=$(grep -c 'sent "' bus.log || true)
sleep 6  # the reopen is tried once a second
[ ! -s "got$peer" ] || fail "korvan wrote into another program's terminal: $(head -c 80 "got$peer")"
[ "$(grep -c 'sent "' bus.log || true)" = "$sent_before" ] || fail "the trace shows frames sent on a line that is down"
! grep -q "port COM1 reopened" bus.log || fail "the trace shows the unchanged link reopened"
echo "ok: a reused terminal number under the unchanged link is left alone"

# A link made anew to that terminal is the station's line again.
ln -sfn "$line" COM1.new && mv -T COM1.new COM1
wait_for 10 grep -q "port COM1 reopened" bus.log || fail "the link made anew was not reopened"
wait_for 10 grep -q "<1/" "got$peer" || fail "no poll frame reached the terminal linked anew"
sent_since_reopening() { sed -n '/port COM1 reopened/,$p' bus.log | grep -q 'sent "'; }
wait_for 10 sent_since_reopening || fail "no frame traced as sent after the reopening"
echo "ok: a link made anew is reopened and polled"
rm -f korvan.flt
tmux -L "$sock" send-keys -t one F7
wait_for 15 test -s one.status || fail "F7 did not end korvan"
grep -qx "exit status 0" one.status || fail "korvan: $(cat one.status)"
echo "all vanished terminal cases passed"
