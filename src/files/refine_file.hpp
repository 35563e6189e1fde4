// One input data file read and refined as cohencell does it, for every front
// end that starts from a file: the console dialogue, the command line and
// cohencell-diagnose.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "input_lookup.hpp"

namespace cohencell {

struct FileRefinement {
    Problem problem;                    // once its header was read (headerRead)
    Result result;                      // once refined (refined), a failed refinement included
    std::vector<std::string> warnings;  // the reader's, then the refinement's
    bool headerRead = false;
    bool refined = false;
};

using WarningHandler = std::function<void(const std::vector<std::string>&)>;

// Reads the opened file `name` and refines it. With a `report`, its first
// burst is written once the header has been read, and the sections the
// result holds after the refinement. A reflection that cannot be read ends
// the run after the first burst; the lines read before it are still
// corrected first, so that a failure among them, earlier in the file, is the
// one reported. Warnings go to `warn` as they arise. Throws CohencellError
// for the failure, ReportWriteError (with the sink's reason) for a line the
// report could not take.
FileRefinement refineInputFile(InputFileRef input, const std::string& name, const CorrectionChoice& correction,
                               LineSink* report, const WarningHandler& warn = {});

// The same from a problem already read (from bytes in memory, say). `run`
// holds what was done when a failure is thrown.
void refineReadProblem(ReadOutcome read, LineSink* report, const WarningHandler& warn, FileRefinement& run);

}  // namespace cohencell
