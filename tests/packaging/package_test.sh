#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and runs the
# programs and manual pages from there.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cd "$build"
cpack -G DEB >/dev/null
deb=$(ls -1t korvan_*.deb | head -1)
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libsdl2-2.0-0 libncursesw6 libpng16-16; do
  [[ $depends == *"$lib"* ]] || { echo "package does not depend on $lib: $depends"; exit 1; }
done
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/korvan-sim" --help | grep -qi 'usage'
test -x "$root/usr/bin/korvan"
zcat -f "$root"/usr/share/man/man1/korvan.1* | grep -q 'korvan'
zcat -f "$root"/usr/share/man/man1/korvan-sim.1* | grep -q 'korvan-sim'
echo "package installs and runs"
