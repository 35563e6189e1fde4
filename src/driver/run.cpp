/*
 * Runs the interactive program from banner to exit status. runSteps asks for a file and opens it
 * before going on to the next question, then hands everything to refineInputFile. Failures travel
 * as exceptions to runProgram, which alone turns them into messages and a status.
 */
#include "run.hpp"

#include <string>
#include <vector>

#include "../errors.hpp"
#include "../files/ending.hpp"
#include "../files/input_lookup.hpp"
#include "../files/refine_file.hpp"
#include "../files/report_file.hpp"
#include "../input/line_source.hpp"
#include "dialogue.hpp"

namespace cohencell {
namespace {

// Warnings go to standard error as they arise, one line each.
void warn(std::ostream& err, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) err << "warning: " << w << '\n';
    // Makes a warning visible before the next prompt appears on the other stream.
    err.flush();
}

// The dialogue, the files and one refinement (refineInputFile says in which
// order the report's lines and the failures come).
void runSteps(LineSource& console, std::ostream& out, std::ostream& err, ReportFile& report) {
    writeBanner(out);
    const FileName inputName = askInputFileName(console, out);
    warn(err, fileNameWarnings(inputName, "input file"));
    // Comes before the report question, so an input file that cannot be used ends the run before
    // an existing report is overwritten.
    const InputFile input = openAndTestInput(inputName.path);

    const FileName reportName = askReportFileName(console, out);
    warn(err, fileNameWarnings(reportName, "report"));
    report.open(reportName.path);
    confirmReportFile(out, reportName);

    CorrectionChoice correction;
    askCorrectionCode(console, out, correction);

    refineInputFile(input.get(), inputName.path, correction, &report,
                    [&err](const std::vector<std::string>& warnings) { warn(err, warnings); });
}

}  // namespace

int runProgram(std::istream& in, std::ostream& out, std::ostream& err) {
    StreamLineSource console(in, "console input");
    ReportFile report;
    int status = kExitNormal;
    try {
        runSteps(console, out, err, report);
        // Closed inside the try and ahead of the farewell, so an exception from closing is handled
        // as a failure and no normal ending is announced.
        report.close();
        out << "Stop - Program terminated." << '\n';
    } catch (...) {
        const Ending ending = currentEnding();
        if (ending.kind == FailureKind::FileOpen) out << " File I/O Error" << '\n';
        err << ending.message << '\n';
        status = ending.status;
    }
    // Takes the status so far and returns the final one, so output that could not be written can
    // still change the exit code.
    status = checkConsoleWritten(status, out, err, "cannot write the console messages to standard output");
    err.flush();
    return status;
}

}  // namespace cohencell
