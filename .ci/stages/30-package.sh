#!/usr/bin/env bash
# The Debian package and the installed program: builds the .deb with CPack and
# checks what it holds, then installs into a temporary prefix and runs the
# installed cohencell on an installed example and lints its man page.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target cohencell

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "no package version in CPackConfig.cmake" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "package check: $*" >&2; exit 1; }

echo "-- building the Debian package (version $version)"
(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb="$work/pkg/cohencell_${version}_amd64.deb"
[ -f "$deb" ] || fail "expected $deb; found: $(ls "$work/pkg")"

info=$(dpkg-deb --info "$deb")
# Linked dynamically, a program depends on libc6 and libstdc++6; linked
# fully static (COHENCELL_STATIC, the default of a release build) on no
# shared library at all. cohencell-peaks links xylib, which Debian ships as
# a shared library only, so the package depends on libxy3v5 too. A package
# of static programs only has no Depends.
dpkg-deb -x "$deb" "$work/unpacked"
depends=()
for program in "$work"/unpacked/usr/bin/*; do
    if readelf -d "$program" | grep -q NEEDED; then
        depends+=("Depends: .*libc6" "Depends: .*libstdc++6")
        if readelf -d "$program" | grep -q 'NEEDED.*libxy\.so'; then depends+=("Depends: .*libxy3v5"); fi
    fi
done
if [ ${#depends[@]} -eq 0 ]; then
    ! grep -q "^ Depends:" <<<"$info" || fail "the programs are static, yet the package has a Depends:"$'\n'"$info"
fi
for field in "Package: cohencell" "Version: $version" "Architecture: amd64" "Section: science" \
             "Maintainer: " "${depends[@]}" "Description: refine unit-cell"; do
    grep -q "^ $field" <<<"$info" || fail "control field '$field' missing:"$'\n'"$info"
done
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/cohencell ./usr/share/man/man1/cohencell.1 \
            ./usr/share/doc/cohencell/QUARTZ.TRV ./usr/share/doc/cohencell/QUARTZ.OUT \
            ./usr/share/doc/cohencell/LICENSE ./usr/share/doc/cohencell/CHANGELOG.md; do
    grep -q " $path\$" <<<"$contents" || fail "$path not in the package:"$'\n'"$contents"
done
cmp LICENSE <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/cohencell/LICENSE) ||
    fail "the packaged LICENSE is not the source tree's"
echo "-- $deb holds the program, its man page, the examples and the licence"

# The unpacked package and an install into a fresh prefix must both give a
# working program: refine the installed quartz example and compare its report
# with the one shipped beside it.
check_installed() {
    local root=$1 docdir=$2 run
    run=$(mktemp -d -p "$work")
    cp "$docdir/QUARTZ.TRV" "$run/"
    local out status=0
    out=$(cd "$run" && printf 'QUARTZ\nQUARTZ\n2\n' | "$root/bin/cohencell" 2>&1) || status=$?
    [ "$status" -eq 0 ] || fail "$root/bin/cohencell exited with $status:"$'\n'"$out"
    grep -qx " cohencell $version" <<<"$out" || fail "banner lacks ' cohencell $version'"
    grep -qx "Stop - Program terminated." <<<"$out" || fail "no stop line from $root/bin/cohencell"
    cmp "$run/QUARTZ.OUT" "$docdir/QUARTZ.OUT" || fail "report differs from the installed QUARTZ.OUT"
    sh docs/lint-man.sh "$root/share/man/man1/cohencell.1"
}

dpkg-deb -x "$deb" "$work/unpacked"
check_installed "$work/unpacked/usr" "$work/unpacked/usr/share/doc/cohencell"
echo "-- the unpacked package runs"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
check_installed "$prefix" "$prefix/share/doc/cohencell"
if command -v man >/dev/null 2>&1; then
    MANPATH="$prefix/share/man" man -w cohencell | grep -q "^$prefix/share/man/man1/cohencell.1" ||
        fail "man does not find the installed page"
fi
echo "-- cmake --install into $prefix gives a working cohencell and man page"
