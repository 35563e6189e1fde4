#!/usr/bin/env bash
# Whole-process cost of one cohencell run against a minimal static C++
# program that does the same I/O (minimal.cpp: reads the answers and the same
# input file, writes a report of the same size and as many console bytes):
# both built and timed here, interleaved in one run (spawn_timer.cpp), then
# the instruction count of one run of each (valgrind --tool=callgrind).
#
#     benchmarks/compare.sh [BUILD_DIR [RUNS]]     (defaults: build, 1000)
#
# The case is benchmarks/TRICLIN.TRV with correction code 5 (100 triclinic
# lines, zero error and specimen displacement refined). Every run writes its
# report afresh in a temporary directory (the previous one is deleted first).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-1000}
program="$build/bin/cohencell"
[ -x "$program" ] || { echo "compare.sh: no $program (build it first)" >&2; exit 1; }
cxx=${CXX:-g++}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/TRICLIN.TRV" "$work/"
printf 'TRICLIN\nTRICLIN\n5\n' >"$work/answers"

# One run for the sizes the minimal program must match.
(cd "$work" && "$program" <answers >console.txt)
report_bytes=$(stat -c %s "$work/TRICLIN.OUT")
console_bytes=$(stat -c %s "$work/console.txt")

"$cxx" -O2 -std=c++20 -static -o "$work/minimal" "$here/minimal.cpp"
"$cxx" -O2 -std=c++20 -o "$work/spawn_timer" "$here/spawn_timer.cpp"
(cd "$work" && ./minimal TRICLIN.TRV MINIMAL.OUT "$report_bytes" "$console_bytes" <answers >/dev/null)
[ "$(stat -c %s "$work/MINIMAL.OUT")" = "$report_bytes" ] || { echo "compare.sh: minimal report size differs" >&2; exit 1; }

echo "cohencell: $program ($(file -b "$program" | cut -d, -f1-2 | sed 's/ELF 64-bit LSB //'); $(if ldd "$program" >/dev/null 2>&1; then echo "dynamic: $(ldd "$program" | awk '/=>/{print $1}' | tr '\n' ' ')"; else echo "fully static"; fi))"
echo "case: TRICLIN.TRV, code 5; report $report_bytes bytes, console $console_bytes bytes"
echo "-- whole process, spawn to exit, $runs runs each, interleaved"
"$work/spawn_timer" "$runs" "$work" answers TRICLIN.OUT "$program" -- \
    answers MINIMAL.OUT "$work/minimal" TRICLIN.TRV MINIMAL.OUT "$report_bytes" "$console_bytes"

if command -v valgrind >/dev/null 2>&1; then
    echo "-- instructions of one run (valgrind --tool=callgrind)"
    count() {
        (cd "$work" && rm -f "$2" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "${@:3}" <answers 2>&1 >/dev/null |
            sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    }
    cohencell_ir=$(count cohencell TRICLIN.OUT "$program")
    minimal_ir=$(count minimal MINIMAL.OUT ./minimal TRICLIN.TRV MINIMAL.OUT "$report_bytes" "$console_bytes")
    printf 'cohencell    %9d\nminimal      %9d\nratio        %9.2f\n' "$cohencell_ir" "$minimal_ir" \
        "$(echo "$cohencell_ir / $minimal_ir" | bc -l)"
else
    echo "-- valgrind not found: no instruction count"
fi
