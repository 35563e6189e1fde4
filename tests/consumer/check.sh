#!/bin/sh
# Installs the build tree BUILD, builds tests/consumer against the install
# alone and checks what it prints: the report of examples/QUARTZ.TRV with
# code 2 is examples/QUARTZ.OUT byte for byte.
set -eu
build=$1
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component Development > /dev/null
# Only the package's own folder is searched: nothing of the source tree.
cmake -S "$source_dir/tests/consumer" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" > "$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --verbose > "$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
if grep -q -- "-I$source_dir" "$work/build.log"; then
    echo "the outside program was compiled with the source tree on its include path" >&2; exit 1
fi
"$work/build/refine_one" "$source_dir/examples/QUARTZ.TRV" 2 > "$work/QUARTZ.OUT"
cmp "$work/QUARTZ.OUT" "$source_dir/examples/QUARTZ.OUT"
"$work/build/pattern_formats" | grep -q "XRDML"
echo "an outside program built against the installed package refines QUARTZ.TRV as the examples show"
