#!/usr/bin/env bash
# cohencell-assign: the README example gives the table it shows and a .TRV
# that cohencell refines to the shipped quartz cell; the program and its man
# page install.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=build/bin/cohencell-assign
test -x "$tool" || { echo "assign stage: $tool was not built (are CLI11, nlohmann-json, gemmi and PEGTL installed?)" >&2; exit 1; }
work=$(mktemp -d)
prefix=$(mktemp -d)
trap 'rm -rf "$work" "$prefix"' EXIT

"$tool" examples/quartz-peaks.csv --wavelength 1.540598 --system 4 --cell 4.94 4.94 5.38 90 90 120 \
  -o "$work/QZPEAKS.TRV" > "$work/table.txt"
awk '/^<!-- example: quartz assignment -->$/{grab=1; next} grab && /^```text$/{inside=1; next} inside && /^```$/{exit} inside' \
  README.md | diff - "$work/table.txt"
(cd "$work" && printf 'QZPEAKS\nQZPEAKS\n2\n' | "$OLDPWD/build/bin/cohencell" > /dev/null)
# The refined cell of the shipped quartz example.
grep -q ' a     =  4.91339 A,    b    =  4.91339 A,    c     =     5.40556 A,' "$work/QZPEAKS.OUT"
"$tool" --version | grep -q '^cohencell-assign '

cmake --install build --prefix "$prefix" > /dev/null
test -x "$prefix/bin/cohencell-assign"
test -f "$prefix/share/man/man1/cohencell-assign.1"
sh docs/lint-man.sh "$prefix/share/man/man1/cohencell-assign.1"
echo "assign stage: README example reproduced, its .TRV refines to the quartz cell, install complete"
