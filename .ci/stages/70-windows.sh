#!/usr/bin/env bash
# Windows: cross-build cohencell.exe and cohencell-diagnose.exe with MinGW-w64,
# check that they import only system DLLs, run the platform's floating-point
# check, the golden suite and cohencell-diagnose (against the Linux program)
# under Wine, and build the zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=$(nproc)

check=$(mktemp -d)
export WINEPREFIX="$check/wine-prefix"
cleanup() {
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    # The server's socket folder, named after the prefix's device and inode.
    server=$(stat -c '%d %i' "$WINEPREFIX" | { read -r dev ino; printf 'server-%x-%x' "$dev" "$ino"; })
    for dir in "${TMPDIR:-/tmp}"/wine-*/"$server" "${TMPDIR:-/tmp}"/.wine-"$(id -u)"/"$server"; do
      if [ -d "$dir" ]; then rm -rf "$dir"; rmdir "$(dirname "$dir")" 2>/dev/null || true; fi
    done
  fi
  rm -rf "$check"
}
trap cleanup EXIT

# Quiet unless it fails.
quietly() { "$@" > "$check/log" 2>&1 || { cat "$check/log"; return 1; }; }

echo "-- cross build"
# A Release build with warnings as errors.
quietly cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS=-Werror
quietly cmake --build build-win -j"$jobs"
quietly cmake --build build-win -j"$jobs" --target fp_platform_test
programs=(build-win/bin/cohencell.exe build-win/bin/cohencell-diagnose.exe build-win/bin/cohencell-assign.exe
          build-win/bin/cohencell-peaks.exe)

echo "-- imports (system DLLs only)"
system_dlls='^(kernel32|msvcrt|advapi32|user32|ws2_32|shell32|ole32|bcrypt|ntdll)\.dll$'
for exe in "${programs[@]}"; do
  imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}')
  echo "$exe:" $imports
  for dll in $imports; do
    if ! echo "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$system_dlls"; then
      echo "$exe imports $dll, which is not a system DLL" >&2
      exit 1
    fi
  done
done

# One fresh Wine prefix and one wineserver for the whole stage, headless
# (no display; Mono and Gecko are not wanted).
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
# Without address-space randomisation: with it, about one Wine start in a few
# thousand fails ("failed to map the shared user data") before the program runs.
wine() { setarch -R wine "$@"; }
wineserver -p
quietly setarch -R wineboot --init

echo "-- platform floating-point check under Wine"
wine build-win/tests/platform/fp_platform_test.exe

echo "-- golden suite under Wine"
python3 tests/golden/run_external.py --variant windows --console-cr-ok --jobs "$jobs" \
        --program setarch -- -R wine build-win/bin/cohencell.exe

echo "-- spoiled inputs under Wine against Linux"
quietly cmake -S . -B build
quietly cmake --build build -j"$jobs" --target cohencell cohencell-diagnose cohencell-assign cohencell-peaks
# The web forms' differential test runs its program as "node PROGRAM": here a
# stand-in runs the Windows program under Wine, console lines without CR.
mkdir "$check/shim"
cat > "$check/shim/node" <<'SHIM'
#!/usr/bin/env python3
import subprocess, sys
run = subprocess.run(["setarch", "-R", "wine"] + sys.argv[1:], stdin=sys.stdin, capture_output=True)
sys.stdout.buffer.write(run.stdout.replace(b"\r\n", b"\n"))
sys.stderr.buffer.write(run.stderr.replace(b"\r\n", b"\n"))
sys.exit(run.returncode)
SHIM
chmod +x "$check/shim/node"
PATH="$check/shim:$PATH" python3 web/test/differential.py --native build/bin/cohencell --node build-win/bin/cohencell.exe \
    --examples examples --count 400 --jobs "$jobs" --keep "$check/differing" | tail -n 1

echo "-- diagnose under Wine against Linux"
for side in linux windows; do
  mkdir "$check/$side"
  cp examples/SPOILED.TRV "$check/$side/"
  cp tests/golden/failures/err_math_trial_angles/files/TORVA.TRV "$check/$side/ANGLES.TRV"
done
# Same status, same console text modulo CR, same plot bytes.
same_diagnosis() {
  (cd "$check/linux" && set +e; "$root/build/bin/cohencell-diagnose" "$@" > stdout 2> stderr; echo $? > status)
  (cd "$check/windows" && set +e; wine "$root/build-win/bin/cohencell-diagnose.exe" "$@" > stdout 2> stderr
   echo $? > status)
  local part differs=0
  for part in status stdout stderr; do
    if ! tr -d '\r' < "$check/windows/$part" | cmp -s "$check/linux/$part" -; then
      echo "cohencell-diagnose $*: $part differs (< Linux, > Windows)"
      tr -d '\r' < "$check/windows/$part" | diff "$check/linux/$part" - || true
      differs=1
    fi
  done
  [ "$differs" = 0 ] || return 1
  if [ -e "$check/linux/residuals.svg" ]; then
    cmp "$check/linux/residuals.svg" "$check/windows/residuals.svg"
    rm "$check/linux/residuals.svg" "$check/windows/residuals.svg"
  fi
  echo "same: cohencell-diagnose $* (status $(cat "$check/linux/status"))"
}
same_diagnosis SPOILED.TRV --svg residuals.svg
grep -q $'\r$' "$check/windows/stdout" || { echo "diagnose console lines lack CR LF" >&2; exit 1; }
same_diagnosis SPOILED.TRV --code 5 --svg residuals.svg
same_diagnosis SPOILED.TRV --code 1 --zero 1.5d-2 --ssd 0.1 --mu 2
same_diagnosis ANGLES.TRV

echo "-- the command line under Wine against Linux"
mkdir "$check/cli"
cp examples/QUARTZ.TRV examples/CORUNDUM.TRV "$check/cli/"
(cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" QUARTZ.TRV --json q.json --cif q.cif > stdout 2> stderr)
test ! -s "$check/cli/stdout" || { echo "the command line printed on success" >&2; exit 1; }
cmp examples/QUARTZ.OUT "$check/cli/QUARTZ.OUT"
# The same results again, over the files of the first run: each is written
# beside its file and renamed over it (MoveFileExA, MOVEFILE_REPLACE_EXISTING).
cp "$check/cli/q.json" "$check/cli/q1.json"
printf 'old\r\n' > "$check/cli/QUARTZ.OUT"
(cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" QUARTZ.TRV --json q.json --cif q.cif > stdout 2> stderr)
cmp examples/QUARTZ.OUT "$check/cli/QUARTZ.OUT"
cmp "$check/cli/q1.json" "$check/cli/q.json" && rm "$check/cli/q1.json"
if ls -a "$check/cli" | grep -q '\.tmp$'; then echo "a temporary results file was left behind" >&2; exit 1; fi
(cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" CORUNDUM.TRV --code 5 --report - > corundum.out)
(cd "$check/cli" && "$root/build/bin/cohencell" CORUNDUM.TRV --code 5 --report - > corundum-linux.out \
                 && "$root/build/bin/cohencell" QUARTZ.TRV --report linux.out --cif linux.cif)
cmp "$check/cli/corundum-linux.out" "$check/cli/corundum.out"  # the report on stdout keeps its CR LF only
cmp "$check/cli/linux.cif" "$check/cli/q.cif"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$check/cli/q.json"
# A Windows path: the CIF block is named after the file, not its folders.
mkdir "$check/cli/sub" && cp examples/QUARTZ.TRV "$check/cli/sub/"
(cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" 'sub\QUARTZ.TRV' --report NUL --cif - > sub.cif)
tr -d '\r' < "$check/cli/sub.cif" | grep -qx 'data_QUARTZ' \
  || { echo "the CIF block of sub\\QUARTZ.TRV is not data_QUARTZ" >&2; exit 1; }
# Names that Windows takes for one file: the case of letters, a .\ or a ..;
# the input by another case is refused too, and stays as it was.
for outputs in "--json r.json --cif .\\r.json" "--json r.json --cif R.JSON" "--json sub\\..\\r.json --cif r.json" \
               "--cif quartz.trv"; do
  set +e
  # shellcheck disable=SC2086
  (cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" QUARTZ.TRV $outputs > /dev/null 2>&1); status=$?
  set -e
  [ "$status" = 1 ] && [ ! -e "$check/cli/r.json" ] || { echo "QUARTZ.TRV $outputs was not refused under Wine" >&2; exit 1; }
  cmp examples/QUARTZ.TRV "$check/cli/QUARTZ.TRV"
done
set +e
(cd "$check/cli" && wine "$root/build-win/bin/cohencell.exe" --code 9 QUARTZ.TRV > /dev/null 2>&1); status=$?
set -e
[ "$status" = 1 ] || { echo "a bad option ended with status $status under Wine" >&2; exit 1; }
echo "same: the command line's report, report on stdout and CIF, results written over old ones; JSON parses; a bad option gives status 1"

echo "-- cohencell-assign and cohencell-peaks under Wine against Linux"
mkdir "$check/road" "$check/road-linux"
for dir in road road-linux; do cp examples/quartz-peaks.csv examples/quartz-pattern.csv "$check/$dir/"; done
assign_args=(quartz-peaks.csv --wavelength 1.540598 --system 4 --cell 4.94 4.94 5.38 90 90 120 -o QZ.TRV --json qz.json)
(cd "$check/road-linux" && "$root/build/bin/cohencell-assign" "${assign_args[@]}" > table.txt 2> stderr.txt)
(cd "$check/road" && wine "$root/build-win/bin/cohencell-assign.exe" "${assign_args[@]}" > table.txt 2> stderr.txt)
for part in table.txt stderr.txt; do
  tr -d '\r' < "$check/road/$part" | cmp "$check/road-linux/$part" - || { echo "cohencell-assign: $part differs" >&2; exit 1; }
done
cmp "$check/road-linux/QZ.TRV" "$check/road/QZ.TRV"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$check/road/qz.json"
# The pattern read as text (the instruments' binary formats come through
# xylib, which the cross build has not): the same peak list.
(cd "$check/road-linux" && "$root/build/bin/cohencell-peaks" quartz-pattern.csv --anode Cu -o q.peaks > /dev/null 2>&1)
(cd "$check/road" && wine "$root/build-win/bin/cohencell-peaks.exe" quartz-pattern.csv --anode Cu -o q.peaks > /dev/null 2>&1)
cmp "$check/road-linux/q.peaks" "$check/road/q.peaks"
echo "same: cohencell-assign's table, warnings and .TRV; cohencell-peaks' peak list"

echo "-- zip"
(cd build-win && cpack -G ZIP > /dev/null)
zip_file=$(ls build-win/cohencell-*-windows-x86_64.zip)
python3 -m zipfile -l "$zip_file"
python3 -m zipfile -e "$zip_file" "$check/zip"
unpacked=$(ls -d "$check"/zip/cohencell-*-windows-x86_64)
for need in cohencell.exe cohencell-diagnose.exe cohencell-assign.exe cohencell-peaks.exe README.md README.txt LICENSE \
            CHANGELOG.md cohencell.txt cohencell-diagnose.txt cohencell-assign.txt cohencell-peaks.txt \
            examples/QUARTZ.TRV examples/QUARTZ.OUT examples/quartz-peaks.csv examples/quartz-pattern.csv; do
  test -s "$unpacked/$need" || { echo "$zip_file lacks $need" >&2; exit 1; }
done
# Windows text: every line of README.txt ends in CR LF; nothing but the
# package's own folders.
python3 - "$unpacked/README.txt" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
assert data.count(b"\n") == data.count(b"\r\n") > 10, "README.txt is not CR LF text"
PY
for stray in bin share lib include; do
  [ ! -e "$unpacked/$stray" ] || { echo "$zip_file holds a folder $stray" >&2; exit 1; }
done
# The packed program gives the shipped example report.
rm "$unpacked/examples/QUARTZ.OUT"
(cd "$unpacked/examples" && printf 'QUARTZ\nQUARTZ\n2\n' | wine ../cohencell.exe > /dev/null)
cmp examples/QUARTZ.OUT "$unpacked/examples/QUARTZ.OUT"
echo "windows stage: cross-built, system imports only, golden suite and diagnose pass under Wine, zip complete"
