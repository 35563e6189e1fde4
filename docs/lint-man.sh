#!/bin/sh
# Renders a man page and fails on any warning or error: with groff (all
# warnings on) where it is installed, else with mandoc's linter.
set -u
page=${1:?usage: lint-man.sh PAGE}
[ -r "$page" ] || { echo "lint-man.sh: cannot read $page" >&2; exit 1; }
if command -v groff >/dev/null 2>&1; then
    messages=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
    status=$?
elif command -v mandoc >/dev/null 2>&1; then
    messages=$(mandoc -T lint -W warning "$page" 2>&1)
    status=$?
else
    # 77: reported by CTest as skipped (CI installs groff).
    echo "lint-man.sh: neither groff nor mandoc is installed" >&2
    exit 77
fi
if [ "$status" -ne 0 ] || [ -n "$messages" ]; then
    printf '%s\n' "$messages" >&2
    echo "lint-man.sh: $page does not render cleanly (status $status)" >&2
    exit 1
fi
echo "$page renders without warnings"
