// One run of cohencell-diagnose:
//     cohencell-diagnose FILE.TRV [--code N] [--zero Z --ssd S --mu M] [--svg PLOT.svg]
// reads FILE.TRV with the reader of cohencell, runs the same refinement and
// writes the diagnosis to `out` (and the residual plot to PLOT.svg). Returns
// the exit status of cohencell: 0 done; 1 a usage error, a file that cannot
// be opened or written, an input error or data that cannot be refined
// (message on `err`); 2 a floating-point error.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell::diagnose {

struct Options {
    std::string inputPath;
    std::string svgPath;  // empty: no plot
    std::int32_t code = 2;
    InstrumentConstants constants;
};

// Parses the arguments after the program name; throws UsageError.
Options parseArguments(const std::vector<std::string>& args);

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The problem read from the file and its refinement, exactly as cohencell
// reads and refines it for the same code.
struct RefinedFile {
    Problem problem;
    Result result;
};

// Throws the errors of the reading and the refinement (src/errors.hpp).
std::unique_ptr<RefinedFile> refineFile(const Options& options);

int runDiagnose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cohencell::diagnose
