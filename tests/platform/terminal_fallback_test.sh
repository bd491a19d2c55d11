#!/usr/bin/env bash
# korvan started in a terminal without a display maps no SDL or X library.
# Started in a terminal whose DISPLAY names an X server that is not there it
# shows itself in that terminal (SDL would otherwise settle for an
# off-screen driver nobody sees); Ctrl-\ (SIGQUIT) then ends it as SIGTERM
# does: fault log saved, exit status 0, the terminal out of curses mode.
#   terminal_fallback_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch fallback 1 "$1"

fail() { echo "FAILED: $*"; screen one; exit 1; }

n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

tmux_session
start_sim COM1 --redundant --seed 1
# No display: the window's module (and SDL behind it) is never loaded.
korvan_window bare
expect bare 10 "Use last values" "no display: the start-up question is in the terminal"
pid=$(korvan_pid bare.status)
! grep -E 'libSDL2|libX11|korvan-window' "/proc/$pid/maps" || fail "korvan in the terminal maps the window's libraries (above)"
echo "ok: korvan in the terminal maps no SDL, X11 or window module"
tmux -L "$sock" send-keys -t bare Enter
kill -TERM "$pid"
wait_for 10 test -s bare.status || fail "SIGTERM did not end korvan"

korvan_window --env "-u SDL_VIDEODRIVER DISPLAY=:$n" one
expect one 10 "Use last values" "DISPLAY=:$n names no server: the start-up question is in the terminal"
tmux -L "$sock" send-keys -t one Enter
expect one 30 "UCF = 6250.0" "status screen filled"

rm -f korvan.flt
tmux -L "$sock" send-keys -t one 'C-\'
wait_for 10 test -s one.status || fail "Ctrl-\\ did not end korvan"
grep -q "exit status 0" one.status || fail "Ctrl-\\ exit: $(cat one.status)"
test -e korvan.flt || fail "Ctrl-\\ left no fault log"
wait_for 5 sh -c "! tmux -L '$sock' capture-pane -p -t one | grep -q 'UCF ='" || fail "the terminal was left in curses mode"
echo "ok: Ctrl-\\ saved the fault log, gave the terminal back and exited 0"
