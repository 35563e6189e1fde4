#!/usr/bin/env bash
# The command line: the examples of docs/scripting.md give the output shown
# there, every CIF they write passes gemmi validate, and a build without
# CLI11 is refused at configure time.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp examples/*.TRV "$work/examples/"
export PATH="${COHENCELL_BUILD:-$root/build}/bin:$PATH"

# The block of an example of docs/scripting.md: the sh block after its marker
# (which=sh) or the text block after that (which=text).
block() {
  awk -v marker="<!-- example: $1 -->" -v which="$2" '
    $0 == marker { found = 1; next }
    found && $0 == "```" which { inside = 1; next }
    inside && $0 == "```" { exit }
    inside' docs/scripting.md
}

for example in "command-line loop" "jq query" "quartz cif"; do
  script=$(block "$example" sh)
  [ -n "$script" ] || { echo "docs/scripting.md example '$example' not found" >&2; exit 1; }
  (cd "$work" && bash -euo pipefail -c "$script") > "$work/actual.txt"
  if ! block "$example" text | diff - "$work/actual.txt"; then
    echo "docs/scripting.md example '$example' gives other output (above)" >&2
    exit 1
  fi
done

shopt -s nullglob
cifs=("$work"/runs/*.cif)
[ ${#cifs[@]} -gt 0 ] || { echo "no CIF written" >&2; exit 1; }
for trv in "$work"/runs/*.TRV; do
  cohencell "$trv" --cif "${trv%.TRV}.cif" --report "$work/scratch.OUT"
  gemmi validate "${trv%.TRV}.cif"
done

# Without a library it needs the build stops at once and says what to
# install: no program is left out in silence.
bare="$root/build-bare-cli"
if cmake -S . -B "$bare" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON > "$work/bare.log" 2>&1; then
  echo "a build without CLI11 was configured" >&2; exit 1
fi
grep -q "CLI11" "$work/bare.log"
rm -rf "$bare"
echo "cli stage: docs/scripting.md examples reproduced, CIFs valid, a build without CLI11 refused"
