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

# Every program is ended and waited for before the folder goes: a korvan
# that is still saving its fault log would otherwise write into a folder
# being removed. A test may define scratch_teardown (unmounting, say), run
# once its programs have ended. The test's own exit status is kept: nothing
# here fails, and nothing calls exit.
end_scratch() {
  set +e
  local f p
  exec 7>&- 2>/dev/null
  for f in "$work"/*.pid; do
    [ -s "$f" ] && end_process "$(cat "$f")"
  done
  # Whatever else runs in the test's tmux windows, however it was started.
  for p in $(tmux -L "$sock" list-panes -a -F '#{pane_pid}' 2>/dev/null); do
    for f in $(descendants "$p"); do end_process "$f"; done
  done
  tmux -L "$sock" kill-server 2>/dev/null
  for p in "${pids[@]}"; do end_process "$p"; done
  wait 2>/dev/null
  declare -F scratch_teardown >/dev/null && scratch_teardown
  # A pane shell hung up by kill-server may still write its status line.
  wait_for 10 rm -rf "$work" 2>/dev/null || echo "warning: could not remove $work"
}

# descendants PID: its children, theirs and so on, parents first (read from
# /proc with bash alone).
descendants() {
  local stat line pid ppid i=0
  local -A parent=()
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null < "$stat" || continue
    pid=${line%% *}
    line=${line##*) }   # after the command name: state, parent, ...
    ppid=${line#* }
    parent[$pid]=${ppid%% *}
  done
  local -a found=("$1")
  while [ "$i" -lt "${#found[@]}" ]; do
    for pid in "${!parent[@]}"; do
      [ "${parent[$pid]}" = "${found[$i]}" ] && found+=("$pid")
    done
    i=$((i + 1))
  done
  [ "${#found[@]}" -gt 1 ] && printf '%s\n' "${found[@]:1}"
  return 0
}

alive() { [ -e "/proc/$1" ] && ! grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
gone() { ! alive "$1"; }

# end_process PID: SIGTERM, then SIGKILL if it has not ended within 20 s.
end_process() {
  alive "$1" || return 0
  kill -TERM "$1" 2>/dev/null
  wait_for 20 gone "$1" && return 0
  echo "warning: process $1 ignored SIGTERM"
  kill -KILL "$1" 2>/dev/null
  wait_for 10 gone "$1"
}

wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local limit=$1 end
  shift
  end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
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
# cursor_at TARGET ROW COL: the text cursor stands there (1-based, as the
# program counts).
cursor_at() {
  [ "$(tmux -L "$sock" display-message -p ${1:+-t "$1"} '#{cursor_y},#{cursor_x}' 2>/dev/null)" = "$(($2 - 1)),$(($3 - 1))" ]
}
# expect TARGET SECONDS TEXT WHAT: fails the test unless TEXT shows in time.
expect() {
  wait_for "$2" shows "$1" "$3" || {
    echo "FAILED: $4 (no \"$3\" within $2 s)"; screen "$1"; tail -15 sim.log; exit 1
  }
  echo "ok: $4"
}

# tmux_session [--size WIDTHxHEIGHT] [--dir DIR] [COMMAND]: the test's tmux
# server with its session "main" (80 x 30 unless told, TERM=xterm-256color,
# started in DIR if given), whose window runs COMMAND (a sleep unless told);
# new windows run what they are given, whatever a tmux.conf sets.
tmux_session() {
  local size=80x30 dir=()
  while :; do
    case ${1:-} in
      --size) size=$2; shift 2 ;;
      --dir) dir=(-c "$2"); shift 2 ;;
      *) break ;;
    esac
  done
  tmux -L "$sock" new-session -d -s main -x "${size%x*}" -y "${size#*x}" -e TERM=xterm-256color "${dir[@]}" "${1:-sleep 600}"
  tmux -L "$sock" set-option -g default-command "" >/dev/null
}

# korvan_command [--in DIR] [--env WORDS]... STATUS_FILE [WORD...]: korvan on
# the terminal backend (no DISPLAY, no WAYLAND_DISPLAY) given the WORDs (its
# options, and redirections, as shell words), started in DIR if given; WORDS
# go before it on env's command line (VAR=VALUE, -u VAR, or a program that
# runs it). Its process id is written to STATUS_FILE.pid, its exit status to
# STATUS_FILE, and the pane kept a while for the screen to be read.
korvan_command() {
  local from="" env=""
  while :; do
    case ${1:-} in
      --in) from="cd '$2' && "; shift 2 ;;
      --env) env+=" $2"; shift 2 ;;
      *) break ;;
    esac
  done
  local status=$1; shift
  printf '%s' "${from}sh -c 'echo \$\$ > \"$work/$status.pid\"; exec env -u DISPLAY -u WAYLAND_DISPLAY$env \"\$0\" \"\$@\"'" \
    " '$bin/korvan' $*; echo \"exit status \$?\" > '$work/$status'; sleep 120"
}
# korvan_window [--in DIR] [--env WORDS]... NAME [WORD...]: korvan_command in
# a new tmux window NAME, its exit status to NAME.status.
korvan_window() {
  local options=()
  while [ "${1:-}" = --in ] || [ "${1:-}" = --env ]; do options+=("$1" "$2"); shift 2; done
  local name=$1; shift
  tmux -L "$sock" new-window -d -n "$name" "$(korvan_command "${options[@]}" "$name.status" "$@")"
}
# ended_with NAME SECONDS STATUS: the korvan of window NAME ended within
# SECONDS with exit status STATUS; else the test fails, showing the window,
# through its own fail where it has one.
ended_with() {
  local why
  if ! wait_for "$2" test -s "$work/$1.status"; then
    why="$1 did not end within $2 s"
  elif ! grep -qx "exit status $3" "$work/$1.status"; then
    why="$1: $(cat "$work/$1.status"), not $3"
  else
    return 0
  fi
  screen "$1" || true
  declare -F fail >/dev/null && fail "$why"
  echo "FAILED: $why"; exit 1
}
# korvan_pid STATUS_FILE: the process id of that korvan, once it has started.
korvan_pid() {
  wait_for 10 test -s "$work/$1.pid" || { echo "FAILED: korvan did not start" >&2; exit 1; }
  cat "$work/$1.pid"
}
