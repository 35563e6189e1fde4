#!/usr/bin/env bash
# Builds the whole project with clang++ for fuzzing (coverage, ASan, UBSan),
# as the README's fuzz build does, and runs the four libFuzzer targets side by
# side for the same bounded time, each from its seeds (the end-to-end cases,
# the materials and formats of tests/assign, and the committed inputs in
# fuzz/corpus/). Any crash, sanitizer report, property violation, hang
# (-timeout) or memory blow-up fails CI; the input that caused it is kept in
# build-fuzz/run/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${COHENCELL_FUZZ_SECONDS:-60}"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cmake -S . -B build-fuzz -DCOHENCELL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DBUILD_TESTING=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j"$(nproc)"

work="$PWD/build-fuzz/run"
rm -rf "$work"
mkdir -p "$work/artifacts"
bash fuzz/make_seeds.sh "$work/seeds"

# target, dictionary
targets=(run_program free_format peak_list assign)
dicts=(fuzz/cohencell.dict fuzz/cohencell.dict fuzz/peaks.dict fuzz/peaks.dict)
status=0
pids=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  mkdir -p "$work/corpus-$target"
  "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -dict="${dicts[$i]}" -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 \
      "$work/corpus-$target" "$work/seeds/$target" > "$work/$target.log" 2>&1 &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${targets[$i]}: no finding in ${seconds} s"
    grep -E '^stat::number_of_executed_units' "$work/${targets[$i]}.log" || true
  else
    status=1
    echo "fuzz ${targets[$i]}: FINDING"
    tail -n 60 "$work/${targets[$i]}.log"
  fi
done
ls -l "$work/artifacts"
exit "$status"
