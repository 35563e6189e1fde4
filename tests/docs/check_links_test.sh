#!/bin/sh
# docs/check-links.sh on its fixture: it must fail, naming exactly the two
# broken links (a missing page, a missing heading) and none of the links
# that resolve or that stand in code.
set -u
cd "$(dirname "$0")/../.." || exit 1
expected='tests/docs/links-fixture.md:17: missing.md: no file tests/docs/missing.md
tests/docs/links-fixture.md:18: ../../docs/guide.md#no-such-heading: no heading #no-such-heading in tests/docs/../../docs/guide.md'
out=$(sh docs/check-links.sh tests/docs/links-fixture.md 2>/dev/null)
status=$?
if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
    echo "check-links.sh on its fixture: status $status, output:"
    printf '%s\n' "$out"
    echo "expected status 1 and:"
    printf '%s\n' "$expected"
    exit 1
fi
echo "check-links.sh finds the fixture's two broken links and no others"
