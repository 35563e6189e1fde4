#!/usr/bin/env bash
# cohencell-diagnose: the example of docs/diagnose.md reproduces the committed
# diagnosis and plot, the plot renders, and both programs and the man page
# install.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=build/bin/cohencell-diagnose
"$tool" examples/SPOILED.TRV --svg docs/spoiled-residuals.svg > docs/spoiled-diagnosis.txt
git diff --exit-code -- docs/spoiled-diagnosis.txt docs/spoiled-residuals.svg
# docs/diagnose.md shows the same text.
awk '/^<!-- example: spoiled diagnosis -->$/{grab=1; next} grab && /^```text$/{inside=1; next} inside && /^```$/{exit} inside' \
  docs/diagnose.md | diff - docs/spoiled-diagnosis.txt
xmllint --noout docs/spoiled-residuals.svg
rsvg-convert -o build/spoiled-residuals.png docs/spoiled-residuals.svg

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" > /dev/null
test -x "$prefix/bin/cohencell"
test -x "$prefix/bin/cohencell-diagnose"
test -f "$prefix/share/man/man1/cohencell-diagnose.1"
"$prefix/bin/cohencell-diagnose" examples/TORVA.TRV | grep -q "No line is an outlier at the 5 % level"
echo "diagnose stage: example reproduced, plot renders, install complete"
