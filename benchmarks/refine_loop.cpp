// The C++ side of benchmarks/python_refine_loop.py: one .TRV read once, then
// refined COUNT times with one correction code through the public API, as
// cohencell.refine() does it (the problem copied into a read outcome and
// refined as the command line refines a file, no report written), and the
// seconds the loop took printed on standard output.
//
//     refine_loop FILE.TRV COUNT CODE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cohencell/files.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: refine_loop FILE.TRV COUNT CODE\n");
        return 2;
    }
    const std::string path = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    const cohencell::CorrectionCode code{static_cast<int>(std::strtol(argv[3], nullptr, 10))};
    cohencell::InputOpening input = cohencell::openAndTestInput(path);
    if (input.failure) {
        std::fprintf(stderr, "refine_loop: %s\n", input.failure->message.c_str());
        return 1;
    }
    const cohencell::ReadOutcome read = cohencell::readInputFile(input.file, path, {code, {}});
    if (read.failure) {
        std::fprintf(stderr, "refine_loop: %s\n", read.failure->message.c_str());
        return 1;
    }
    cohencell::RefinementOptions options;
    options.correction = {code, {}};
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        const cohencell::FileRefinement run = cohencell::refineReadProblem(read, options);
        failures += run.failure ? 1 : 0;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (failures > 0) {
        std::fprintf(stderr, "refine_loop: %d refinements failed\n", failures);
        return 1;
    }
    std::printf("%.6f\n", seconds.count());
    return 0;
}
