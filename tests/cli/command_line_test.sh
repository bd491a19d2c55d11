#!/usr/bin/env bash
# korvan's and korvan-sim's command line, driven as a user types it: --help
# and --version end at once without taking the screen or the port, a mistake
# gives its reason and the way to --help with status 2, --yes starts unattended in the folder of
# --dir (and refuses without korvan.ini), and a port that cannot be opened is
# reported on the terminal after the screen is given back, with status 1.
#   command_line_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch cli 1 "$1"
chmod 755 "$work"

fail() { echo "FAILED: $*"; exit 1; }

# in_terminal NAME [COMMAND PREFIX...] -- OPTIONS...: korvan in its own
# tmux window without a graphical display, started from $from (/ unless
# set); its exit status goes to NAME.status.
in_terminal() {
  local name=$1; shift
  local prefix=()
  while [ "$1" != -- ]; do prefix+=(--env "$1"); shift; done
  shift
  korvan_window --in "${from:-/}" "${prefix[@]}" "$name" "$@"
}
korvan_in() {  # korvan_in NAME: the process id of the korvan in that window
  local p
  for p in $(descendants "$(tmux -L "$sock" display-message -p -t "$1" '#{pane_pid}')"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = korvan ] && echo "$p"
  done
  return 0
}

tmux_session --size 160x40

# ---- help and version: printed, nothing else ----
for word in --help -h; do
  in_terminal "help$word" -- "$word"
  ended_with "help$word" 5 0
  shows "help$word" "Usage: korvan" || fail "$word printed no usage"
  ! shows "help$word" "Use last values" || fail "$word started the program"
done
echo "ok: --help and -h print the usage and exit 0"
for program in korvan korvan-sim; do
  for word in --version -V; do
    out=$("$bin/$program" "$word" < /dev/null)
    [[ $out =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "$program $word: $out"
  done
  set +e
  err=$("$bin/$program" --bogus 2>&1 >/dev/null < /dev/null); status=$?
  set -e
  [ "$status" = 2 ] || fail "$program --bogus: status $status"
  [[ $err == *"unknown option '--bogus'"* ]] || fail "$program --bogus: $err"
done
echo "ok: --version of both programs; an unknown option is refused with status 2"

# ---- a mistake: one line of reason, the way to the help, status 2 ----
mistake() {  # mistake WANTED_REASON WORDS...
  local want=$1; shift
  set +e
  err=$("$bin/korvan" "$@" 2>&1 >/dev/null < /dev/null); status=$?
  set -e
  [ "$status" = 2 ] || fail "korvan $*: status $status"
  [ "$err" = "korvan: $want"$'\n'"Try 'korvan --help'." ] || fail "korvan $*: $err"
}
mistake "unknown option '--bogus'" --bogus
mistake "option '-C' needs a value (DIR)" -C
mistake "option '--dir' needs a value (DIR)" --dir
mistake "option '--syslog': FACILITY must not be empty" --syslog=
mistake "option '--dir': DIR must not be empty" --dir=
mistake "unexpected argument 'daemon' (FACILITY goes after '=': --syslog=daemon)" --syslog daemon
echo "ok: a mistake prints its reason and \"Try 'korvan --help'.\", status 2"

# ---- --yes without korvan.ini: a clear end, no dialogue, no files ----
mkdir empty
set +e
err=$("$bin/korvan" --yes -C "$work/empty" 2>&1 < /dev/null); status=$?
set -e
[ "$status" = 1 ] || fail "--yes without korvan.ini: status $status"
[[ $err == *"cannot read korvan.ini in $work/empty"* ]] || fail "--yes without korvan.ini: $err"
[ -z "$(ls -A empty)" ] || fail "--yes without korvan.ini wrote $(ls empty)"
[[ $err == *"start korvan once without --yes"* ]] || fail "--yes without korvan.ini: no way out: $err"
# A korvan.ini this user may not read: the set-up questions cannot mend it.
mkdir locked
cp korvan.ini locked/
chmod 600 locked/korvan.ini
as_nobody=()
if [ "$(id -u)" = 0 ]; then
  chmod 711 locked
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 000 locked/korvan.ini
fi
set +e
err=$("${as_nobody[@]}" "$bin/korvan" --yes -C "$work/locked" 2>&1 < /dev/null); status=$?
set -e
[ "$status" = 1 ] || fail "--yes with an unreadable korvan.ini: status $status"
[[ $err == *"korvan.ini in $work/locked: Permission denied; give this user read permission"* ]] ||
  fail "--yes with an unreadable korvan.ini: $err"
[[ $err != *"without --yes"* ]] || fail "--yes with an unreadable korvan.ini sends the user to the set-up: $err"
set +e
err=$("$bin/korvan" -C "$work/nowhere" 2>&1 < /dev/null); status=$?
set -e
[ "$status" = 1 ] && [[ $err == *"--dir $work/nowhere: No such file or directory"* ]] || fail "--dir nowhere: $status $err"
echo "ok: --yes without korvan.ini and a missing --dir end with status 1 and say why"

# ---- --window without a display: no terminal fallback ----
mkdir station
cp korvan.ini station/
in_terminal nowindow -- --window --yes -C "$work/station"
ended_with nowindow 10 1
expect nowindow 1 "failed setvideomode command" "--window without a display fails instead of using the terminal"
expect nowindow 1 "korvan: no display: no DISPLAY or WAYLAND_DISPLAY is set" "--window without a display says why"
# Neither a display nor a terminal; a terminal that terminfo does not know.
set +e
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/korvan" --yes -C "$work/station" 2>&1 < /dev/null); status=$?
set -e
want="current video monitor = 0
korvan: no display: no DISPLAY or WAYLAND_DISPLAY is set, and standard input and output are not a terminal"
[ "$status" = 1 ] && [[ $out == "failed setvideomode command"*"$want" ]] || fail "no display, no terminal: $status $out"
in_terminal badterm TERM=nosuchterm -- --terminal --yes -C "$work/station"
ended_with badterm 10 1
expect badterm 1 "korvan: no display: TERM=nosuchterm is not a terminal type this system knows" "an unknown TERM named"
echo "ok: without a display korvan prints the four video lines, then why"

# ---- --yes -C DIR --trace FILE --terminal: unattended, in that folder, in
# the terminal even with a display at hand, the trace named from where
# korvan was started ----
display=()
if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 8 -nolisten tcp -screen 0 800x600x24 8> xvfb.display 2> xvfb.log &
  pids+=($!)
  wait_for 10 test -s xvfb.display || { cat xvfb.log; fail "Xvfb gave no display"; }
  display=("DISPLAY=:$(head -1 xvfb.display)")
fi
start_sim station/COM1 --redundant --seed 1
from=$work in_terminal one "${display[@]}" -- --terminal --yes -C station --trace bus.log
# The question would hold the program 15 s; the splash screen takes 4.5 s.
expect one 12 "UCF = 6250.0" "--yes -C DIR --terminal polls in the terminal without waiting for an answer"
stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} '
for event in "port COM1 opened" "line COM1 9600 7E2" 'sent "<1/' 'answer "'; do
  wait_for 5 grep -qE "$stamp$event" bus.log || { cat bus.log; fail "the trace has no \"$event\" line"; }
done
[ ! -e station/bus.log ] || fail "the trace went into the --dir folder"
echo "ok: --trace FILE: time-stamped lines, written while korvan runs, where korvan was started"

# ---- port errors, each on the terminal once the screen is restored ----
in_terminal busy -- --yes -C "$work/station"
ended_with busy 15 1
expect busy 1 "korvan: Error opening port, status = -3: COM1 -> /dev/pts/" "a second korvan on the port"
expect busy 1 "busy: held by korvan (PID $(korvan_in one))" "busy port named with its holder"
tmux -L "$sock" send-keys -t one F7
ended_with one 10 0
test -e station/korvan.flt || fail "the fault log was not saved in the --dir folder"
grep -qE "${stamp}port COM1 closed" bus.log || fail "the trace has no port close"
echo "ok: F7 after --yes -C DIR ends with status 0 and the fault log in DIR"

port_case() {  # port_case NAME STATUS TEXT [COMMAND PREFIX...]: COM1 prepared in NAME/
  local name=$1 status=$2 text=$3; shift 3
  in_terminal "$name" "$@" -- --yes -C "$work/$name"
  ended_with "$name" 15 1
  expect "$name" 1 "korvan: Error opening port, status = $status: COM1 -> $text" "$name port reported"
}
mkdir dangling regular denied
cp korvan.ini dangling/; cp korvan.ini regular/; cp korvan.ini denied/
ln -s /dev/ttyUSB97 dangling/COM1
port_case dangling -2 "/dev/ttyUSB97: No such file or directory"
: > regular/COM1
port_case regular -4 "$work/regular/COM1: not a serial line"
: > denied/line
ln -s "$work/denied/line" denied/COM1
if [ "$(id -u)" = 0 ]; then
  chgrp dialout denied/line; chmod 660 denied/line
  port_case denied -4 "$work/denied/line: Permission denied: add the user to the dialout group" \
    setpriv --reuid=65534 --regid=65534 --clear-groups
else
  chmod 000 denied/line
  port_case denied -4 "$work/denied/line: Permission denied"
fi
echo "all command line cases passed"
