#!/usr/bin/env bash
# A Release build with every warning an error (the normal build keeps
# warnings as warnings, so that a new compiler cannot break the README's
# commands).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-werror -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror > /dev/null
cmake --build build-werror -j"$(nproc)"
echo "release -Werror build: clean"
