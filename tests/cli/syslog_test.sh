#!/usr/bin/env bash
# korvan --syslog against a real rsyslogd of the test's own, with its own
# configuration and socket. syslog(3) always writes to /dev/log, so the test
# runs in a private mount namespace (unshare -m as root, unshare -rm with a
# user namespace otherwise) in which /dev is a fresh tmpfs holding links to
# the machine's devices and a /dev/log link to the test daemon's socket: the
# program runs unchanged and the machine's /dev and log are never touched.
# Checks: nothing is logged without --syslog; with it the start, each
# device's communication coming back and being lost, a new fault record
# (warning level) and the stop, with facility and identity.
#   syslog_test.sh BUILD_DIR
set -euo pipefail
if [ -z "${KORVAN_HOST_DEV:-}" ]; then
  command -v rsyslogd >/dev/null || { echo "SKIP: rsyslogd is not installed"; exit 0; }
  ns=(unshare --mount --propagation private)
  [ "$(id -u)" = 0 ] || ns+=(--user --map-root-user)
  "${ns[@]}" true 2>/dev/null || { echo "SKIP: no private mount namespace here (${ns[*]})"; exit 0; }
  # Where the namespace binds the machine's /dev: empty out here, and kept
  # out of the scratch folder so that removing that can never reach a device.
  KORVAN_HOST_DEV=$(mktemp -d /tmp/korvan-hostdev.XXXXXX)
  export KORVAN_HOST_DEV
  status=0
  "${ns[@]}" "$0" "$@" || status=$?
  rmdir "$KORVAN_HOST_DEV"
  exit $status
fi

source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch syslog 1 "$1"
export TMUX_TMPDIR=$work  # a user namespace does not own the usual /tmp/tmux-UID

# /dev of this namespace: links in a tmpfs to the machine's devices.
hostdev=$KORVAN_HOST_DEV
mount --rbind /dev "$hostdev"
mount -t tmpfs -o mode=755 korvan-dev /dev
for entry in "$hostdev"/* "$hostdev"/.[!.]*; do [ -e "$entry" ] || [ -L "$entry" ] && ln -s "$entry" /dev/; done
ln -s "$work/log" /dev/log
leave() {
  if [ -n "${rsyslog:-}" ]; then kill "$rsyslog" 2>/dev/null || true; fi
  end_scratch
}
trap leave EXIT

mkdir rsyslog
cat > rsyslog.conf <<CONF
global(workDirectory="$work/rsyslog")
module(load="imuxsock" SysSock.Use="off")
input(type="imuxsock" Socket="$work/log" RateLimit.Interval="0")
template(name="line" type="string" string="%syslogfacility-text%.%syslogseverity-text% %syslogtag%%msg:::sp-if-no-1st-sp%%msg:::drop-last-lf%\n")
*.* action(type="omfile" file="$work/messages" template="line")
CONF
: > messages
rsyslogd -n -f rsyslog.conf -i "$work/rsyslogd.pid" > rsyslogd.out 2>&1 &
rsyslog=$!
wait_for 10 test -S log || { cat rsyslogd.out; echo "FAILED: rsyslogd made no socket"; exit 1; }
logger --socket "$work/log" --socket-errors=on -t probe "test daemon ready"
wait_for 10 grep -q "probe: test daemon ready" messages || { echo "FAILED: the test daemon logs nothing"; exit 1; }

# Whole lines: FACILITY.SEVERITY korvan[PID]: TEXT
logged() { grep -qE -- "$1" messages; }
expect_logged() {  # expect_logged SECONDS LINE_PATTERN WHAT
  wait_for "$1" logged "$2" || { echo "FAILED: $3 (no \"$2\" in the log within $1 s)"; cat messages; exit 1; }
  echo "ok: $3"
}

tmux_session
start_sim COM1 --redundant --seed 1
run_korvan() {  # run_korvan NAME OPTIONS...: korvan on the terminal, its status in NAME.status
  korvan_window "$@"
}
stop_korvan() {  # stop_korvan NAME
  tmux -L "$sock" send-keys -t "$1" F7
  wait_for 10 test -s "$1.status" && grep -q "exit status 0" "$1.status" || { echo "FAILED: $1 did not end with F7"; exit 1; }
}

run_korvan quiet --yes
expect quiet 20 "UNIT B: MVX-740 SW_2.10" "korvan without --syslog polls"
stop_korvan quiet
! logged korvan || { echo "FAILED: korvan logged without --syslog"; cat messages; exit 1; }
echo "ok: nothing in the system log without --syslog"

run_korvan loud --yes --syslog=local3
line() { echo "^local3\.$1 korvan\[[0-9]+\]: $2\$"; }
expect_logged 20 "$(line notice "KORVAN [0-9.]+ started: redundant system, RSU at address 1 on COM1")" "start"
for device in RSU "Unit A" "Unit B"; do
  expect_logged 30 "$(line notice "$device: communication back")" "$device answering"
done
control fault unit_a HPA on
expect_logged 40 "$(line warning "Unit A HPA: High Power Amplifier fault")" "a fault record: equipment and text"
control silence unit_b
expect_logged 40 "$(line notice "Unit B: communication lost")" "Unit B silent"
stop_korvan loud
expect_logged 5 "$(line notice "KORVAN stopping")" "stop"
[ "$(grep -c 'Unit A HPA' messages)" = 1 ] || { echo "FAILED: one fault record, logged more than once"; cat messages; exit 1; }
echo "syslog cases passed"
exit 0
