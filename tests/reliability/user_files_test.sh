#!/usr/bin/env bash
# The operator's own korvan.flt, korvan.key and korvan.ini with the real
# program: a hand-written fault log (a fifth field, a long text, NULs, an
# empty line, LF line ends, a line of 100 MB, a last line without its end)
# is not written by a run that changes nothing, and loses only the record
# deleted with F8; the three files as symbolic links are written through
# them and the links stay; a FIFO or a link to /dev/zero under a name is
# reported, does not hold or spin the program, and is left alone.
#   user_files_test.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../support/real_programs.sh"
begin_scratch user_files 1 "$1"

fail() { echo "FAILED: $*"; screen "${win:-}"; exit 1; }

tmux_session
start_sim COM1 --redundant --seed 1

# start_korvan WINDOW: started, the stored settings taken, the status screen filled.
start_korvan() {
  win=$1
  korvan_window "$1"
  expect "$1" 15 "Use last values" "$1: start-up question"
  tmux -L "$sock" send-keys -t "$1" Enter
  expect "$1" 30 "UCF = 6250.0" "$1: status screen filled"
}
# ends WINDOW STATUS: korvan ended with that exit status.
ends() {
  wait_for 20 test -s "$1.status" || fail "$1: korvan did not end"
  grep -q "exit status $2" "$1.status" || fail "$1: $(cat "$1.status")"
}
keys() { tmux -L "$sock" send-keys -t "$win" "$@"; sleep 0.3; }

# ---- a hand-written fault log ----
{
  printf '03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\n'
  printf '03/14/94\t10:22:06\tRSU\tDLS:  Downlink Switch Ambiguity\tticket 4711\r\n'
  printf '03/14/94\t10:22:07\tRSU\t'; head -c 100000000 /dev/zero | tr '\0' 'y'; printf '\r\n'
  printf '\r\n'
  printf 'a\0b\tc\r\n'
  printf '03/14/94\t10:22:08\tUnit B\tnote\n'
} > first.part
printf '03/14/94\t10:22:09\tUnit B\t%0300d\r\n' 0 > deleted.part
printf '03/14/94\t10:23:00\tRSU\tcalled the site' > last.part
cat first.part deleted.part last.part > korvan.flt
cp korvan.flt hand.flt
inode=$(stat -c %i korvan.flt)
mtime=$(stat -c %Y.%y korvan.flt)

start_korvan same
keys F7
ends same 0
cmp -s korvan.flt hand.flt || fail "a run with nothing new changed the hand-written korvan.flt"
[ "$(stat -c %i korvan.flt).$(stat -c %Y.%y korvan.flt)" = "$inode.$mtime" ] || fail "korvan.flt written again"
echo "ok: nothing new: the hand-written korvan.flt (100 MB) is not written"

# F5 selects the newest record; Down the one before; F8 deletes it.
start_korvan delete
keys F5
expect delete 5 "Total number of stored faults = 8" "delete: fault log screen"
keys Down
keys F8
expect delete 5 "Total number of stored faults = 7" "delete: one record deleted"
keys F7
ends delete 0
cat first.part last.part | cmp -s - korvan.flt || fail "the rewrite changed more than the deleted line"
echo "ok: F8 then F7: only the deleted record's line is gone, every other byte kept"
rm -f korvan.flt korvan.key hand.flt ./*.part

# ---- the three files as symbolic links ----
mkdir -p store/real
printf '03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\nkept\r\nlast\r\n' > store/real/log
printf '<Alt>0 -\t"AB"\r\n' > store/real/keys
ln -s real/log store/log
ln -s store/log korvan.flt
ln -s store/real/keys korvan.key
mv korvan.ini settings.ini
ln -s store/real/settings korvan.ini   # no file behind it yet: the dialogue writes it
win=links
korvan_window links
expect links 15 "Use last values" "links: start-up question"
keys Enter
expect links 5 "Monitor a (1) Redundant System" "links: set-up dialogue"
for question in "Enter RSU-743 address" "Enter Communication Port" "Enter communication port Baud" \
                "Enter communication port parity" "Display (LCD) Enter 2" "Hit <ENTER> to continue"; do
  keys Enter
  expect links 5 "$question" "links: $question"
done
keys Enter
expect links 30 "UCF = 6250.0" "links: status screen filled"
keys F4
keys M-k
expect links 5 "KEY DEFINITION / MACROS SCREEN" "links: key screen"
keys M-s
expect links 5 "Changes Saved" "links: key definitions saved"
keys M-x
keys F5
expect links 5 "Total number of stored faults = 3" "links: fault log screen"
keys Down
keys F8
expect links 5 "Total number of stored faults = 2" "links: one record deleted"
keys F7
ends links 0
for f in korvan.flt korvan.key korvan.ini store/log; do
  [ -L "$f" ] || fail "$f is no longer a link"
done
[ "$(cat store/real/log)" = "$(printf '03/14/94\t10:22:05\tUnit A\tHPA:  High Power Amplifier fault\r\nlast\r')" ] ||
  fail "korvan.flt's target: $(od -c store/real/log | head)"
grep -q '<Alt>0 -	"AB"' store/real/keys && grep -q '<Alt>9 -	""' store/real/keys || fail "korvan.key's target: $(cat store/real/keys)"
cmp -s store/real/settings settings.ini || fail "korvan.ini's target: $(cat store/real/settings)"
ls store/real | grep -q tmp && fail "a temporary file was left: $(ls store/real)"
echo "ok: korvan.flt, korvan.key and korvan.ini written through their links, the links kept"
rm -rf store korvan.flt korvan.key korvan.ini
mv settings.ini korvan.ini

# ---- a FIFO and a device under the names ----
mkfifo korvan.flt
ln -s /dev/zero korvan.key
start_korvan odd
expect odd 5 "KORVAN.FLT CANNOT BE READ: not a regular file" "odd: the FIFO reported"
pid=$(korvan_pid odd.status)
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
c0=$(cpu); sleep 2; c1=$(cpu)
[ $((c1 - c0)) -lt 50 ] || fail "korvan used $((c1 - c0)) ticks of CPU in 2 s"
echo "ok: odd: no spinning over a link to /dev/zero ($((c1 - c0)) ticks in 2 s)"
keys F7
ends odd 0
[ -p korvan.flt ] || fail "the FIFO was replaced"
[ "$(readlink korvan.key)" = /dev/zero ] || fail "the link to /dev/zero was replaced"
echo "ok: odd: F7 ends korvan, the FIFO and the link left alone"
rm -f korvan.flt korvan.key

mv korvan.ini settings.ini
mkfifo korvan.ini
win=fifo_ini
korvan_window fifo_ini
expect fifo_ini 15 "Use last values" "fifo_ini: start-up question"
keys Enter
expect fifo_ini 5 "korvan.ini, cannot be read: not a regular file" "fifo_ini: the FIFO reported"
pid=$(korvan_pid fifo_ini.status)
kill -TERM "$pid"
wait_for 20 test -s fifo_ini.status || fail "fifo_ini: SIGTERM did not end korvan"
[ -p korvan.ini ] || fail "the korvan.ini FIFO was replaced"
echo "ok: fifo_ini: a FIFO as korvan.ini does not hold the start, SIGTERM ends korvan, the FIFO stays"
