#!/usr/bin/env python3
"""The node form against the native program on spoiled inputs.

    differential.py --native PROGRAM --node OUT/cohencell.js --examples DIR
                    [--count N] [--seed S] [--jobs J] [--keep DIR]

Each case is a shipped example with one to three values set at the edges of
the range of a double (the wavelength, the radius, a trial length or angle,
a weight, an observed 2-theta, the code-1 constants, a line indexed 0 0 0),
on a random crystal-system code and correction code. Most of them end with
a floating-point error somewhere in the refinement. Both programs run on the
same file and answers; their standard output, standard error, exit status
and report must be the same bytes. A differing case is written to --keep
(as CASE.TRV and CASE.stdin) and the run fails.
"""

import argparse
import concurrent.futures
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

EDGES = [0.0, 1e-320, 1e-300, 1e-160, 1e160, 1e200, 1e300, 1e308, -1e308]
WAVELENGTHS = [0.0, 1e-320, 1e-200, 1e155, 1e160, 1e308, -1.54, 3.0, 100.0]
ANGLES = [0.0, 180.0, 120.0, 60.0, 1e308, 360.0, 10.0, 170.0, 90.0000001]
TWO_THETAS = [179.99, 180.0, 1e-4, 1e308, 360.0, 1e-320, 400.0, -30.0]


def spoiled_case(rng, bases):
    lines = rng.choice(bases)
    wavelength, radius = lines[1].split()[:2]
    cell = lines[3].split()[:6]
    lines_hkl = [line.split()[:5] for line in lines[4:] if line.strip()]
    system, code = rng.randint(1, 8), rng.randint(1, 5)
    constants = [0.0, 0.0, 0.0]

    def edge():
        return rng.choice([1, -1]) * rng.choice(EDGES)

    for _ in range(rng.randint(1, 3)):
        what = rng.randrange(10)
        if what < 3:
            constants[what] = edge()
        elif what == 3:
            radius = repr(edge())
        elif what == 4:
            wavelength = repr(rng.choice(WAVELENGTHS))
        elif what == 5:
            cell[rng.randrange(3)] = repr(edge())
        elif what == 6:
            cell[3 + rng.randrange(3)] = repr(rng.choice(ANGLES))
        elif what == 7:
            rng.choice(lines_hkl)[4] = repr(edge())
        elif what == 8:
            rng.choice(lines_hkl)[3] = repr(rng.choice(TWO_THETAS))
        else:
            rng.choice(lines_hkl)[:3] = ["0", "0", "0"]
    text = "\n".join([lines[0], wavelength + " " + radius, str(system), " ".join(cell)] +
                     [" ".join(line) for line in lines_hkl]) + "\n"
    answers = "\n\n%d\n" % code + ("%r %r %r\n" % tuple(constants) if code == 1 else "")
    return text.encode("latin-1"), answers.encode("ascii")


def run(command, text, answers):
    with tempfile.TemporaryDirectory() as work:
        pathlib.Path(work, "TORVA.TRV").write_bytes(text)
        done = subprocess.run(command, cwd=work, input=answers, capture_output=True, timeout=60)
        report = pathlib.Path(work, "TORVA.OUT")
        return done.returncode, done.stdout, done.stderr, report.read_bytes() if report.exists() else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", required=True)
    parser.add_argument("--node", required=True)
    parser.add_argument("--examples", required=True, type=pathlib.Path)
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--keep", type=pathlib.Path)
    args = parser.parse_args()

    bases = [(args.examples / name).read_text(encoding="latin-1").splitlines()
             for name in ("TORVA.TRV", "QUARTZ.TRV", "CORUNDUM.TRV", "INDIUM.TRV")]
    rng = random.Random(args.seed)
    cases = [spoiled_case(rng, bases) for _ in range(args.count)]
    native = [os.path.abspath(args.native)]
    node = ["node", os.path.abspath(args.node)]

    def compare(index):
        text, answers = cases[index]
        return index, run(native, text, answers), run(node, text, answers)

    differing, endings = [], {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for index, expected, actual in pool.map(compare, range(len(cases))):
            endings[expected[0]] = endings.get(expected[0], 0) + 1
            if expected != actual:
                differing.append(index)
                print("case %d differs: native status %d %r, node status %d %r" %
                      (index, expected[0], expected[2][:160], actual[0], actual[2][:160]))
                if args.keep:
                    args.keep.mkdir(parents=True, exist_ok=True)
                    (args.keep / ("case%d.TRV" % index)).write_bytes(cases[index][0])
                    (args.keep / ("case%d.stdin" % index)).write_bytes(cases[index][1])
    statuses = ", ".join("%d with status %d" % (n, s) for s, n in sorted(endings.items()))
    print("%d of %d spoiled cases alike (%s), %d differ" %
          (len(cases) - len(differing), len(cases), statuses, len(differing)))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
