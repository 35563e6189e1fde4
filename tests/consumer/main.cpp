// Reads a .TRV file, refines it with the correction code given and writes
// the report to standard output: the whole road through the installed
// headers and library, nothing else.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "cohencell/cohencell.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: refine_one FILE.TRV CODE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<cohencell::CorrectionCode> code = cohencell::correctionCodeFromCode(std::atoi(argv[2]));
    if (!code) {
        std::cerr << "refine_one: the correction code must be 1 to 5\n";
        return 2;
    }
    cohencell::CorrectionChoice correction;
    correction.code = *code;
    const cohencell::ReadOutcome read = cohencell::readProblem(bytes, argv[1], correction);
    if (read.failure) {
        std::cerr << read.failure->message << '\n';
        return cohencell::exitStatusOf(*read.failure);
    }
    const cohencell::Result result = cohencell::refine(read.problem);
    cohencell::ReportText report;
    cohencell::writeReportHeader(report, read.problem);
    cohencell::writeReportResults(report, read.problem, result);
    std::fwrite(report.text.data(), 1, report.text.size(), stdout);
    if (result.failure) {
        std::cerr << result.failure->message << '\n';
        return cohencell::exitStatusOf(*result.failure);
    }
    return 0;
}
