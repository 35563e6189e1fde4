#!/usr/bin/env bash
# cohencell-peaks: a simulated pattern through the program gives a peak list,
# JSON that parses and an SVG that is valid XML and renders; the program and
# its man page install; and the browser's share of the code (text and pdCIF
# readers, background, search, fit, writers) compiled with emscripten gives
# the same peak list as the native build, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

cmake -S . -B build > /dev/null
cmake --build build -j"$(nproc)" --target cohencell-peaks peaks_simulate peaks_web_check > /dev/null
tool=build/bin/cohencell-peaks
test -x "$tool" || { echo "peaks stage: $tool was not built" >&2; exit 1; }
work=$(mktemp -d)
prefix=$(mktemp -d)
trap 'rm -rf "$work" "$prefix"' EXIT

build/tests/peaks/peaks_simulate quartz > "$work/quartz.csv"
"$tool" "$work/quartz.csv" --anode Cu -o "$work/quartz.peaks" --json "$work/quartz.json" --svg "$work/quartz.svg" \
  > "$work/table.txt" 2> "$work/notes.txt"
grep -qx 'two_theta,two_theta_esd,d,height,fwhm,area,flag' "$work/quartz.peaks"
jq -e '.peaks | length > 40' "$work/quartz.json" > /dev/null
xmllint --noout "$work/quartz.svg"
rsvg-convert "$work/quartz.svg" -o "$work/quartz.png"
test -s "$work/quartz.png"
"$tool" --version | grep -q '^cohencell-peaks '

cmake --install build --prefix "$prefix" > /dev/null
test -x "$prefix/bin/cohencell-peaks"
test -f "$prefix/share/man/man1/cohencell-peaks.1"
sh docs/lint-man.sh "$prefix/share/man/man1/cohencell-peaks.1"

if command -v em++ > /dev/null 2>&1; then
  # Debian's emscripten runs its optimizer on node with acorn from node's
  # shared modules; its C library headers must not meet the host's, so the
  # header-only libraries come through a folder of links.
  for dir in /usr/share/nodejs /usr/lib/nodejs /usr/lib/node_modules; do
    if [ -d "$dir/acorn" ]; then export NODE_PATH="$dir"; break; fi
  done
  mkdir "$work/include"
  for header in /usr/include/eigen3/Eigen /usr/include/eigen3/unsupported /usr/include/gemmi /usr/include/tao \
                /usr/include/nlohmann; do
    ln -s "$header" "$work/include/$(basename "$header")"
  done
  sources=(tests/peaks/web_check.cpp src/engine/kalpha.cpp web/libm_cr.cpp
           src/pattern/pattern_common.cpp src/pattern/pattern_text.cpp src/pattern/pattern_cif.cpp
           src/pattern/read_pattern.cpp
           src/peaks/filters.cpp src/peaks/search.cpp src/peaks/fit.cpp src/peaks/find_peaks.cpp
           src/peaks/writers.cpp src/peaks/svg.cpp)
  em++ -std=c++20 -O2 -fexceptions -ffp-contract=off -fno-fast-math -Wall -Wextra -Werror \
    -include web/compat/libcxx13.hpp -I"$work/include" -Iinclude -Isrc/peaks "${sources[@]}" \
    -o "$work/web_check.js" -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
  # The same pattern as text and as a pdCIF.
  { printf 'data_quartz\nloop_\n_pd_meas_2theta_scan\n_pd_meas_counts_total\n'
    grep -v '^[#2]' "$work/quartz.csv" | tr ',' ' '; } > "$work/quartz.cif"
  for pattern in quartz.csv quartz.cif; do
    (cd "$work" && "$root/build/tests/peaks/peaks_web_check" "$pattern" > "native-$pattern.txt")
    (cd "$work" && node web_check.js "$pattern" > "web-$pattern.txt")
    cmp "$work/native-$pattern.txt" "$work/web-$pattern.txt"
  done
  echo "peaks stage: the WebAssembly build gives the native peak list for text and pdCIF"
else
  echo "peaks stage: em++ not installed, the WebAssembly comparison is skipped"
fi
echo "peaks stage: simulated pattern to peak list, JSON and SVG (valid, renders); install complete"
