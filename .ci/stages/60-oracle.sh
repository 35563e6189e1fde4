#!/usr/bin/env bash
# The golden expectations must still be what the independent Python model of
# the program gives (the golden tests already compare the program with them).
# This stage cannot be skipped: without python3 it fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v python3 >/dev/null 2>&1; then
  echo "python3 not found: the model cross-check cannot run (.ci/packages installs it)" >&2
  exit 1
fi
python3 tests/oracle/test_model_units.py
python3 tests/oracle/test_model_warnings.py
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
python3 tests/oracle/make_expected.py --check tests/golden/*/*/ >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  # every differing case with the first difference of each part
  grep -v '^ok   ' "$log" >&2 || true
  echo "the model and the golden expectations differ (status $status)" >&2
  exit 1
fi
tail -n 1 "$log"
