#!/usr/bin/env python3
"""Generate or check the expected results of golden test cases.

    make_expected.py [--check] [--program CMD] CASEDIR...

A case directory holds
    files/   the files put in the working directory before the run
    stdin    the console answers (missing means empty input)
and receives
    expected/stdout        console output, bytes
    expected/stderr        standard error, bytes (empty for a clean run)
    expected/status        exit status, decimal digits and a newline
    expected/files/NAME    every file that is new or changed after the run

Each case runs in a fresh temporary directory.  By default the program run
is the Python reference model beside this script.  --check compares with
the expected/ already present and prints the differences instead of
writing, each differing case with the first difference of every part
that differs; the exit status is 1 when any case differs.  --program runs
another executable instead of the model (for example the built cohencell),
which is mostly useful together with --check.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.join(HERE, "cohencell_model.py")


def snapshot(root):
    """Map of relative path -> bytes for every regular file under root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            with open(path, "rb") as f:
                found[rel] = f.read()
    return found


def run_case(case, command):
    files_dir = os.path.join(case, "files")
    stdin_path = os.path.join(case, "stdin")
    stdin_data = b""
    if os.path.exists(stdin_path):
        with open(stdin_path, "rb") as f:
            stdin_data = f.read()
    tmp = tempfile.mkdtemp(prefix="cohencell_case_")
    try:
        work = os.path.join(tmp, "work")
        if os.path.isdir(files_dir):
            shutil.copytree(files_dir, work)
        else:
            os.mkdir(work)
        before = snapshot(work)
        proc = subprocess.run(command, cwd=work, input=stdin_data,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        after = snapshot(work)
    finally:
        pass
    changed = {rel: data for rel, data in after.items()
               if before.get(rel) != data}
    shutil.rmtree(tmp, ignore_errors=True)
    return proc.stdout, proc.returncode, changed, proc.stderr


def read_expected(case):
    exp = os.path.join(case, "expected")
    with open(os.path.join(exp, "stdout"), "rb") as f:
        out = f.read()
    with open(os.path.join(exp, "stderr"), "rb") as f:
        err = f.read()
    with open(os.path.join(exp, "status"), "rb") as f:
        status = f.read()
    files_dir = os.path.join(exp, "files")
    files = snapshot(files_dir) if os.path.isdir(files_dir) else {}
    return out, err, status, files


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            break
    else:
        i = n
    line = a[:i].count(b"\n") + 1
    return i, line


def describe(label, want, got):
    off, line = first_difference(want, got)
    lo = max(0, off - 40)
    return ("  %s differs at byte %d (line %d): expected %r, got %r"
            % (label, off, line, want[lo:off + 40], got[lo:off + 40]))


def write_expected(case, out, err, status, changed):
    exp = os.path.join(case, "expected")
    os.makedirs(exp, exist_ok=True)
    with open(os.path.join(exp, "stdout"), "wb") as f:
        f.write(out)
    with open(os.path.join(exp, "stderr"), "wb") as f:
        f.write(err)
    # superseded by the exact stderr
    contains = os.path.join(exp, "stderr_contains")
    if os.path.exists(contains):
        os.remove(contains)
    with open(os.path.join(exp, "status"), "wb") as f:
        f.write(b"%d\n" % status)
    files_dir = os.path.join(exp, "files")
    shutil.rmtree(files_dir, ignore_errors=True)
    os.makedirs(files_dir)
    for rel, data in changed.items():
        path = os.path.join(files_dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def check_case(case, out, err, status, changed):
    try:
        want_out, want_err, want_status, want_files = read_expected(case)
    except OSError as exc:
        return ["  no expected results: %s" % exc]
    problems = []
    if want_out != out:
        problems.append(describe("stdout", want_out, out))
    if want_err != err:
        problems.append(describe("stderr", want_err, err))
    if want_status != b"%d\n" % status:
        problems.append("  status: expected %r, got %d"
                        % (want_status.decode(errors="replace").strip(), status))
    for rel in sorted(set(want_files) | set(changed)):
        if rel not in changed:
            problems.append("  file %s: expected, not produced" % rel)
        elif rel not in want_files:
            problems.append("  file %s: produced, not expected" % rel)
        elif want_files[rel] != changed[rel]:
            problems.append(describe("file " + rel, want_files[rel],
                                     changed[rel]))
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with expected/ instead of writing")
    parser.add_argument("--program", default=None,
                        help="executable to run instead of the model")
    parser.add_argument("cases", nargs="+", metavar="CASEDIR")
    args = parser.parse_args()
    if args.program:
        command = [os.path.abspath(args.program)]
    else:
        command = [sys.executable, MODEL]
    failed = 0
    for case in args.cases:
        out, status, changed, err = run_case(case, command)
        if args.check:
            problems = check_case(case, out, err, status, changed)
            if problems:
                failed += 1
                print("DIFF %s" % case)
                for p in problems:
                    print(p)
            else:
                print("ok   %s" % case)
        else:
            write_expected(case, out, err, status, changed)
            print("wrote %s (status %d, %d file(s))"
                  % (case, status, len(changed)))
    if args.check:
        print("%d of %d case(s) differ" % (failed, len(args.cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
