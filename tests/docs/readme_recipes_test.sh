#!/usr/bin/env bash
# The README's recipes marked "<!-- recipe: NAME -->", pasted as they are
# into an interactive bash in tmux (HOME a scratch folder, the built programs
# first on PATH): the training pair in two terminals and the ser2net chain.
# Each must reach a filled status screen, and no program may be stopped by
# the shell for reading the terminal in the background.
#   readme_recipes_test.sh BUILD_DIR
set -euo pipefail
for tool in ser2net socat; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch recipes 1 "$1"
rm -f korvan.ini
fail() { echo "FAILED: $*"; screen "$pane"; exit 1; }
# The chain's own logs, when the chain fails.
show_chain_logs() { tail -n 5 train-net/*.log 2>/dev/null || true; }

# recipe NAME: the lines of the sh block after the marker.
recipe() {
  awk -v name="<!-- recipe: $1 -->" '
    $0 == name { marked = 1; next }
    marked && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$readme"
}
# paste PANE NAME: the recipe as a terminal pastes it, then Enter.
paste_recipe() {
  recipe "$2" > "$2.txt"
  [ -s "$2.txt" ] || { echo "FAILED: no recipe $2 in the README"; exit 1; }
  # The recipes' fixed TCP port, made free here.
  sed -i "s/4001/$port/g" "$2.txt"
  tmux -L "$sock" load-buffer -b "$2" "$2.txt"
  tmux -L "$sock" paste-buffer -p -d -b "$2" -t "$1"
  tmux -L "$sock" send-keys -t "$1" Enter
}
shell() {  # shell NAME: a new window with an interactive bash, at its prompt
  tmux -L "$sock" new-window -d -n "$1" \
    "env -i HOME='$work' PATH='$bin:/usr/bin:/bin:/usr/sbin:/sbin' TERM=xterm-256color bash --norc --noprofile -i"
  expect "$1" 10 "bash-" "$1: a shell"
}
# Answers the start-up question, each question of the set-up dialogue and
# its closing prompt with Enter, once it shows.
answer_setup() {
  local question
  for question in "Use last values" "(2) Single MVX-740" "address (1 to 255)" "Communication Port to be used" \
      "Baud Rate (19200" "parity (EVEN,ODD,NONE)" "Display (LCD) Enter 2" "Hit <ENTER> to continue"; do
    expect "$1" 15 "$question" "$2: asks \"$question\""
    tmux -L "$sock" send-keys -t "$1" Enter
  done
}
port=$(( 20000 + $$ % 20000 ))

tmux_session

# ---- training: the simulator in one terminal, korvan in another ----
shell sim; shell korvan
pane=sim
paste_recipe sim train-sim
expect sim 10 "type help for commands" "train-sim: the simulator serves COM1"
pane=korvan
paste_recipe korvan train-korvan
answer_setup korvan train-korvan
expect korvan 30 "UCF = 6250.0" "train-korvan: status screen filled"
tmux -L "$sock" send-keys -t sim "fault unit_b HPA on" Enter
expect korvan 40 "FLT" "a fault typed into the simulator shows"
tmux -L "$sock" send-keys -t korvan F7
tmux -L "$sock" send-keys -t sim quit Enter
expect sim 10 "korvan-sim ends" "the simulator ends on quit"

# ---- the ser2net chain in one terminal ----
shell net
pane=net
paste_recipe net ser2net
answer_setup net ser2net
wait_for 40 shows net "UCF = 6250.0" || { show_chain_logs; fail "ser2net: no status values through the chain"; }
echo "ok: ser2net: status screen filled through the chain"
tmux -L "$sock" send-keys -t net F7
# korvan gone (its screen with it) and the shell at its prompt again.
back_at_prompt() {
  screen net | grep -qF "korvan; kill" && [[ $(screen net | grep -v '^$' | tail -n 1) == bash-* ]]
}
wait_for 15 back_at_prompt || fail "korvan did not give the shell back after F7"
# After korvan: the clean-up of the same line, and the shell's prompt again.
# The killed jobs end in their own time: the shell waits until none runs
# (10 s at the most). The line as typed does not show the mark it prints.
tmux -L "$sock" send-keys -t net 'for _ in $(seq 100); do [ -z "$(jobs -r)" ] && break; sleep 0.1; done; jobs; echo end-of-"jobs"' Enter
expect net 15 "end-of-jobs" "the shell lists its jobs"
! screen net | grep -q "Running" || fail "the clean-up left background programs running"
! screen net | grep -q "Stopped" || fail "a background program was stopped by the shell"
grep -q '<- <1/ET_' train-net/sim.log || fail "no poll in the simulator's trace"
echo "ok: README recipes work pasted as written"
