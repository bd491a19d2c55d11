#!/usr/bin/env bash
# korvan@.service's commands run as systemd runs them, against the
# simulator: its ExecStart as a forking service's (a subreaper stands in for
# systemd and reports how the tmux server, the service's main process,
# ended). KORVAN starts on a tmux server of its own even while the
# operator's tmux has a session "korvan"; ExecStop ends it with the fault log
# saved and a clean end; F7 ends the service cleanly; a KORVAN that fails
# ends it with a failure, which Restart=on-failure starts again.
#   systemd_unit_test.sh BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch unit 1 "$1"
fail() { echo "FAILED: $*"; exit 1; }
# Every tmux server of this test, the unit's "korvan" included, in here.
export TMUX_TMPDIR=$work/tmux
mkdir -p "$TMUX_TMPDIR"
scratch_teardown() { tmux -L korvan kill-server 2>/dev/null || true; tmux kill-server 2>/dev/null || true; }

unit=$work/korvan@.service
sed "s|@KORVAN_BINDIR@|$bin|g" "$source_dir/packaging/korvan@.service.in" > "$unit"
value() { sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$unit" | sed -n "s/^$1=//p"; }
[ "$(value Restart)" = on-failure ] || fail "the unit is not restarted on failure"
[ "$(value Type)" = forking ] || fail "the unit's type: $(value Type)"
[[ $(value ExecStart) == "/usr/bin/tmux -L korvan new-session -d -s korvan "* ]] ||
  fail "ExecStart does not use a tmux server of its own: $(value ExecStart)"
[ "$(value ExecStop)" = "/usr/bin/tmux -L korvan kill-session -t korvan" ] || fail "ExecStop: $(value ExecStop)"
# systemd's "$$" is a "$"; its quoting is the shell's for these words.
start_words=$(value ExecStart | sed 's/\$\$/$/g')

cat > reaper.py <<'PY'
# Runs a forking service's start command as systemd does and writes how its
# main process (the tmux server, found by its socket) ended: "exit N" or
# "signal N".
import ctypes, os, subprocess, sys
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
out, words = sys.argv[1], sys.argv[2:]
if subprocess.call(words) != 0:
    open(out, "w").write("start failed\n"); sys.exit()
server = subprocess.run(["tmux", "-L", "korvan", "display", "-p", "#{pid}"], capture_output=True, text=True).stdout.strip()
while True:
    try:
        pid, status = os.waitpid(-1, 0)
    except ChildProcessError:
        open(out, "w").write("server not found\n"); break
    if str(pid) == server:
        open(out, "w").write("signal %d\n" % os.WTERMSIG(status) if os.WIFSIGNALED(status) else "exit %d\n" % os.WEXITSTATUS(status))
        break
PY
mkdir home
cp korvan.ini home/
cd home; start_sim COM1 --redundant --seed 1; cd "$work"
service() {  # service NAME: started in the operator's home, how it ended to NAME.end
  (cd "$work/home" && eval "exec env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color python3 '$work/reaper.py' '$work/$1.end' $start_words") &
  pids+=($!)
}
ended() {  # ended NAME HOW
  wait_for 20 test -s "$work/$1.end" || fail "$1: the service did not end"
  [ "$(cat "$work/$1.end")" = "$2" ] || fail "$1: the service ended with \"$(cat "$work/$1.end")\", not \"$2\""
}
korvan_screen() { tmux -L korvan capture-pane -p -t korvan 2>/dev/null; }
polls() { korvan_screen | grep -q "UCF = 6250.0"; }

# The operator's own tmux, with a session of the same name.
tmux new-session -d -s korvan -x 80 -y 30 "sleep 300"
service stop
wait_for 20 polls || { korvan_screen; fail "KORVAN does not poll in the unit's tmux"; }
tmux list-panes -t korvan -F '#{pane_current_command}' | grep -qx sleep || fail "the operator's session was touched"
echo "ok: the unit's KORVAN polls beside the operator's own tmux session \"korvan\""
control fault unit_b HPA on
wait_for 20 eval 'korvan_screen | grep -q "HPA = FLT"' || { korvan_screen; fail "the raised fault is not shown"; }
$(value ExecStop)
ended stop "exit 0"
wait_for 10 grep -q "High Power Amplifier" home/korvan.flt || fail "ExecStop did not leave the fault log saved"
echo "ok: ExecStop ends KORVAN, its fault log saved, and the service cleanly"

service quit
wait_for 20 polls || fail "the second start does not poll"
tmux -L korvan send-keys -t korvan F7
ended quit "exit 0"
echo "ok: F7 ends the service cleanly"

mv home/korvan.ini home/korvan.ini.away
service broken
ended broken "signal 9"
echo "ok: a KORVAN that fails (no korvan.ini for --yes) fails the service, which systemd starts again"
for doc in "$source_dir/README.md" "$unit"; do
  grep -qF "tmux -L korvan attach -t korvan" "$doc" || fail "$(basename "$doc") does not say how to attach"
done
echo "ok: the README and the unit say how to attach"
