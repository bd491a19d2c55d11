# Shared by the tests that drive the real korvan and korvan-sim (source it):
# a scratch folder with a korvan.ini, a private tmux server, a simulator with
# its console on descriptor 7, bounded waits on the screen, and cleanup.
#   source real_programs.sh; begin_scratch NAME REDUNDANT(1|0) BUILD_DIR

# begin_scratch NAME REDUNDANT BUILD_DIR: sets bin, work, sock; cd to work.
begin_scratch() {
  bin=$(cd "$3" && pwd)
  command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 0; }
  work=$(mktemp -d)
  sock="korvan-$1-$$"
  pids=()
  trap end_scratch EXIT
  cd "$work"
  printf 'redundant_flag = %s\r\nuser_addr = 1\r\ncom_port = 0\r\nuser_br = 0\r\nuser_ps = 0\r\ndisplay_type = 0\r\n' "$2" > korvan.ini
}

end_scratch() {
  exec 7>&- 2>/dev/null || true
  tmux -L "$sock" kill-server 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$1; shift
  for _ in $(seq $((limit * 10))); do "$@" && return 0; sleep 0.1; done
  return 1
}

# start_sim LINK OPTIONS...: korvan-sim linked as LINK, its console on fd 7
# (`control ...` writes to it), its trace appended to sim.log.
start_sim() {
  local link=$1; shift
  rm -f ctl; mkfifo ctl
  "$bin/korvan-sim" --link "$link" --stay "$@" < ctl >> sim.log 2>&1 &
  sim=$!
  pids+=("$sim")
  exec 7> ctl
  wait_for 10 test -e "$link" || { echo "korvan-sim made no $link link"; exit 1; }
}
control() { echo "$*" >&7; }

# The screen of a tmux window (TARGET may be empty for the only one).
screen() { tmux -L "$sock" capture-pane -p ${1:+-t "$1"} 2>/dev/null; }
shows() { screen "$1" | grep -qF "$2"; }
# expect TARGET SECONDS TEXT WHAT: fails the test unless TEXT shows in time.
expect() {
  wait_for "$2" shows "$1" "$3" || {
    echo "FAILED: $4 (no \"$3\" within $2 s)"; screen "$1"; tail -15 sim.log; exit 1
  }
  echo "ok: $4"
}

# korvan_command STATUS_FILE: korvan on the terminal backend, its exit status
# written to STATUS_FILE, the pane kept a while for the screen to be read.
korvan_command() {
  echo "env -u DISPLAY -u WAYLAND_DISPLAY '$bin/korvan'; echo \"exit status \$?\" > '$work/$1'; sleep 120"
}
