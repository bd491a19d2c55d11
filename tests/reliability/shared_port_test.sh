#!/usr/bin/env bash
# Another program on korvan's port, with the real minicom: while minicom has
# the simulator's line (its lock file), korvan refuses it naming minicom;
# korvan's own lock file (the PID in ten characters) keeps minicom off while
# korvan polls, and goes at F7; a lock left by a program that has ended is
# taken over. A COM1 link to the terminal of a live shell is refused naming
# the shell, and nothing lands in it.
#   shared_port_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
command -v minicom >/dev/null || { echo "SKIP: minicom is not installed"; exit 0; }
begin_scratch shared 1 "$1"

fail() { echo "FAILED: $*"; for w in $(tmux -L "$sock" list-windows -F '#W' 2>/dev/null); do echo "--- $w"; screen "$w"; done; exit 1; }

# in_terminal NAME [-C DIR]: korvan --yes in its own tmux window; its exit
# status goes to NAME.status.
in_terminal() {
  local name=$1; shift
  korvan_window --in "$work" "$name" --yes "$@"
}
pid_of() {  # pid_of WINDOW COMMAND: that program's process id in the window
  local p
  for p in $(descendants "$(tmux -L "$sock" display-message -p -t "$1" '#{pane_pid}')"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] && { echo "$p"; return 0; }
  done
  return 1
}
lock_file() {  # the line's lock file, wherever it was made
  local d
  for d in /run/lock /var/lock; do [ -e "$d/$lock_name" ] && { echo "$d/$lock_name"; return 0; }; done
  return 1
}
locked_by() { [ "$(cat "$(lock_file)" 2>/dev/null)" = "$(printf '%10d' "$1")" ]; }
no_lock() { ! lock_file >/dev/null; }

tmux_session --size 200x30

start_sim COM1 --redundant --seed 1
line=$(readlink COM1)
lock_name="LCK..${line#/dev/}"; lock_name=${lock_name//\//_}
writable=0
for d in /run/lock /var/lock; do [ -w "$d" ] && writable=1; done

# ---- minicom has the line: korvan is refused, naming it ----
if [ "$writable" = 1 ]; then
  tmux -L "$sock" new-window -d -n minicom "minicom -D '$line' -b 9600 -c off; sleep 120"
  wait_for 10 lock_file >/dev/null || fail "minicom made no lock file for $line"
  minicom=$(pid_of minicom minicom) || fail "no minicom running"
  locked_by "$minicom" || fail "minicom's lock file: $(od -c "$(lock_file)")"
  in_terminal refused --trace refused.log
  ended_with refused 20 1
  expect refused 1 "status = -3: COM1 -> $line: busy: held by minicom (PID $minicom)" "korvan refuses minicom's line, naming it"
  grep -q "port COM1 not opened, status -3, held by minicom (PID $minicom)" refused.log || fail "the trace: $(cat refused.log)"
  tmux -L "$sock" send-keys -t minicom C-a x
  sleep 0.5
  tmux -L "$sock" send-keys -t minicom Enter
  wait_for 10 gone "$minicom" || { kill -TERM "$minicom"; wait_for 10 gone "$minicom"; }
  wait_for 5 no_lock || rm -f "$(lock_file)"
else
  echo "SKIP: no lock folder is writable here: lock files not tried"
fi

# ---- korvan has the line: its lock keeps minicom off; gone at F7 ----
in_terminal one
expect one 30 "UCF = 6250.0" "korvan polls once minicom has gone"
korvan=$(pid_of one korvan) || fail "no korvan running"
if [ "$writable" = 1 ]; then
  locked_by "$korvan" || fail "korvan's lock file: $(lock_file) $(od -c "$(lock_file)" 2>&1)"
  echo "ok: korvan's lock file holds its PID in the serial tools' form"
  tmux -L "$sock" new-window -d -n minicom2 "minicom -D '$line' -b 9600 -c off; echo minicom ended; sleep 120"
  expect minicom2 10 "minicom ended" "minicom stops at korvan's lock"
  shows minicom2 "is locked" || fail "minicom did not say the line is locked"
  shows one "UCF = 6250.0" || fail "korvan no longer polls"
fi
rm -f korvan.flt
tmux -L "$sock" send-keys -t one F7
ended_with one 15 0
test -e korvan.flt || fail "no fault log saved at F7"
[ "$writable" = 0 ] || no_lock || fail "korvan's lock file outlived it: $(lock_file)"
echo "ok: F7 ends korvan with status 0 and removes its lock file"

# ---- a lock left by a program that has ended is taken over ----
if [ "$writable" = 1 ]; then
  sh -c 'exit 0' & dead=$!; wait "$dead"
  for d in /run/lock /var/lock; do [ -w "$d" ] && { printf '%10d\n' "$dead" > "$d/$lock_name"; break; }; done
  in_terminal stale
  expect stale 30 "UCF = 6250.0" "korvan takes over the lock of a program that has ended"
  locked_by "$(pid_of stale korvan)" || fail "the stale lock was not taken over: $(od -c "$(lock_file)")"
  tmux -L "$sock" send-keys -t stale F7
  ended_with stale 15 0
  no_lock || fail "the taken-over lock file outlived korvan"
fi

# ---- COM1 linked to a live shell's terminal ----
tmux -L "$sock" new-window -d -n shell "exec bash --norc --noprofile"
shell=$(tmux -L "$sock" display-message -p -t shell '#{pane_pid}')
tty=$(tmux -L "$sock" display-message -p -t shell '#{pane_tty}')
mkdir shellcom
cp korvan.ini shellcom/
ln -s "$tty" shellcom/COM1
in_terminal onshell -C "$work/shellcom"
ended_with onshell 20 1
expect onshell 1 "status = -3: COM1 -> $tty: busy: the controlling terminal of bash (PID $shell)" \
  "a live shell's terminal refused, naming the shell"
! shows shell "ET_" || fail "poll frames landed in the shell"
echo "all shared port cases passed"
