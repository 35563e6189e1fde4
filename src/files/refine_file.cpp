/*
 * Carries one read problem through warnings, report header, refinement and report results, in that
 * order, stopping early when the read or a report write fails. The correction is either the
 * caller's (refineGiven) or picked by selectCorrection (refineChoosing). Both fill the
 * FileRefinement step by step, so a run that fails keeps what it had reached.
 */
#include "refine_file.hpp"

#include "../errors.hpp"

namespace cohencell {
namespace {

// Warnings are kept in the run even without a handler, and a handler is not called for an empty
// list.
void handOver(const MessageHandler& warn, const std::vector<std::string>& warnings, FileRefinement& run) {
    run.warnings.insert(run.warnings.end(), warnings.begin(), warnings.end());
    if (warn && !warnings.empty()) warn(warnings);
}

// A report burst that could not be written ends the run with the sink's reason.
bool written(bool ok, const LineSink& report, FileRefinement& run) {
    if (!ok) run.failure = ReportWriteError(report.failure()).failure;
    return ok;
}

void refineGiven(ReadOutcome read, const RefinementOptions& options, FileRefinement& run) {
    handOver(options.warn, read.warnings, run);
    // Without a complete header the problem is dropped, no report is begun and headerRead stays
    // false.
    if (!read.headerComplete) {
        run.failure = read.failure;
        return;
    }
    run.problem = std::move(read.problem);
    run.headerRead = true;
    LineSink* report = options.report;
    if (report != nullptr && !written(writeReportHeader(*report, run.problem), *report, run)) return;
    if (read.failure) {
        // The lines read before the failing one are corrected first, so that
        // a failure among them, earlier in the file, is the one reported.
        Result corrected;
        const std::optional<Failure> earlier = correctObservations(run.problem, corrected);
        run.failure = earlier ? *earlier : *read.failure;
        return;
    }
    run.result = refine(run.problem);
    // Set even when the result holds a failure: the results are still written, and that failure is
    // passed on last, so a failed report write takes its place.
    run.refined = true;
    handOver(options.warn, run.result.warnings, run);
    if (report != nullptr && !written(writeReportResults(*report, run.problem, run.result), *report, run)) return;
    if (run.result.failure) run.failure = run.result.failure;
}

void refineChoosing(ReadOutcome read, const RefinementOptions& options, FileRefinement& run) {
    if (!read.headerComplete || read.failure) {
        // A choice needs the whole file. After a broken read the correction is set to None and
        // refineGiven ends the run with the failure.
        read.problem.correction = CorrectionChoice{CorrectionCode::None, {}};
        refineGiven(std::move(read), options, run);
        return;
    }
    handOver(options.warn, read.warnings, run);
    run.problem = std::move(read.problem);
    run.headerRead = true;
    run.selection = selectCorrection(run.problem);
    // Set before the header is written, so that header and results both see the chosen code.
    run.problem.correction = CorrectionChoice{run.selection->code, {}};
    if (options.note)
        options.note({"correction code " + std::to_string(codeOf(run.selection->code)) + " chosen: " + run.selection->reason});
    LineSink* report = options.report;
    if (report != nullptr && !written(writeReportHeader(*report, run.problem), *report, run)) return;
    // The selection already holds the result for its choice, so refine is not called here.
    run.result = run.selection->chosen().result;
    run.refined = true;
    handOver(options.warn, run.result.warnings, run);
    if (report != nullptr && !written(writeReportResults(*report, run.problem, run.result), *report, run)) return;
    if (run.result.failure) run.failure = run.result.failure;
}

}  // namespace

FileRefinement refineReadProblem(ReadOutcome read, const RefinementOptions& options) {
    FileRefinement run;
    try {
        if (options.chooseCorrection) {
            refineChoosing(std::move(read), options, run);
        } else {
            refineGiven(std::move(read), options, run);
        }
    } catch (...) {
        // run lives outside the try, so warnings and results gathered before the exception are
        // still returned.
        run.failure = failureOfCurrentException();
    }
    return run;
}

FileRefinement refineInputFile(InputFile& file, const std::string& name, const RefinementOptions& options) {
    // When choosing, options.correction is ignored and None holds the place until the selection.
    CorrectionChoice correction = options.chooseCorrection ? CorrectionChoice{CorrectionCode::None, {}} : options.correction;
    return refineReadProblem(readInputFile(file, name, correction), options);
}

}  // namespace cohencell
