#!/usr/bin/env bash
# Writes docs/performance.md, the whole page, from one run of the
# measurements it reports, so that its figures come from one machine at one
# commit and cannot disagree with each other:
#
#   - the instructions of one run (valgrind --tool=callgrind, when installed)
#     and where they go (reading, refinement, cofactors, report, start-up);
#   - the whole process against the minimal static program of compare.sh
#     (spawn to exit, interleaved), for the program as built and relinked
#     three other ways (static PIE, static libstdc++ only, dynamic);
#   - the in-process timings of run_benchmark.cpp (Google Benchmark), with
#     the report on tmpfs and on the file system of $TMPDIR or /tmp;
#   - optionally, the instructions and whole-process ratio of other builds
#     (an older commit built the same way), named by --baseline.
#
#     benchmarks/performance-report.sh BUILD_DIR [--runs N] [--repetitions N]
#                                      [--baseline 'LABEL=BUILD_DIR']... [--output FILE]
#
# BUILD_DIR is a Release build (cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release,
# then cmake --build build-rel --target cohencell cohencell_benchmark). The
# defaults (500 whole-process runs a program, 5 benchmark repetitions of
# 0.1 s) keep the run to a minute or two: enough for the figures to two
# digits, fewer than a careful measurement would take. CI does not run it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

usage() {
    echo "usage: performance-report.sh BUILD_DIR [--runs N] [--repetitions N] [--baseline 'LABEL=BUILD_DIR']... [--output FILE]" >&2
    exit 1
}
fail() { echo "performance-report.sh: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
[ -d "$1" ] || fail "no build directory $1"
build=$(cd "$1" && pwd)
shift
runs=500
repetitions=5
output="$root/docs/performance.md"
baselines=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
        --repetitions) [ $# -ge 2 ] || usage; repetitions=$2; shift 2 ;;
        --baseline) [ $# -ge 2 ] || usage; baselines+=("$2"); shift 2 ;;
        --output) [ $# -ge 2 ] || usage; output=$2; shift 2 ;;
        *) usage ;;
    esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || fail "--runs needs a positive whole number, got '$runs'"
[[ "$repetitions" =~ ^[1-9][0-9]*$ ]] || fail "--repetitions needs a positive whole number, got '$repetitions'"

program="$build/bin/cohencell"
benchmark="$build/benchmarks/cohencell_benchmark"
[ -x "$program" ] || fail "no $program (build it first)"
[ -x "$benchmark" ] || fail "no $benchmark (Google Benchmark, Debian libbenchmark-dev; build the target cohencell_benchmark)"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$build_type" in
    Release | RelWithDebInfo) ;;
    *) fail "$build is a '$build_type' build; the figures are those of an optimised build (-DCMAKE_BUILD_TYPE=Release)" ;;
esac
for b in "${baselines[@]}"; do
    [[ "$b" == *=* ]] || fail "--baseline takes LABEL=BUILD_DIR, got '$b'"
    [ -x "${b#*=}/cohencell" ] || fail "no ${b#*=}/cohencell for the baseline '${b%%=*}'"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
values="$work/values"
: > "$values"
# One figure a line, NAME<TAB>VALUE, read by the page writer below.
put() { printf '%s\t%s\n' "$1" "$2" >> "$values"; }

# --- the run: when, where, what
commit=$(git -C "$root" rev-parse --short=12 HEAD 2>/dev/null || echo unknown)
if [ "$commit" != unknown ] && [ -n "$(git -C "$root" status --porcelain --untracked-files=no -- src include CMakeLists.txt benchmarks 2>/dev/null)" ]; then
    commit="$commit (with uncommitted changes to the sources)"
fi
put date "$(date -u '+%Y-%m-%d %H:%M UTC')"
put commit "$commit"
put cpu "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
put nproc "$(nproc)"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
put compiler "$("$compiler" --version 2>/dev/null | head -n 1 || echo "$compiler")"
put build_type "$build_type"
put kernel "$(uname -sr)"
tmp_dir=${TMPDIR:-/tmp}
put tmp_dir "$tmp_dir"
put tmp_fs "$(df --output=fstype "$tmp_dir" | tail -n 1 | tr -d ' ')"
put runs "$runs"
put repetitions "$repetitions"
if readelf -d "$program" 2>/dev/null | grep -q NEEDED; then linked=dynamic; else linked=static; fi
put linked "$linked"
have_valgrind=no
command -v valgrind >/dev/null 2>&1 && command -v callgrind_annotate >/dev/null 2>&1 && have_valgrind=yes
put valgrind "$have_valgrind"

# --- whole process and instructions: compare.sh on a folder whose cohencell is the program to time
compare() {  # KEY DIR: compare.sh's median, fastest and ratios under KEY_*
    local key=$1 dir=$2 out
    echo "-- compare.sh: $key" >&2
    out=$(bash "$here/compare.sh" "$dir" "$runs")
    put "${key}_median_us" "$(awk '$1 == "cohencell" && $2 == "median" {print $3}' <<<"$out")"
    put "${key}_fastest_us" "$(awk '$1 == "cohencell" && $2 == "median" {print $6}' <<<"$out")"
    put "${key}_minimal_median_us" "$(awk '$1 == "minimal" && $2 == "median" {print $3}' <<<"$out")"
    put "${key}_minimal_fastest_us" "$(awk '$1 == "minimal" && $2 == "median" {print $6}' <<<"$out")"
    put "${key}_ratio_median" "$(awk '$1 == "ratio" && $2 == "median" {print $3}' <<<"$out")"
    put "${key}_ratio_fastest" "$(awk '$1 == "ratio" && $2 == "median" {print $5}' <<<"$out")"
    put "${key}_instructions" "$(awk 'NF == 2 && $1 == "cohencell" {print $2}' <<<"$out")"
    put "${key}_minimal_instructions" "$(awk 'NF == 2 && $1 == "minimal" {print $2}' <<<"$out")"
    grep -q '^cohencell  *median' <<<"$out" || fail "compare.sh gave no timing for $key:"$'\n'"$out"
}
compare built "$build"
put report_bytes "$(bash -c 'cd "$1" && cp "$2/TRICLIN.TRV" . && printf "TRICLIN\nTRICLIN\n5\n" | "$3" > console.txt && stat -c %s TRICLIN.OUT' _ "$work" "$here" "$program")"
cp "$work/TRICLIN.OUT" "$work/reference.OUT"

# The program relinked from the build's own objects, so that only the link
# differs: fully static (the release default), static PIE, libstdc++ and
# libgcc static only, and dynamic.
link_txt="$build/CMakeFiles/cohencell.dir/link.txt"
if [ -r "$link_txt" ]; then
    for variant in static static-pie static-libstdcxx dynamic; do
        case $variant in
            static) flags="-static" ;;
            static-pie) flags="-static-pie" ;;
            static-libstdcxx) flags="-static-libstdc++ -static-libgcc" ;;
            dynamic) flags="" ;;
        esac
        mkdir -p "$work/link-$variant"
        command=$(sed -e 's/ -static-pie / /g; s/ -static-libstdc++ / /g; s/ -static-libgcc / /g; s/ -static / /g' \
                      -e "s| -o cohencell | $flags -o $work/link-$variant/cohencell |" "$link_txt")
        (cd "$build" && eval "$command") || fail "relinking cohencell as $variant failed: $command"
        (cd "$work" && rm -f TRICLIN.OUT && printf 'TRICLIN\nTRICLIN\n5\n' | "$work/link-$variant/cohencell" > /dev/null)
        cmp -s "$work/TRICLIN.OUT" "$work/reference.OUT" || fail "the $variant link writes another report"
        # The build's own program is the static row when it is static: timed above.
        if [ "$variant" = static ] && [ "$linked" = static ]; then
            grep "^built_" "$values" | sed 's/^built_/link_static_/' >> "$values"
            continue
        fi
        compare "link_${variant//-/_}" "$work/link-$variant"
    done
    put links yes
else
    put links no
fi

# Other builds named by --baseline.
index=0
for b in "${baselines[@]}"; do
    index=$((index + 1))
    put "baseline${index}_label" "${b%%=*}"
    compare "baseline${index}" "$(cd "${b#*=}" && pwd)"
done
put baselines "$index"

# --- where the instructions of one run go (inclusive counts of the functions
# that do each part; the names are the engine's, see docs/design.md)
if [ "$have_valgrind" = yes ]; then
    (cd "$work" && rm -f TRICLIN.OUT &&
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$program" < <(printf 'TRICLIN\nTRICLIN\n5\n') \
            > /dev/null 2>&1)
    callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" > "$work/annotate.txt" 2>/dev/null
    inclusive() {  # the instructions of the first function whose name starts with $1
        awk -v name="$1" '{ for (i = 1; i <= NF; ++i) if (index($i, "???:" name) == 1) { gsub(",", "", $1); print $1; exit } }' \
            "$work/annotate.txt"
    }
    put ir_total "$(awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}' "$work/annotate.txt")"
    put ir_main "$(inclusive 'main')"
    put ir_read "$(inclusive 'cohencell::readInputFile(')"
    put ir_refine "$(inclusive 'cohencell::refine(cohencell::Problem')"
    put ir_cofactors "$(inclusive 'cohencell::cofactorMatrix(')"
    put ir_report_header "$(inclusive 'cohencell::writeReportHeader(')"
    put ir_report_results "$(inclusive 'cohencell::writeReportResults(')"
fi

# --- in process: Google Benchmark, the report on tmpfs and on $TMPDIR's file system
bench() {  # KEY TMPDIR FILTER
    echo "-- cohencell_benchmark: $1" >&2
    TMPDIR=$2 "$benchmark" --benchmark_filter="$3" --benchmark_repetitions="$repetitions" \
        --benchmark_min_time=0.1 --benchmark_format=json > "$work/bench-$1.json" 2> "$work/bench-$1.err" ||
        fail "cohencell_benchmark failed:"$'\n'"$(cat "$work/bench-$1.err")"
    python3 - "$1" "$work/bench-$1.json" >> "$values" <<'PY'
import json, statistics, sys
key, path = sys.argv[1], sys.argv[2]
runs = {}
for b in json.load(open(path))["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b["cpu_time"])
for name, times in runs.items():
    print(f"bench_{key}_{name}\t{statistics.median(times):.3f} {min(times):.3f} {max(times):.3f}")
PY
}
shm=/dev/shm
if [ -d "$shm" ] && [ -w "$shm" ] && [ "$(df --output=fstype "$shm" | tail -n 1 | tr -d ' ')" = tmpfs ]; then
    bench tmpfs "$shm" 'wholeRun|fileSystemAlone'
    put tmpfs yes
else
    put tmpfs no
fi
bench tmp "$tmp_dir" '.'

# --- the page
mkdir -p "$(dirname "$output")"
python3 - "$values" "$output" <<'PY'
import sys

values = {}
for line in open(sys.argv[1], encoding="utf-8"):
    name, _, value = line.rstrip("\n").partition("\t")
    values[name] = value
v = values.get


def num(name):
    text = v(name, "")
    try:
        return float(text)
    except ValueError:
        return None


def us(x):
    return "n/a" if x is None else (f"{x:.0f} µs" if x >= 100 else f"{x:.1f} µs")


def millions(name):
    x = num(name)
    return "n/a" if x is None else f"{x / 1e6:.3f} million"


def thousands(x):
    return "n/a" if x is None else f"{x / 1e3:.0f} thousand"


def share(part, whole):
    return "" if part is None or not whole else f" ({100 * part / whole:.0f} %)"


def ratio(a, b):
    return "n/a" if a is None or not b else f"{a / b:.2f}"


def bench(key, name):
    text = v(f"bench_{key}_{name}")
    if not text:
        return None
    median, low, high = (float(t) for t in text.split())
    return median, low, high


def bench_cell(key, name):
    b = bench(key, name)
    if b is None:
        return "not measured"
    median, low, high = b
    return f"{us(median)} ({us(low)} to {us(high)})"


valgrind = v("valgrind") == "yes"
tmp_fs = v("tmp_fs")
tmp_dir = v("tmp_dir")
runs = v("runs")
reps = v("repetitions")

out = []
w = out.append

w("# Performance")
w("")
w("How long one refinement takes, where the time and the instructions go, and why the programs are "
  "linked the way they are. Every figure on this page comes from one run of "
  "`benchmarks/performance-report.sh`, which measures and writes the whole page; the run's date, "
  "machine and commit are below. To measure your own machine, build a Release tree and run it "
  "(a minute or two):")
w("")
w("    cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release")
w("    cmake --build build-rel -j8 --target cohencell cohencell_benchmark")
w("    benchmarks/performance-report.sh build-rel")
w("")
w("It writes this page afresh (`--output FILE` writes elsewhere). Do not edit the figures by hand: "
  "change the script. The build, the tests and CI are in [development.md](development.md).")
w("")
w("## This run")
w("")
w("| | |")
w("|---|---|")
w(f"| date | {v('date')} |")
w(f"| commit | {v('commit')} |")
w(f"| processor | {v('cpu')}, {v('nproc')} logical processors (`nproc`), shared with other work |")
w(f"| system | {v('kernel')} |")
w(f"| compiler, build | {v('compiler')}, {v('build_type')}; the program linked "
  f"{'fully static' if v('linked') == 'static' else 'dynamically'} |")
w(f"| report files | tmpfs (`/dev/shm`) and {tmp_fs} (`{tmp_dir}`) |")
w(f"| repetitions | {runs} whole-process runs of each program, interleaved; {reps} repetitions of each "
  "in-process benchmark of at least 0.1 s each |")
w("")
w("The case throughout is `benchmarks/TRICLIN.TRV`: 100 triclinic lines refined with a zero error and "
  "a specimen displacement (correction code 5: eight unknowns, the six terms of the triclinic reciprocal "
  "metric, the zero error and the displacement, the most the program refines, on the most lines it takes), "
  f"answered `TRICLIN`, `TRICLIN`, `5`; its report is {v('report_bytes')} bytes. The machine is a shared "
  "virtual machine: the figures move from run to run by some per cent as it is busier or quieter, "
  "which is why each is given with its spread or beside a yardstick timed in the same run.")
w("")

# -- whole process
w("## One run as a whole process")
w("")
w("`benchmarks/compare.sh BUILD_DIR RUNS` times whole processes, from spawn to exit: cohencell with "
  "its answers on standard input, and a minimal static C++ program (`benchmarks/minimal.cpp`) that "
  "reads the same answers and input file and writes a report and console output of the same sizes, "
  "the least any C++ program doing this I/O costs. The two are started by turns "
  "(`benchmarks/spawn_timer.cpp`), each run creating its report afresh, so that a busy moment "
  "slows both; and it counts the instructions of one run of each with "
  "`valgrind --tool=callgrind`.")
w("")
w("| whole process | cohencell | minimal program | ratio |")
w("|---|---|---|---|")
w(f"| median of {runs} | {us(num('built_median_us'))} | {us(num('built_minimal_median_us'))} | "
  f"{v('built_ratio_median', 'n/a')} |")
w(f"| fastest of {runs} | {us(num('built_fastest_us'))} | {us(num('built_minimal_fastest_us'))} | "
  f"{v('built_ratio_fastest', 'n/a')} |")
if valgrind:
    w(f"| instructions of one run | {millions('built_instructions')} | "
      f"{millions('built_minimal_instructions')} | "
      f"{ratio(num('built_instructions'), num('built_minimal_instructions'))} |")
w("")
w("A whole process is mostly the start and end of a process, which the minimal program pays as "
  "well: starting the process (`posix_spawn`), mapping the program, the C library's and the C++ streams' "
  "initialisation. What cohencell adds to that is the refinement itself and the code it runs cold.")
w("")

if valgrind:
    total = num("ir_total")
    main = num("ir_main")
    read = num("ir_read")
    refine = num("ir_refine")
    cof = num("ir_cofactors")
    header = num("ir_report_header")
    results = num("ir_report_results")
    report = None if header is None or results is None else header + results
    outside = None if total is None or main is None else total - main
    parts = [x for x in (read, refine, report) if x is not None]
    rest = None if main is None or len(parts) < 3 else main - sum(parts)
    w("### Where the instructions go")
    w("")
    w("Inclusive instruction counts of the functions that do each part of the run "
      "(`callgrind_annotate --inclusive=yes`; the functions are those of [design.md](design.md)):")
    w("")
    w("| part of one run | instructions |")
    w("|---|---|")
    w(f"| reading the input file (`readInputFile`) | {thousands(read)}{share(read, total)} |")
    w(f"| the refinement (`refine`), with the warnings' checks | {thousands(refine)}{share(refine, total)} |")
    w(f"| of it, the 9 × 9 cofactor matrix (`cofactorMatrix`) | {thousands(cof)}{share(cof, total)} |")
    w(f"| the report, formatted and written (`writeReportHeader`, `writeReportResults`) | "
      f"{thousands(report)}{share(report, total)} |")
    w(f"| the dialogue and the rest of `main` | {thousands(rest)}{share(rest, total)} |")
    w(f"| outside `main`: start-up and exit (the C library, the iostreams and their locale) | "
      f"{thousands(outside)}{share(outside, total)} |")
    w(f"| the whole run | {thousands(total)} |")
    w("")

# -- in process
w("## In process")
w("")
w("`build-rel/benchmarks/cohencell_benchmark` (Google Benchmark, built when Debian's "
  "`libbenchmark-dev` is present; `benchmarks/run_benchmark.cpp`) times four things on the same case, "
  "in CPU time:")
w("")
w("- `wholeRun`: the console program in-process, from its answers to its closing line, input and "
  "report files included (each run creates its report afresh under `$TMPDIR` or `/tmp`);")
w("- `engineRun`: the same refinement through the engine's API, the input's bytes in memory and the "
  "report written to memory: reading, refining and formatting, no file system;")
w("- `fileSystemAlone`: the nine system calls of a whole run and nothing else (open, read to the end "
  "and close the input; create the report, look at what it is, write its two bursts and close it) on "
  "files of the same sizes: the floor the file system sets under `wholeRun`;")
w("- `cofactors`: the 9 × 9 cofactor matrix alone (45 determinants of order 9 by elimination).")
w("")
w(f"| benchmark (CPU time: median of {reps} repetitions, and their range) | report on tmpfs (`/dev/shm`) | "
  f"report on {tmp_fs} (`{tmp_dir}`) |")
w("|---|---|---|")
w(f"| `wholeRun` | {bench_cell('tmpfs', 'wholeRun')} | {bench_cell('tmp', 'wholeRun')} |")
w(f"| `fileSystemAlone` | {bench_cell('tmpfs', 'fileSystemAlone')} | {bench_cell('tmp', 'fileSystemAlone')} |")
w(f"| `engineRun` (no file system) | {bench_cell('tmp', 'engineRun')} | |")
w(f"| `cofactors` | {bench_cell('tmp', 'cofactors')} | |")
w("")
engine = bench("tmp", "engineRun")
for key, label in (("tmpfs", "on tmpfs"), ("tmp", f"on {tmp_fs}")):
    whole, fs = bench(key, "wholeRun"), bench(key, "fileSystemAlone")
    if whole is None or fs is None or engine is None:
        continue
    left = whole[0] - fs[0] - engine[0]
    w(f"- {label}: of the {us(whole[0])} of `wholeRun`, the engine's work in memory takes {us(engine[0])} "
      f"and the file system's nine calls {us(fs[0])}; the other {us(left)} are the console lines, the "
      "streams, and the code and data of the engine that the system calls push out of the caches.")
w("")
w("The file system's part depends on the file system and the machine, not on cohencell: compare "
  "`fileSystemAlone` on tmpfs and on disk. The engine's part divides roughly as its instructions do "
  "(above) among reading, refining and the report, whose every field is rounded as its 16-digit "
  "decimal would be and then to the decimals shown.")
w("")

# -- linking
if v("links") == "yes":
    w("## Why the programs are linked fully static")
    w("")
    w("A Release or RelWithDebInfo build for Linux links cohencell, cohencell-diagnose and "
      "cohencell-assign fully static (`-static`; the option `COHENCELL_STATIC`, AUTO by default, "
      "in the top `CMakeLists.txt`): no dynamic loader, no shared libstdc++ or libc to map and "
      "relocate at start-up. This run relinked the build's own objects in the other ways, so that "
      "only the link differs (each wrote the same report), and timed each against the minimal "
      "program by turns. The rows were timed one after another, so compare their instructions and "
      "ratios rather than their times; on a busy machine the fastest runs, which a busy moment "
      "spares, say more than the medians:")
    w("")
    w("| link | instructions of one run | whole process: median, its ratio to the minimal program's | "
      "fastest, its ratio |")
    w("|---|---|---|---|")
    names = (("static", "`-static` (the release default)"), ("static_pie", "`-static-pie`"),
             ("static_libstdcxx", "`-static-libstdc++ -static-libgcc`"), ("dynamic", "dynamic (the default of g++)"))
    for key, label in names:
        ir = millions(f"link_{key}_instructions") if valgrind else "n/a"
        w(f"| {label} | {ir} | {us(num(f'link_{key}_median_us'))}, {v(f'link_{key}_ratio_median', 'n/a')} | "
          f"{us(num(f'link_{key}_fastest_us'))}, {v(f'link_{key}_ratio_fastest', 'n/a')} |")
    w("")
    static_ir, pie_ir = num("link_static_instructions"), num("link_static_pie_instructions")
    extra = "" if static_ir is None or pie_ir is None else (
        f" (here {thousands(pie_ir - static_ir)} instructions more a run)")
    w("Only the fully static links come near the minimal program: the dynamic loader's work of "
      "mapping and relocating libstdc++, libm and libc, and of resolving their symbols, costs more "
      "than the whole refinement. `-static-pie` would keep address-space randomisation at the price "
      f"of relocating itself at every start{extra}, a difference the times of a shared machine "
      "hardly resolve; plain `-static` it is. "
      "Sanitizer and fuzzing builds need the shared runtime and are linked dynamically, and "
      "other targets (the browser, Windows) choose for themselves; `-DCOHENCELL_STATIC=OFF` links "
      "dynamically.")
    w("")

# -- baselines
count = int(v("baselines", "0") or 0)
if count:
    w("## Against earlier builds")
    w("")
    w("Other builds timed in the same run (`--baseline LABEL=BUILD_DIR`: the named commit built "
      "as a Release tree the same way), each against the minimal program by turns; as above, "
      "compare the instructions and the ratios:")
    w("")
    w("| build | instructions of one run | whole process: median, its ratio to the minimal program's | "
      "fastest, its ratio |")
    w("|---|---|---|---|")
    for key, label in [("built", "this commit")] + [(f"baseline{i}", v(f"baseline{i}_label")) for i in range(1, count + 1)]:
        ir = millions(f"{key}_instructions") if valgrind else "n/a"
        w(f"| {label} | {ir} | {us(num(f'{key}_median_us'))}, {v(f'{key}_ratio_median', 'n/a')} | "
          f"{us(num(f'{key}_fastest_us'))}, {v(f'{key}_ratio_fastest', 'n/a')} |")
    w("")

# -- what made the difference
w("## What made the difference")
w("")
w("The work on speed (December 2026) changed how the same arithmetic is done, never the arithmetic: "
  "every report stays byte for byte what it was, and the golden suite and the Python model hold it "
  "there.")
w("")
w("- **The floating-point watch reads the flags at the cost of a check.** The library's "
  "`feclearexcept` saves and reloads the whole x87 environment, so the SSE flags are cleared in "
  "MXCSR directly (`src/platform/fp_flags.hpp`); numbers read from a file hold the flags once for "
  "the whole file instead of twice per number; and the steps that are one pass over the lines, and "
  "the rows of the d-spacing table, read the flags once at their end, running the lines again one "
  "by one only when an event is found, so the failure named is the same.")
w("- **Numbers are read in place.** A value with at most 19 significant digits that fit in 2^53 and "
  "a power of ten within ±22 is one exact multiplication or division, which rounds once and so "
  "gives the double `strtod` gives; others go to `std::from_chars`. A line of 16 to 64 bytes holding "
  "only values and blanks has its values found from a mask of its blanks, 16 bytes at a time (SSE2); "
  "other lines are read byte by byte. A file that fits its first 64 KiB block is read from the disk "
  "once (the test read of the title keeps the block), without stdio's own buffer.")
w("- **The report's fields.** The double rounding of a field (16 significant digits half up on the "
  "exact binary value, then half up to the decimals shown) is one exact integer computation on the "
  "binary value, `floor(v · 10^d + 1/2 + 10^(s−16)/2)` for `s` shown digits (the proof is in "
  "`src/report/fixed_fields.hpp`); the few values within about 5 × 10⁻¹⁶ of a tie go to the exact "
  "16-digit method of `src/report/format_sixteen.cpp`, which the unit tests hold to glibc's exact "
  "`printf` in millions of comparisons. Fields of fixed width and decimals are built in registers "
  "and stored in one or two writes.")
w("- **The cofactors.** Each is still the determinant of its own modified matrix, by the one "
  "elimination routine, bit for bit, but the steps they have in common are done once. The first "
  "i − 1 steps of every cofactor (i, j) are the source's own; its steps from i to j − 1 are those of "
  "the source with row i emptied and the unit vector as a tenth column, shared by the whole row of "
  "cofactors. That halved the time of the 45 determinants. The elimination sweeps rows two entries "
  "at a time (each lane rounded as the scalar operation is), and it is one copy of code with loops: "
  "the steps laid out for each first step (some 80 KB of code) were faster in a loop of refinements "
  "but slower in a whole run, which meets most of its code from a cold cache.")
w("- **The values the elimination and the normal equations make** reach the software record of the "
  "floating-point watch from the entries and sums they leave (an infinity or a NaN, once there, "
  "stays), not one by one; the cofactor matrix finds the zero rows and columns of each modified "
  "matrix from where the source's non-zero entries lie.")
w("- **The report file** takes two writes and no seeks; the lines of a burst are copied, each with "
  "its CR LF, into one buffer.")
w("- **Fully static programs** (above).")
w("")
w("## Measuring by hand")
w("")
w("- `benchmarks/compare.sh BUILD_DIR [RUNS]` (default 1000 runs) prints the whole-process figures "
  "and the instruction counts alone; run it for two builds by turns to compare them, as the machine's "
  "load moves both.")
w("- `build-rel/benchmarks/cohencell_benchmark --benchmark_repetitions=5` gives the in-process "
  "figures; `TMPDIR=/dev/shm` puts the reports on tmpfs.")
w("- Compare only figures of one run or of runs made by turns: a figure of another day on the same "
  "machine can differ by more than the change you measure.")
w("")

open(sys.argv[2], "w", encoding="utf-8").write("\n".join(out))
PY
echo "performance-report.sh: wrote $output" >&2
