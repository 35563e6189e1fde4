#!/usr/bin/env bash
# cohencell-assign: the example of docs/assign.md gives the table it shows and a .TRV
# that cohencell refines to the shipped quartz cell; the program and its man
# page install.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=build/bin/cohencell-assign
test -x "$tool" || { echo "assign stage: $tool was not built (are CLI11, nlohmann-json, gemmi and PEGTL installed?)" >&2; exit 1; }
work=$(mktemp -d)
prefix=$(mktemp -d)
trap 'rm -rf "$work" "$prefix"' EXIT

# The first command of docs/assign.md's example as it stands (its -o path is in the table's
# refine command), from the work directory.
repo=$PWD
(cd "$work" && mkdir -p qz && "$repo/$tool" "$repo/examples/quartz-peaks.csv" --wavelength 1.540598 --system 4 \
  --cell 4.94 4.94 5.38 90 90 120 -o qz/QZPEAKS.TRV) > "$work/table.txt"
awk '/^<!-- example: quartz assignment -->$/{grab=1; next} grab && /^```text$/{inside=1; next} inside && /^```$/{exit} inside' \
  docs/assign.md | diff - "$work/table.txt"
(cd "$work/qz" && printf 'QZPEAKS\nQZPEAKS\n2\n' | "$repo/build/bin/cohencell" > /dev/null)
# The refined cell of the shipped quartz example, by the dialogue and by the
# command the table prints.
grep -q ' a     =  4.91339 A,    b    =  4.91339 A,    c     =     5.40556 A,' "$work/qz/QZPEAKS.OUT"
(cd "$work" && "$repo/build/bin/cohencell" qz/QZPEAKS.TRV --code 2 --report qz/COMMAND.OUT)
grep -q ' a     =  4.91339 A,    b    =  4.91339 A,    c     =     5.40556 A,' "$work/qz/COMMAND.OUT"
grep -q '^refine with: cohencell qz/QZPEAKS.TRV --code 2$' "$work/table.txt"
"$tool" --version | grep -q '^cohencell-assign '

cmake --install build --prefix "$prefix" > /dev/null
test -x "$prefix/bin/cohencell-assign"
test -f "$prefix/share/man/man1/cohencell-assign.1"
sh docs/lint-man.sh "$prefix/share/man/man1/cohencell-assign.1"
echo "assign stage: docs/assign.md example reproduced, its .TRV refines to the quartz cell, install complete"
