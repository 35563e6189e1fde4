#include "run.hpp"

#include <new>
#include <string>
#include <vector>

#include "../errors.hpp"
#include "../files/input_lookup.hpp"
#include "../files/report_file.hpp"
#include "../input/line_source.hpp"
#include "dialogue.hpp"

namespace cohencell {
namespace {

void writeOrFail(bool written, const ReportFile& report) {
    if (!written) throw ReportWriteError(report.error());
}

// Warnings go to standard error as they arise, one line each.
void warn(std::ostream& err, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) err << "warning: " << w << '\n';
    err.flush();
}

// The dialogue, the files and one refinement. The report's first burst is
// written once the header has been read; a reflection that cannot be read
// leaves it as the whole report. The lines read before such a reflection
// are still corrected first, so that a failure among them, earlier in the
// file, is the one reported.
void runSteps(LineSource& console, std::ostream& out, std::ostream& err, ReportFile& report) {
    writeBanner(out);
    const FileName inputName = askInputFileName(console, out);
    warn(err, fileNameWarnings(inputName, "input file"));
    const InputFile input = openAndTestInput(inputName.path);

    const FileName reportName = askReportFileName(console, out);
    warn(err, fileNameWarnings(reportName, "report"));
    report.open(reportName.path);
    confirmReportFile(out, reportName);

    CorrectionChoice correction;
    askCorrectionCode(console, out, correction);

    const ReadOutcome read = readInputFile(input.get(), inputName.path, correction);
    warn(err, read.warnings);
    if (!read.headerComplete) throw CohencellError(*read.failure);
    const Problem& problem = read.problem;
    writeOrFail(writeReportHeader(report, problem), report);
    if (read.failure) {
        Result corrected;
        const std::optional<Failure> earlier = correctObservations(problem, corrected);
        throw CohencellError(earlier ? *earlier : *read.failure);
    }

    const Result result = refine(problem);
    warn(err, result.warnings);
    writeOrFail(writeReportResults(report, problem, result), report);
    if (result.failure) throw CohencellError(*result.failure);
}

}  // namespace

int runProgram(std::istream& in, std::ostream& out, std::ostream& err) {
    StreamLineSource console(in, "console input");
    ReportFile report;
    int status = kExitNormal;
    try {
        runSteps(console, out, err, report);
        report.close();
        out << "Stop - Program terminated." << '\n';
    } catch (const CohencellError& e) {
        if (e.failure.kind == FailureKind::FileOpen) out << " File I/O Error" << '\n';
        err << e.what() << '\n';
        status = exitStatusOf(e.failure);
    } catch (const std::bad_alloc&) {
        err << "out of memory" << '\n';
        status = kExitFailure;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
        status = kExitFailure;
    }
    out.flush();
    if (!out && status == kExitNormal) {
        err << "cannot write the console messages to standard output" << '\n';
        status = kExitFailure;
    }
    err.flush();
    return status;
}

}  // namespace cohencell
