#!/usr/bin/env python3
"""Run the golden cases on a program that the C++ test harness cannot start.

    run_external.py --program CMD [ARG ...] [options] [-- ARG ...]

The golden test (tests/e2e/golden_test.cpp) starts a native Linux binary.
This runner applies the same rules to any command line, for example a
cross-built Windows program under Wine or a JavaScript build under node:

    run_external.py --program wine build-win/cohencell.exe \\
                    --variant windows --console-cr-ok
    run_external.py --program node out/cohencell.js

Each case tests/golden/<group>/<case>/ (a directory holding `stdin`) runs in
a fresh temporary directory: files/ is copied into it whole, the command runs
there with the bytes of `stdin` on standard input, and then
  - the exit status must be the number in expected/status;
  - standard output must be expected/stdout, byte for byte;
  - standard error must be expected/stderr, byte for byte, when that file
    exists, and must hold the text of expected/stderr_contains, when that
    file exists (its trailing line ends do not count); it must not be empty
    when the status is not 0;
  - every entry of expected/files/ must be in the directory with exactly its
    bytes, and any other entry of the directory must be one of files/,
    unchanged (a new or changed file is a failure).

Options
  --program CMD [ARG ...]  the command to run (required); it takes the words
                           up to the next option of this runner.  Words that
                           begin with a dash go after a final `--`, which
                           appends everything behind it to the command.
  --variant NAME           let expected-NAME/ override expected/ part by part:
                           its status, stdout, stderr or stderr_contains
                           replace the ones of expected/, and its files/
                           (when present) replaces expected/files/ as a
                           whole.  Meant only for what a platform's file
                           system decides (case rules of file names), never
                           for program output.
  --console-cr-ok          accept standard output (and standard error) with
                           every LF written as CR LF, as a Windows console
                           program prints text.  Report files are always
                           compared exactly.
  --filter GLOB            run only the cases whose "group/case" matches GLOB
                           (fnmatch); may be given more than once.
  --root DIR               the golden suite (default: this script's folder).
  --timeout SECONDS        limit for one case (default 60).
  --jobs N                 cases run at the same time (default 1).

Output: one line per failing case with its first difference, then a closing
line "N passed, M failed".  Exit status 0 when every case passed, 1 when any
failed (or no case was selected), 2 for a usage error.
"""

import argparse
import concurrent.futures
import fnmatch
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NOT_A_FILE = b"<not a file>"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def entries(directory):
    """Top-level entries of a directory: name -> bytes (NOT_A_FILE if not a file)."""
    found = {}
    if not os.path.isdir(directory):
        return found
    for name in os.listdir(directory):
        path = os.path.join(directory, name)
        if os.path.isfile(path) and not os.path.islink(path):
            found[name] = read_bytes(path)
        else:
            found[name] = NOT_A_FILE
    return found


def find_cases(root, filters):
    cases = []
    for group in sorted(os.listdir(root)):
        group_dir = os.path.join(root, group)
        if not os.path.isdir(group_dir):
            continue
        for name in sorted(os.listdir(group_dir)):
            case_dir = os.path.join(group_dir, name)
            if not os.path.isfile(os.path.join(case_dir, "stdin")):
                continue
            label = group + "/" + name
            if filters and not any(fnmatch.fnmatchcase(label, g) for g in filters):
                continue
            cases.append((label, case_dir))
    return cases


class Expectation:
    """What a case must give, with a variant's overrides applied."""

    def __init__(self, case_dir, variant):
        base = os.path.join(case_dir, "expected")
        over = os.path.join(case_dir, "expected-" + variant) if variant else None

        def pick(part):
            if over and os.path.exists(os.path.join(over, part)):
                return os.path.join(over, part)
            return os.path.join(base, part)

        self.status = int(read_bytes(pick("status")).decode("ascii").strip())
        self.stdout = read_bytes(pick("stdout"))
        stderr_path = pick("stderr")
        self.stderr = read_bytes(stderr_path) if os.path.isfile(stderr_path) else None
        needle_path = pick("stderr_contains")
        self.stderr_contains = None
        if os.path.isfile(needle_path):
            self.stderr_contains = read_bytes(needle_path).rstrip(b"\r\n")
        self.files = entries(pick("files"))


def shown(data, at):
    """A one-line excerpt of data around byte `at`, control bytes made visible."""
    start = max(0, at - 30)
    return repr(data[start:at + 30])[1:]


def first_difference(what, expected, actual):
    i = 0
    limit = min(len(expected), len(actual))
    while i < limit and expected[i] == actual[i]:
        i += 1
    return "%s differs at byte %d: expected %s, got %s" % (
        what, i, shown(expected, i), shown(actual, i))


def console_matches(expected, actual, cr_ok):
    if actual == expected:
        return True
    return cr_ok and actual == expected.replace(b"\n", b"\r\n")


def check(expect, status, out, err, given, after, cr_ok):
    """The first difference from the expectation, or None."""
    if status != expect.status:
        text = err.decode("utf-8", "replace").strip().replace("\n", " | ")
        return "status: expected %d, got %d (stderr: %s)" % (expect.status, status, text[:200])
    for name, wanted, actual in (("stdout", expect.stdout, out), ("stderr", expect.stderr, err)):
        if wanted is None or console_matches(wanted, actual, cr_ok):
            continue
        if cr_ok and b"\r\n" in actual:
            wanted = wanted.replace(b"\n", b"\r\n")
        return first_difference(name, wanted, actual)
    if expect.stderr_contains is not None:
        needle = expect.stderr_contains
        found = needle in err
        if not found and cr_ok:
            found = needle in err.replace(b"\r\n", b"\n")
        if not found:
            return "stderr lacks %r: it was %r" % (needle, err[:300])
    if status != 0 and not err:
        return "a failing run must say why on stderr: stderr is empty"
    for name in sorted(expect.files):
        if name not in after:
            return "file %s was not written" % name
        if after[name] != expect.files[name]:
            return first_difference("file " + name, expect.files[name], after[name])
    for name in sorted(after):
        if name in expect.files:
            continue
        if given.get(name) != after[name]:
            return "file %s was created or changed" % name
    return None


def run_case(case_dir, command, variant, cr_ok, timeout):
    """Runs one case; returns None when it passes, else the first difference."""
    try:
        expect = Expectation(case_dir, variant)
    except (OSError, ValueError) as exc:
        return "no usable expectation: %s" % exc
    stdin_bytes = read_bytes(os.path.join(case_dir, "stdin"))
    parent = tempfile.mkdtemp(prefix="cohencell-golden-")
    try:
        work = os.path.join(parent, "work")
        files_dir = os.path.join(case_dir, "files")
        if os.path.isdir(files_dir):
            shutil.copytree(files_dir, work, symlinks=True)
        else:
            os.mkdir(work)
        given = entries(work)
        try:
            proc = subprocess.run(command, cwd=work, input=stdin_bytes, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "no exit within %g s" % timeout
        except OSError as exc:
            return "cannot start %s: %s" % (command[0], exc)
        status = proc.returncode if proc.returncode >= 0 else 128 - proc.returncode
        return check(expect, status, proc.stdout, proc.stderr, given, entries(work), cr_ok)
    finally:
        for folder, dirs, _ in os.walk(parent):
            for d in dirs:
                os.chmod(os.path.join(folder, d), 0o700)
        shutil.rmtree(parent, ignore_errors=True)


def parse(argv):
    extra = []
    if "--" in argv:
        cut = argv.index("--")
        argv, extra = argv[:cut], argv[cut + 1:]
    parser = argparse.ArgumentParser(
        usage="%(prog)s --program CMD [ARG ...] [options] [-- ARG ...]",
        description="Run the golden cases on an external command (see the module docstring).")
    parser.add_argument("--program", nargs="+", required=True, metavar="CMD",
                        help="command line to run; a final `-- ARG...` is appended to it")
    parser.add_argument("--variant", default=None, help="use expected-VARIANT/ overrides")
    parser.add_argument("--console-cr-ok", action="store_true",
                        help="accept CR LF line ends on stdout and stderr")
    parser.add_argument("--filter", action="append", default=[], metavar="GLOB",
                        help="run only cases whose group/case matches GLOB")
    parser.add_argument("--root", default=HERE, help="golden suite directory")
    parser.add_argument("--timeout", type=float, default=60.0, help="seconds allowed per case")
    parser.add_argument("--jobs", type=int, default=1, help="cases run at the same time")
    args = parser.parse_args(argv)
    args.program = args.program + extra
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    return args


def main(argv):
    args = parse(argv)
    command = list(args.program)
    # A program given by a path is found from any case directory.
    for i, word in enumerate(command):
        if os.sep in word and os.path.exists(word):
            command[i] = os.path.abspath(word)
    cases = find_cases(args.root, args.filter)
    if not cases:
        print("no golden case selected under %s" % args.root)
        print("0 passed, 0 failed")
        return 1
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        outcomes = list(pool.map(
            lambda c: run_case(c[1], command, args.variant, args.console_cr_ok, args.timeout), cases))
    failed = 0
    for (label, _), problem in zip(cases, outcomes):
        if problem is not None:
            failed += 1
            print("FAIL %s: %s" % (label, problem))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
