#!/usr/bin/env bash
# A Release build of everything (the programs, the tests, the benchmarks and
# the Python module) with every warning an error: the normal build keeps
# warnings as warnings, so that a new compiler cannot break the README's
# commands. The Python stage tests the module of this build.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-werror -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror -DCOHENCELL_PYTHON=ON > /dev/null
cmake --build build-werror -j"$(nproc)"
echo "release -Werror build: clean"
