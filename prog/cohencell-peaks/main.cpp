/*
 * Passes the arguments, without the program name, to runPeaks and returns its status as the
 * program's own.
 */
#include <iostream>
#include <string>
#include <vector>

#include "program_options.hpp"
#include "run_peaks.hpp"

int main(int argc, char** argv) {
    cohencell::programs::startProgram();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cohencell::peaks_program::runPeaks(args, std::cout, std::cerr);
}
