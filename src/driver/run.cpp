#include "run.hpp"

#include <optional>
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
// order the report's lines and the failures come). A failure of the files or
// of the run is returned; an input error of the console is thrown by the
// reader, as every read of the dialogue is.
std::optional<Failure> runSteps(LineSource& console, std::ostream& out, std::ostream& err, ReportFile& report) {
    writeBanner(out);
    const FileName inputName = askInputFileName(console, out);
    warn(err, fileNameWarnings(inputName, "input file"));
    InputOpening input = openAndTestInput(inputName.path);
    if (input.failure) return input.failure;

    const FileName reportName = askReportFileName(console, out);
    warn(err, fileNameWarnings(reportName, "report"));
    if (std::optional<Failure> failed = report.open(reportName.path)) return failed;
    confirmReportFile(out, reportName);

    CorrectionChoice correction;
    askCorrectionCode(console, out, correction);

    RefinementOptions options;
    options.correction = correction;
    options.report = &report;
    options.warn = [&err](const std::vector<std::string>& warnings) { warn(err, warnings); };
    return refineInputFile(input.file, inputName.path, options).failure;
}

}  // namespace

int runProgram(std::istream& in, std::ostream& out, std::ostream& err) {
    StreamLineSource console(in, "console input");
    ReportFile report;
    int status = kExitNormal;
    std::optional<Failure> failure;
    try {
        failure = runSteps(console, out, err, report);
    } catch (...) {
        failure = failureOfCurrentException();
    }
    if (!failure) {
        report.close();
        out << "Stop - Program terminated." << '\n';
    } else {
        const Ending ending = endingOf(*failure);
        if (ending.kind == FailureKind::FileOpen) out << " File I/O Error" << '\n';
        err << ending.message << '\n';
        status = ending.status;
    }
    status = checkConsoleWritten(status, out, err, "cannot write the console messages to standard output");
    err.flush();
    return status;
}

}  // namespace cohencell
