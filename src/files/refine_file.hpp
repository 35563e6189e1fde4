// One input data file read and refined as cohencell does it, for every front
// end that starts from a file: the console dialogue, the command line and
// cohencell-diagnose.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"
#include "input_lookup.hpp"

namespace cohencell {

struct FileRefinement {
    Problem problem;                    // once its header was read (headerRead)
    Result result;                      // once refined (refined), a failed refinement included
    std::vector<std::string> warnings;  // the reader's, then the refinement's
    bool headerRead = false;
    bool refined = false;
    std::optional<CorrectionSelection> selection;  // when the correction was chosen from the lines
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

// The correction chosen from the lines (selectCorrection) instead of given:
// the whole file is read first, the codes are refined and compared, and the
// report is that of the chosen code, its first burst written once the code
// is known. `note` receives the one sentence that says why. A file whose
// reflections cannot all be read has no choice made: the first burst names
// code 2, and the failure follows as for a given code.
FileRefinement refineInputFileChoosing(InputFileRef input, const std::string& name, LineSink* report,
                                       const WarningHandler& warn, const WarningHandler& note);
void refineReadProblemChoosing(ReadOutcome read, LineSink* report, const WarningHandler& warn,
                               const WarningHandler& note, FileRefinement& run);

}  // namespace cohencell
