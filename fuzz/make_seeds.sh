#!/usr/bin/env bash
# Builds seed corpora from the end-to-end cases: for each case's .TRV file,
# the whole-program seed is the file, byte 0x1E and the case's console
# answers (with the default input name when the case's file is not TORVA.TRV);
# the free-format seed is a shape byte followed by the file. The peak-list
# and assignment seeds are the committed files of fuzz/corpus/peak_list and
# fuzz/corpus/assign: the materials and peak formats of tests/assign (the
# assignment's with its option bytes in front), and examples/quartz-peaks.csv.
# Usage: fuzz/make_seeds.sh OUT_DIR   (creates OUT_DIR/<target> for every target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$1"
mkdir -p "$out/run_program" "$out/free_format" "$out/peak_list" "$out/assign"
n=0
for trv in "$root"/tests/golden/*/*/files/*.TRV; do
  [ -f "$trv" ] || continue
  case_dir="$(dirname "$(dirname "$trv")")"
  [ -f "$case_dir/stdin" ] || continue
  n=$((n + 1))
  {
    cat "$trv"
    printf '\036'
    if [ "$(basename "$trv")" = TORVA.TRV ]; then
      cat "$case_dir/stdin"
    else
      printf '\n'
      tail -n +2 "$case_dir/stdin"
    fi
  } > "$out/run_program/golden-$n"
  # Shape byte 0xE5: five values, integer integer integer real real (a reflection line).
  { printf '\345'; tail -n +5 "$trv"; } > "$out/free_format/golden-$n"
done
for f in "$root"/fuzz/corpus/*/*; do
  [ -f "$f" ] && cp "$f" "$out/$(basename "$(dirname "$f")")/"
done
echo "seeds: $n cases"
