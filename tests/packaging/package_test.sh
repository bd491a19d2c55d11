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
dpkg-deb --info "$deb" | grep -q 'Depends:.*libsdl2' || { echo "package declares no SDL2 dependency"; exit 1; }
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/korvan-sim" --help | grep -qi 'usage'
test -x "$root/usr/bin/korvan"
zcat -f "$root"/usr/share/man/man1/korvan.1* | grep -q 'korvan'
zcat -f "$root"/usr/share/man/man1/korvan-sim.1* | grep -q 'korvan-sim'
echo "package installs and runs"
