#!/usr/bin/env python3
"""10 000 refinements of benchmarks/TRICLIN.TRV (100 triclinic lines, zero
error and displacement refined: code 5) in a Python loop over
cohencell.refine(), against the same loop in C++ (refine_loop.cpp, built as
build/benchmarks/refine_loop). Both loops are timed in turn, several rounds,
and the best round of each is compared; the Python loop must take at most
--limit times the C++ one (1.5). Then the same refinements spread over
threads, which run in parallel because refine() releases the GIL.

    PYTHONPATH=build/python python3 benchmarks/python_refine_loop.py \\
        --cxx build/benchmarks/refine_loop [--count 10000] [--rounds 5] [--limit 1.5]

Exit status 0 when the Python loop is within the limit, 1 when it is not.
"""

import argparse
import concurrent.futures
import os
import pathlib
import subprocess
import sys
import time

import cohencell

HERE = pathlib.Path(__file__).resolve().parent
INPUT = HERE / "TRICLIN.TRV"
CODE = 5


def python_loop(problem, count):
    start = time.perf_counter()
    for _ in range(count):
        cohencell.refine(problem, CODE)
    return time.perf_counter() - start


def cxx_loop(program, count):
    run = subprocess.run([program, str(INPUT), str(count), str(CODE)], capture_output=True, text=True, check=True)
    return float(run.stdout)


def threaded_loop(problem, count, threads):
    share = count // threads
    with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
        start = time.perf_counter()
        list(pool.map(lambda _: python_loop(problem, share), range(threads)))
        return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cxx", required=True, help="the refine_loop program (build/benchmarks/refine_loop)")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--limit", type=float, default=1.5)
    parser.add_argument("--threads", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()

    problem = cohencell.read_trv(str(INPUT))
    python_loop(problem, 100)  # warm the caches
    python_times, cxx_times = [], []
    for _ in range(args.rounds):
        cxx_times.append(cxx_loop(args.cxx, args.count))
        python_times.append(python_loop(problem, args.count))
    best_python, best_cxx = min(python_times), min(cxx_times)
    ratio = best_python / best_cxx
    per = 1e6 / args.count
    print(f"{args.count} refinements of TRICLIN.TRV (code {CODE}), best of {args.rounds} rounds")
    print(f"  C++ loop     {best_cxx:8.3f} s  {best_cxx * per:7.1f} us each")
    print(f"  Python loop  {best_python:8.3f} s  {best_python * per:7.1f} us each")
    print(f"  Python / C++ {ratio:8.3f}   (limit {args.limit})")
    if args.threads > 1:
        parallel = min(threaded_loop(problem, args.count, args.threads) for _ in range(args.rounds))
        print(f"  Python loop over {args.threads} threads {parallel:8.3f} s: "
              f"{best_python / parallel:.2f} times faster than one thread")
    if ratio > args.limit:
        print(f"python_refine_loop: the Python loop takes {ratio:.3f} times the C++ loop, more than {args.limit}",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
