// One run of cohencell-diagnose:
//     cohencell-diagnose FILE.TRV [--code N] [--zero Z --ssd S --mu M] [--svg PLOT.svg] [--json FILE] [--lattice X]
// reads FILE.TRV with the reader of cohencell, runs the same refinement and
// writes the diagnosis to `out` (and the residual plot to PLOT.svg). Returns
// the exit status of cohencell: 0 done; 1 a usage error, a file that cannot
// be opened or written, an input error or data that cannot be refined
// (message on `err`); 2 a floating-point error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/files.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::diagnose {

struct Options {
    std::string inputPath;
    std::string svgPath;   // empty: no plot
    std::string jsonPath;  // empty: no JSON; "-": JSON on standard output in place of the text
    Centring lattice = Centring::P;  // --lattice: the absences of the nearest calculated lines
    bool help = false;     // --help: usage on standard output
    bool version = false;  // --version
    CorrectionCode code = CorrectionCode::None;
    bool chooseCorrection = false;  // --code auto: codes 2-5 refined and one chosen, as cohencell chooses
    InstrumentConstants constants;
    MessageHandler note;            // the note that says which code was chosen and why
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
    std::vector<std::string> warnings;  // of the reading, then of the refinement
    std::optional<Failure> failure;     // the run ended early: how
};

// The failure of the opening, the reading or the refinement comes back in
// `failure`, with the warnings found before it. An output that is the input
// file is refused once the input is open; `beforeReading` runs after that,
// before anything is read, and a failure it returns ends the run there.
std::unique_ptr<RefinedFile> refineFile(const Options& options,
                                        const std::function<std::optional<Failure>()>& beforeReading = {});

int runDiagnose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cohencell::diagnose
