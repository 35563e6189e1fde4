#!/usr/bin/env bash
# The command line: the examples of docs/scripting.md give the output shown
# there, every CIF they write passes gemmi validate, and a build without
# CLI11 and nlohmann-json still runs the dialogue and refuses arguments with
# status 1.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/examples"
cp examples/*.TRV "$work/examples/"
export PATH="${COHENCELL_BUILD:-$root/build}:$PATH"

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

# Without the two header-only libraries: the dialogue only.
bare="$root/build-bare-cli"
cmake -S . -B "$bare" -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON > "$work/bare.log"
grep -q "the command line is not built" "$work/bare.log"
cmake --build "$bare" -j"$(nproc)" --target cohencell > /dev/null
mkdir "$work/bare" && cp examples/QUARTZ.TRV "$work/bare/"
(cd "$work/bare" && printf 'QUARTZ\nQUARTZ\n2\n' | "$bare/cohencell" > /dev/null)
cmp "$work/bare/QUARTZ.OUT" examples/QUARTZ.OUT
status=0
(cd "$work/bare" && "$bare/cohencell" QUARTZ.TRV 2> "$work/bare.err") || status=$?
[ "$status" -eq 1 ] && grep -q "built without its command line" "$work/bare.err"
rm -rf "$bare"
echo "cli stage: docs/scripting.md examples reproduced, CIFs valid, dialogue-only build refuses arguments"
