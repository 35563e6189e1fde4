#!/usr/bin/env bash
# cohencell in WebAssembly: builds the node form and the page with emscripten,
# runs the golden suite on the node form, then drives the page in headless
# Chromium and compares its reports and downloads with the native program's.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build-web
web/build.sh "$out"

echo "-- the golden suite on the node form"
python3 tests/golden/run_external.py --program node "$out/cohencell.js" --jobs "$(nproc)"

cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target cohencell cohencell-diagnose cohencell-assign cohencell-peaks
echo "-- the node form against the native program on spoiled inputs"
python3 web/test/differential.py --native build/bin/cohencell --node "$out/cohencell.js" --examples examples \
    --count 300 --keep "$out/differing"

echo "-- the page in headless Chromium"
(cd web/test && npm ci --no-audit --no-fund --loglevel=error)
node web/test/page_test.js --site "$out/site" --native build/bin/cohencell --diagnose build/bin/cohencell-diagnose \
    --examples examples \
    --screenshots "$out/screenshots"
