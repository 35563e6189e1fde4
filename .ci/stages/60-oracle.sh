#!/usr/bin/env bash
# The golden expectations must still be what the independent Python model of
# the program gives (the golden tests already compare the program with them).
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 not found: the model cross-check is skipped"
  exit 0
fi
python3 tests/oracle/test_model_units.py
python3 tests/oracle/make_expected.py --check tests/golden/*/*/ | tail -n 1
