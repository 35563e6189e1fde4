#!/usr/bin/env bash
# The whole test suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; the first report of either stops the run.
# Optimised at -O1, the sanitizers' usual level, with line tables only (-g1,
# enough for the reports' stack traces): the build takes two fifths less
# processor time than at -O2 -g, and the tests run about a tenth slower.
set -euo pipefail
cd "$(dirname "$0")/../.."
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-sanitize -DCOHENCELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
cmake --build build-sanitize -j"$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
