#!/bin/sh
# The probe must fail, and for the reason meant: its private header is not
# found (not a broken build of something else).
build=$1
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if cmake --build "$build" --target private_include_probe > "$log" 2>&1; then
    echo "a program that includes engine/refine.hpp was built: src/ is on a front end's include path" >&2
    exit 1
fi
if ! grep -q "engine/refine.hpp: No such file" "$log"; then
    echo "the probe failed for another reason than its private include:" >&2
    cat "$log" >&2
    exit 1
fi
echo "a private include from a front end fails to build"
