#!/usr/bin/env bash
# As an operator would: the single terminal is moved to another rate from
# the simulator's console, korvan shows "No Communication ", Acquire Comm
# on the comm/util screen finds it, and polling resumes at the new rate.
#   acquire_comm_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch acquire 0 "$1"

start_sim COM1 --single
tmux_session "$(korvan_command status)"
expect "" 10 "Use last values" "start-up question"
tmux -L "$sock" send-keys Enter
expect "" 45 "UNIT A: MVX-740 SW_2.10" "terminal identified"
control rate unit_a 2400
expect "" 30 "UNIT A: No Communication" "terminal on another rate reported"
tmux -L "$sock" send-keys F3
expect "" 10 "COMM/UTIL SCREEN" "comm/util screen"
tmux -L "$sock" send-keys Down Down Down
wait_for 15 cursor_at "" 10 46 || { echo "FAILED: Acquire Comm not selected"; screen; exit 1; }
tmux -L "$sock" send-keys Space
expect "" 15 "Acquire Comm? = YES" "Acquire Comm stepped to YES"
tmux -L "$sock" send-keys Enter
expect "" 180 "Baud Rate = 2400" "Acquire Comm found the terminal at 2400 baud"
expect "" 15 "Acquire Comm? = NO" "Acquire Comm back at NO"
expect "" 45 "UNIT A: MVX-740 SW_2.10" "polling resumed at the new rate"
