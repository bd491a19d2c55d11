#!/usr/bin/env bash
# korvan in a real window on a private X server, against korvan-sim:
# - the text cursor blinks at the selected field from the first frame and
#   after each move (Down, Tab, Home): two screenshots taken within one blink
#   period differ in exactly the underline of the selected cell;
# - killing the X server under it ends korvan within 5 s like F7 (fault log
#   saved, exit status 0), and the port can be locked again at once.
#   window_program_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch window 1 "$1"
for p in Xvfb xdotool xwd convert flock; do
  command -v "$p" >/dev/null || { echo "SKIP: $p is not installed"; exit 0; }
done

fail() { echo "FAILED: $*"; tail -5 sim.log; cat korvan.out 2>/dev/null; exit 1; }

# A server of exactly one page (640 x 480): the window shows it at scale 1,
# so a page pixel is a window pixel. -displayfd picks a free display.
Xvfb -displayfd 9 -screen 0 640x480x24 -nolisten tcp 9> xdisplay 2> /dev/null &
xvfb=$!
pids+=("$xvfb")
wait_for 10 grep -q . xdisplay || fail "Xvfb did not start"
export DISPLAY=":$(cat xdisplay)"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

start_sim COM1 --redundant --seed 1
"$bin/korvan" < /dev/null > korvan.out 2>&1 &
korvan=$!
pids+=("$korvan")
trap 'kill -KILL "$korvan" 2>/dev/null || true; end_scratch' EXIT  # never a test that hangs on it
find_window() { wid=$(xdotool search --onlyvisible --name '^KORVAN$' 2>/dev/null | head -1); [ -n "$wid" ]; }
wait_for 10 find_window || fail "no KORVAN window"
# Enter answers the start-up question once the window shows it: a key sent
# to a window the program does not draw yet may be lost (the question would
# then time out after 15 s, and the splash screen after 4.5 s).
drawn() { [ "$(xwd -silent -id "$wid" 2>/dev/null | convert xwd:- -format '%[fx:maxima>0]' info: 2>/dev/null)" = 1 ]; }
wait_for 10 drawn || fail "the window shows nothing"
xdotool key --window "$wid" Return
wait_for 30 grep -q ' <- ' sim.log || fail "korvan does not poll"
echo "ok: korvan in the window polls"
# The page goes to the window without OpenGL (on software rasterisers it
# costs a thread per core, tens of megabytes and more CPU than the drawing).
! grep -E 'libGL|_dri\.so|libgallium|libEGL' "/proc/$korvan/maps" || fail "korvan's window maps OpenGL (above)"
echo "ok: no OpenGL mapped"

# The window with the poll indicator row (24) blacked out: it changes as
# the poll moves from slot to slot.
shot() { xwd -silent -id "$wid" | convert xwd:- -fill black -draw "rectangle 0,368 639,383" "png:$1"; }
changed_box() { convert "$1" "$2" -compose difference -composite -threshold 0 -format '%@' info: 2>/dev/null; }

# cursor_blinks_at ROW COL WHAT: consecutive screenshots (each well within
# one blink period of the last) differ in exactly the underline of that cell.
cursor_blinks_at() {
  local want="8x2+$((($2 - 1) * 8))+$(($1 * 16 - 2))" box="" seen=""
  shot a.png
  for _ in $(seq 40); do
    shot b.png
    box=$(changed_box a.png b.png)
    [ "$box" = "$want" ] && { echo "ok: cursor blinks at row $1, column $2 ($3)"; return 0; }
    seen="$seen $box"
    mv b.png a.png
  done
  fail "$3: no blink of the cursor at row $1, column $2 ($want); changes seen:$seen"
}

cursor_blinks_at 7 10 "status screen, first field"
xdotool key --window "$wid" Down
cursor_blinks_at 8 10 "after Down"
xdotool key --window "$wid" Tab
cursor_blinks_at 7 35 "after Tab"
xdotool key --window "$wid" Home
cursor_blinks_at 7 10 "after Home"

# korvan ends within 5 s (its threads' stacks shown when it does not), with
# status 0 and the fault log saved; $1 says after what.
ends_cleanly() {
  if ! wait_for 5 sh -c "! kill -0 $korvan 2>/dev/null"; then
    command -v gdb >/dev/null && gdb -p "$korvan" -batch -ex "thread apply all bt" 2>/dev/null | grep '^#' | head -40
    kill -KILL "$korvan"
    fail "korvan still runs 5 s after $1"
  fi
  status=0
  wait "$korvan" || status=$?
  [ "$status" = 0 ] || fail "korvan ended with status $status after $1"
  test -e korvan.flt || fail "no fault log saved after $1"
}

# The display goes away under the running program.
rm -f korvan.flt
kill -KILL "$xvfb"
ends_cleanly "its X server was killed"
flock -n -E 99 COM1 true || fail "the port is still locked"
echo "ok: losing the X server ended korvan with the fault log saved, exit 0, port free"

# The signal that ends the program and the end of its X server at once (an
# X session ending): the server stops answering just as korvan ends and is
# gone while korvan gives the window back. It ends all the same.
Xvfb -displayfd 9 -screen 0 640x480x24 -nolisten tcp 9> xdisplay 2> /dev/null &
xvfb=$!
pids+=("$xvfb")
wait_for 10 grep -q . xdisplay || fail "the second Xvfb did not start"
export DISPLAY=":$(cat xdisplay)"
rm -f korvan.flt
"$bin/korvan" < /dev/null > korvan.out 2>&1 &
korvan=$!
pids+=("$korvan")
wait_for 10 find_window || fail "no KORVAN window on the second server"
wait_for 10 drawn || fail "the window on the second server shows nothing"
xdotool key --window "$wid" Return
polled=$(grep -c ' <- ' sim.log || true)
wait_for 30 sh -c "[ \$(grep -c ' <- ' sim.log) -gt $polled ]" || fail "korvan does not poll on the second server"
kill -STOP "$xvfb"
kill -TERM "$korvan"
sleep 1
kill -KILL "$xvfb"
ends_cleanly "SIGTERM with its X server ending"
echo "ok: SIGTERM as the X server ends: korvan ended, fault log saved, exit 0"
