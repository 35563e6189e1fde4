#!/usr/bin/env bash
# The Python module of the Release build with warnings as errors (the build of
# the stage before, made here when this stage runs alone) for the interpreter
# CMake chooses, its tests run by ctest; then installed with
# `pip install ./python --no-build-isolation` into a throwaway venv that sees
# Debian's numpy, and from there the check of the issue that asked for it,
# the tests again on the installed module, the temperature series of
# examples/python (simulated peak lists assigned and refined; its CSV checked
# against the published curves they were simulated from) and the benchmark
# against the same loop in C++.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc)
build="$root/build-werror"

mkdir -p "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror -DCOHENCELL_PYTHON=ON > "$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 1; }
grep "cohencell: the Python module is built for" "$build/configure.log"
cmake --build "$build" -j"$jobs" --target _cohencell cohencell cohencell-diagnose cohencell-assign refine_loop > /dev/null
ctest --test-dir "$build" -R '^python_module$' --output-on-failure
python=$(sed -n 's/^Python_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# pip builds in the source folder: a copy of the files git knows, without the build folders.
mkdir "$work/src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$work/src"
"$python" -m venv --system-site-packages "$work/venv"
venv_python="$work/venv/bin/python3"
if ! (cd "$work/src" && CMAKE_BUILD_PARALLEL_LEVEL=$jobs "$work/venv/bin/pip" install --no-build-isolation \
        --no-index ./python) > "$work/pip.log" 2>&1; then
  cat "$work/pip.log" >&2
  exit 1
fi

# The issue's check, against the command line's JSON for the same refinement.
actual=$("$venv_python" -c "import cohencell; r = cohencell.refine(cohencell.read_trv('examples/QUARTZ.TRV'), code=3); print(r.cell.a.value, r.cell.a.esd)")
expected=$("$build/bin/cohencell" examples/QUARTZ.TRV --code 3 --report /dev/null --json - |
  "$python" -c "import json, sys; a = json.load(sys.stdin)['refined_cell']['a']; print(a['value'], a['esd'])")
echo "issue check: $actual"
[ "$actual" = "$expected" ] || { echo "the installed module gives $actual, the command line $expected" >&2; exit 1; }
"$venv_python" -c "import cohencell, sys; sys.exit(not cohencell.__file__.startswith('$work/venv/'))" ||
  { echo "the module imported is not the installed one" >&2; exit 1; }

# The tests on the installed module (the build tree is not on the path).
(cd "$work" && COHENCELL_BIN="$build/bin" PYTHONDONTWRITEBYTECODE=1 "$venv_python" -m pytest -q -p no:cacheprovider \
   "$root/python/tests")

# The temperature series, from simulated peak lists through cohencell.assign
# and cohencell.refine: every refined a, c and V within three esds of the
# published curves the lists were simulated from.
"$venv_python" examples/python/temperature_series.py --out "$work/series" > "$work/series.log"
cat "$work/series.log" | cut -c1-100
"$venv_python" - "$work/series" <<'PY'
import csv, math, pathlib, sys
sys.path.insert(0, "examples/python")
import temperature_series as series
out = pathlib.Path(sys.argv[1])
rows = list(csv.DictReader(open(out / "quartz-series.csv", newline="")))
assert [int(r["T_C"]) for r in rows] == series.TEMPERATURES, [r["T_C"] for r in rows]
for r in rows:
    a, c = series.published_cell(int(r["T_C"]))
    for name, truth in (("a_A", a), ("c_A", c), ("V_A3", series.hexagonal_volume(a, c))):
        value, esd = float(r[name]), float(r[name.replace("_A", "_esd_A")])
        assert 0 < esd and abs(value - truth) <= 3 * esd, (r["T_C"], name, value, esd, truth)
assert len(list(out.glob("QZ*.csv"))) == len(list(out.glob("QZ*.TRV"))) == len(rows) == len(list(out.glob("QZ*.OUT")))
assert all(int(r["peaks_written"]) >= 0.9 * int(r["peaks"]) for r in rows), rows  # the trial cell assigns them
assert (out / "quartz-series.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
print(f"temperature series: {len(rows)} cells within 3 esd of the published curves")
PY

"$venv_python" benchmarks/python_refine_loop.py --cxx "$build/benchmarks/refine_loop"
echo "python stage: module built, tests passed, installed with pip, example and benchmark done"
