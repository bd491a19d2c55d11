#!/usr/bin/env bash
# Mends the korvan-dbgsym .ddeb that CPack makes: its md5sums name the files
# by their absolute staging path (dpkg and lintian want them relative to the
# root), the .debug files come out executable, and it carries no
# documentation folder; as in Debian's own dbgsym packages, the folder becomes
# a link to korvan's (the package depends on that exact korvan).
#   repair_dbgsym.sh DDEB
set -euo pipefail
ddeb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -R "$ddeb" "$root/p"
sed -i -E 's#^([0-9a-f]+  )/.*-dbgsym/#\1#' "$root/p/DEBIAN/md5sums"
find "$root/p/usr/lib/debug" -type f -exec chmod 0644 {} +
mkdir -p "$root/p/usr/share/doc"
ln -sfn korvan "$root/p/usr/share/doc/korvan-dbgsym"
dpkg-deb --root-owner-group -b "$root/p" "$ddeb" >/dev/null
