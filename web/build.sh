#!/usr/bin/env bash
# Builds cohencell with emscripten into OUT_DIR:
#   OUT_DIR/cohencell.js   the console program for node (node OUT_DIR/cohencell.js
#                          behaves as the native cohencell: same answers on
#                          standard input, files in the working directory,
#                          same output, report bytes and exit status);
#   OUT_DIR/site/          the static page: index.html, one self-contained file
#                          (engine, examples, style and script inlined), that
#                          works opened from file:// and from any static host.
# Needs emcc (Debian: emscripten), node and python3.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: web/build.sh OUT_DIR" >&2
    exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build="$out/build"

# emscripten's JavaScript optimizer runs on node and needs acorn, which Debian
# installs as a shared node module rather than beside emscripten.
if [ -z "${NODE_PATH:-}" ]; then
    for dir in /usr/share/nodejs /usr/lib/nodejs /usr/lib/node_modules; do
        if [ -d "$dir/acorn" ]; then
            export NODE_PATH="$dir"
            break
        fi
    done
fi

emcmake cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="-fexceptions" >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" --target cohencell cohencell_page

cp "$build/bin/cohencell.js" "$out/cohencell.js"
mkdir -p "$out/site"
version=$(sed -n 's/^project(cohencell VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
python3 "$here/assemble_page.py" --engine "$build/cohencell_page.js" \
    --examples "$here/../examples" --page "$here/page" --version "$version" --out "$out/site/index.html"
echo "built $out/cohencell.js and $out/site/index.html"
