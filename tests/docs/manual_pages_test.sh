#!/usr/bin/env bash
# The manual pages as a reader of the build folder meets them (man -l
# build/man/PAGE): no template words left, no markup warnings, each option
# described once, the options of each program's --help all there, and every
# label of the screens explained in korvan(1) and in the README.
#   manual_pages_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAILED: $*"; exit 1; }
command -v man >/dev/null || { echo "SKIP: man is not installed"; exit 0; }

for page in korvan korvan-sim; do
  file=$build/man/$page.1
  test -s "$file" || fail "no $file"
  ! grep -n '@[A-Z_]*@' "$file" || fail "$page.1 keeps template words (above)"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>"$build/man/$page.err")
  [ ! -s "$build/man/$page.err" ] || { cat "$build/man/$page.err"; fail "$page(1) has markup warnings"; }
  # Each long option of the OPTIONS section is described once.
  twice=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$file" | grep -oE '^\.B[IR]? .*' |
    grep -oE '\\-\\-[a-z]+(\\-[a-z]+)*' | sort | uniq -d)
  [ -z "$twice" ] || fail "$page(1) describes $twice more than once"
  # Every option of --help is in the page.
  for option in $("$build/$page" --help | grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
    [[ $text == *"$option"* ]] || fail "$page(1) does not describe $option"
  done
done
echo "ok: korvan(1) and korvan-sim(1) read from $build/man, each option once"

# Every label of the screens' field tables, explained in korvan(1) and in
# the README's table of labels.
labels=$(grep -oE '\{"[^"=]*= "' "$source_dir/base/field_tables.cpp" | sed -E 's/^\{" *//; s/ *= "$//' | sort -u)
[ "$(wc -l <<< "$labels")" -gt 40 ] || fail "found only these labels in the field tables: $labels"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$build/man/korvan.1" | sed -n '/^LABELS/,/^FILES/p')
table=$(sed -n '/^### The labels/,/^## /p' "$source_dir/README.md" | grep '^| ')
while read -r label; do
  grep -qE "^ +([^ ].*, )?$(sed 's/[?/]/\\&/g' <<< "$label")(,|\$| )" <<< "$page" || fail "korvan(1) does not explain $label"
  grep -qE "^\| ([^|]*, )?$(sed 's/[?/]/\\&/g' <<< "$label")(,| \|)" <<< "$table" || fail "the README does not explain $label"
done <<< "$labels"
echo "ok: the $(wc -l <<< "$labels") labels of the screens are explained in korvan(1) and the README"
