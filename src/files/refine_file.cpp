#include "refine_file.hpp"

#include "../errors.hpp"
#include "input_lookup.hpp"

namespace cohencell {
namespace {

void writeOrFail(bool written, const LineSink& report) {
    if (!written) throw ReportWriteError(report.failure());
}

void handOver(const WarningHandler& warn, const std::vector<std::string>& warnings, FileRefinement& run) {
    run.warnings.insert(run.warnings.end(), warnings.begin(), warnings.end());
    if (warn && !warnings.empty()) warn(warnings);
}

}  // namespace

FileRefinement refineInputFile(InputFileRef input, const std::string& name, const CorrectionChoice& correction,
                               LineSink* report, const WarningHandler& warn) {
    FileRefinement run;
    refineReadProblem(readInputFile(input, name, correction), report, warn, run);
    return run;
}

void refineReadProblem(ReadOutcome read, LineSink* report, const WarningHandler& warn, FileRefinement& run) {
    handOver(warn, read.warnings, run);
    if (!read.headerComplete) throw CohencellError(*read.failure);
    run.problem = std::move(read.problem);
    run.headerRead = true;
    if (report != nullptr) writeOrFail(writeReportHeader(*report, run.problem), *report);
    if (read.failure) {
        Result corrected;
        const std::optional<Failure> earlier = correctObservations(run.problem, corrected);
        throw CohencellError(earlier ? *earlier : *read.failure);
    }
    run.result = refine(run.problem);
    run.refined = true;
    handOver(warn, run.result.warnings, run);
    if (report != nullptr) writeOrFail(writeReportResults(*report, run.problem, run.result), *report);
    if (run.result.failure) throw CohencellError(*run.result.failure);
}

FileRefinement refineInputFileChoosing(InputFileRef input, const std::string& name, LineSink* report,
                                       const WarningHandler& warn, const WarningHandler& note) {
    FileRefinement run;
    refineReadProblemChoosing(readInputFile(input, name, CorrectionChoice{2, {}}), report, warn, note, run);
    return run;
}

void refineReadProblemChoosing(ReadOutcome read, LineSink* report, const WarningHandler& warn,
                               const WarningHandler& note, FileRefinement& run) {
    if (!read.headerComplete || read.failure) {
        read.problem.correction = CorrectionChoice{2, {}};
        refineReadProblem(std::move(read), report, warn, run);
        return;
    }
    handOver(warn, read.warnings, run);
    run.problem = std::move(read.problem);
    run.headerRead = true;
    run.selection = selectCorrection(run.problem);
    run.problem.correction = CorrectionChoice{run.selection->code, {}};
    if (note) note({"correction code " + std::to_string(run.selection->code) + " chosen: " + run.selection->reason});
    if (report != nullptr) writeOrFail(writeReportHeader(*report, run.problem), *report);
    run.result = run.selection->chosen().result;
    run.refined = true;
    handOver(warn, run.result.warnings, run);
    if (report != nullptr) writeOrFail(writeReportResults(*report, run.problem, run.result), *report);
    if (run.result.failure) throw CohencellError(*run.result.failure);
}

}  // namespace cohencell
