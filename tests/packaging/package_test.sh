#!/usr/bin/env bash
# Builds the Debian packages as scripts/package does and checks them as a
# Debian archive would: lintian finds no error, each library is depended on
# once, the programs are stripped with their symbols in korvan-dbgsym, the
# package holds exactly what `cmake --install` installs, manual pages name
# the prefix installed to, and the README installs the file that is built.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }
cd "$build"
rm -f korvan_*.deb korvan-dbgsym_*.ddeb
cpack -G DEB > "$scratch/cpack.txt" 2>&1 || { cat "$scratch/cpack.txt"; fail "cpack"; }
deb=$(ls -1 korvan_*.deb)
ddeb=$(ls -1 korvan-dbgsym_*.ddeb)

# ---- lintian: no error, no warning; only the informational tags the README
# names (and explains) ----
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 --display-info "$deb" "$ddeb" > "$scratch/lintian.txt" 2>&1 || true
  ! grep -E '^[EW]: ' "$scratch/lintian.txt" || fail "lintian errors or warnings (above)"
  readme_tags=$(sed -n '/^lintian reports no error/,/^$/p' "$source_dir/README.md")
  for tag in $(sed -nE 's/^I: [^:]+: ([a-z0-9.+-]+).*/\1/p' "$scratch/lintian.txt" | sort -u); do
    [[ $readme_tags == *"\`$tag"* ]] || fail "lintian note $tag is not explained in the README: $(grep ": $tag" "$scratch/lintian.txt")"
  done
  echo "ok: lintian finds no error and no warning; its notes are the README's"
else
  echo "SKIP: lintian is not installed"
fi

# ---- control fields ----
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libsdl2-2.0-0 libncursesw6 libpng16-16; do
  [[ $depends == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
done
twice=$(tr ',' '\n' <<< "$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names $twice more than once: $depends"
[ -n "$(dpkg-deb --field "$deb" Description | sed 1d)" ] || fail "no extended description"
echo "ok: each library depended on once; extended description"

# ---- exactly what cmake --install installs ----
dpkg-deb -x "$deb" "$scratch/root"
DESTDIR="$scratch/installed" cmake --install . --prefix /usr >/dev/null
(cd "$scratch/root" && find . ! -type d | sort) > "$scratch/package.list"
(cd "$scratch/installed" && find . ! -type d | sort) > "$scratch/install.list"
diff -u "$scratch/install.list" "$scratch/package.list" || fail "the package differs from cmake --install (above)"
echo "ok: the package holds what cmake --install installs"

# ---- stripped programs, their symbols in the dbgsym package ----
dpkg-deb -x "$ddeb" "$scratch/dbg"
for program in korvan korvan-sim; do
  file -L "$scratch/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
  id=$(readelf -n "$scratch/root/usr/bin/$program" | awk '/Build ID/ {print $3}')
  test -s "$scratch/dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" || fail "no debug symbols for $program"
done
echo "ok: programs stripped, debug symbols in $ddeb"

# ---- documentation, manual pages and their paths ----
doc=$scratch/root/usr/share/doc/korvan
grep -q '^License: Expat' "$doc/copyright" || fail "copyright names no license"
zcat "$doc/changelog.gz" | head -1 | grep -q "^korvan ($(dpkg-deb --field "$deb" Version))" || fail "changelog version"
zcat "$doc/README.md.gz" | grep -q '^# KORVAN' || fail "no README"
grep -q 'SYMLINK+="korvan-bus"' "$doc/examples/70-korvan.rules" || fail "no udev rule"
[ "$(head -1 "$doc/examples/korvan.ini")" = $'redundant_flag = 1\r' ] || fail "example korvan.ini (CR LF lines)"
sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$doc/examples/korvan@.service" |
  grep -qx 'ExecStart=/usr/bin/tmux -L korvan new-session -d -s korvan .*/usr/bin/korvan --yes .*' \
  || fail "the systemd unit does not start /usr/bin/korvan --yes in its own tmux"
if command -v systemd-analyze >/dev/null && command -v tmux >/dev/null; then
  cp "$doc/examples/korvan@.service" "$scratch/"
  (cd "$scratch" && systemd-analyze verify --man=no ./korvan@operator.service) || fail "systemd finds fault with the unit"
fi
zcat "$scratch/root/usr/share/man/man1/korvan-sim.1.gz" | grep -q '^\.I /usr/share/korvan/scenarios' \
  || fail "korvan-sim(1) does not name /usr/share/korvan/scenarios"
DESTDIR="$scratch/elsewhere" cmake --install . --prefix /opt/korvan >/dev/null
zcat "$scratch/elsewhere/opt/korvan/share/man/man1/korvan-sim.1.gz" | grep -q '/opt/korvan/share/korvan/scenarios' \
  || fail "manual page paths do not follow the prefix"
for page in korvan korvan-sim; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$scratch/root/usr/share/man/man1/$page.1.gz" 2>"$scratch/man.err" >/dev/null
  [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "$page(1) has markup warnings"; }
done
echo "ok: copyright, changelog, README, examples; manual pages follow the prefix"

# ---- the programs run from the package; the README names the built file ----
"$scratch/root/usr/bin/korvan-sim" --help | grep -qi 'usage'
# The SNMP subagent module where korvan looks for it, and its MIB for the NMS.
test -f "$scratch/root/usr/lib/korvan/modules/korvan-snmp.so" || fail "no SNMP module in /usr/lib/korvan/modules"
test -f "$scratch/root/usr/share/snmp/mibs/KORVAN-MIB.txt" || fail "no KORVAN-MIB in /usr/share/snmp/mibs"
# The stripped korvan still loads it (it gets as far as the screen, which
# this test has none of).
loaded=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/korvan" --agentx "unix:$scratch/none" \
  < /dev/null 2>&1 || true)
grep -q 'failed setvideomode' <<< "$loaded" || fail "the packaged korvan does not load its SNMP module: $loaded"
"$scratch/root/usr/bin/korvan" --version | grep -q "^korvan $(dpkg-deb --field "$deb" Version)"
grep -qF "sudo apt install ./build/$deb" "$source_dir/README.md" || fail "the README does not install $deb"
echo "package installs and runs"
