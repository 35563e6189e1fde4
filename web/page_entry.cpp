// The entry point of the web page: one run of cohencell on bytes held in
// memory, with the code and the code-1 constants from the page's form. It
// takes the road of the console program (the test read of the first line,
// the reader, the report's first burst, the refinement, the second burst) and
// returns what the console program would leave: the report bytes, the lines
// of standard error and the exit status; with the diagnosis and the residual
// plot of cohencell-diagnose after a complete refinement.
//
// cohencell_page_run returns a JSON object (bytes 0x80-0xFF of messages and
// texts written as \u0080-\u00ff, for the page to decode):
//   {"status": 0|1|2, "failed": bool, "console": [stdout lines that matter],
//    "messages": [{"level": "warning"|"error"|"note", "text": ...}],
//    "outputs": {"report": bool, "json": bool, "cif": bool},
//    "summary": {...} or null, "diagnosis": {... "svg": the plot} or null}
// and cohencell_page_output(N) / cohencell_page_output_size(N) give the
// report (0), and after a complete refinement the JSON (1) and the CIF (2)
// results, the bytes `cohencell NAME.TRV --json --cif` writes.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "diagnose/diagnosis.hpp"
#include "diagnose/report_text.hpp"
#include "errors.hpp"
#include "files/refine_file.hpp"
#include "fp_check.hpp"
#include "input/free_format.hpp"
#include "input/input_file.hpp"
#include "input/line_source.hpp"
#include "input/number_text.hpp"
#include "page_json.hpp"
#include "writers/cif.hpp"
#include "writers/json.hpp"

namespace cohencell::page {
namespace {

struct Run {
    int status = kExitNormal;
    std::vector<std::string> warnings;  // without "warning: "
    bool failed = false;
    std::vector<std::string> console;  // lines the console shows besides the dialogue
    std::vector<Message> messages;
    ReportText report;  // the report as the file would hold it
    std::optional<Problem> problem;
    std::optional<Result> result;
};

// A form field holds one real, in any form the console takes for one (blanks
// only give 0); a value of that form too large for a double is refused with
// the reason the console gives.
double fieldValue(const std::string& text, const char* what) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0.0;
    const std::string value = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    double number = 0.0;
    if (!parseReal(value, number)) {
        throw InputError(std::string("the ") + what + " field: expected a real number, found '" + value + "'" +
                         (hasRealForm(value) ? " (beyond the range of a double)" : ""));
    }
    return number;
}

void warn(Run& run, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings) run.messages.push_back({"warning", "warning: " + w});
    run.warnings.insert(run.warnings.end(), warnings.begin(), warnings.end());
}

// The console program's road after the dialogue: the test read, then what
// cohencell does with a file, on the bytes; the problem and the result are
// kept for the page also when the run fails.
void refineBytes(Run& run, std::string_view bytes, const std::string& source, const CorrectionChoice& correction) {
    BytesLineSource test(bytes, source);
    std::string title;
    if (!readTitle(test, title)) throw FileOpenError("cannot read input file " + source + ": the file is empty");

    RefinementOptions options;
    options.correction = correction;
    options.report = &run.report;
    options.warn = [&run](const std::vector<std::string>& found) { warn(run, found); };
    FileRefinement done = refineReadProblem(readProblem(bytes, source, correction), options);
    if (done.headerRead) run.problem = done.problem;
    if (done.refined) run.result = done.result;
    if (done.failure) throw CohencellError(*done.failure);
}

Run runOnce(std::string_view bytes, const std::string& source, int code, const std::string& zero,
            const std::string& ssd, const std::string& mu) {
    Run run;
    try {
        CorrectionChoice correction;
        correction.code = code;
        if (code == 1) {
            correction.constants.zeroError = fieldValue(zero, "zero error");
            correction.constants.ssd = fieldValue(ssd, "SSD");
            correction.constants.mu = fieldValue(mu, "mu");
        }
        refineBytes(run, bytes, source, correction);
    } catch (const CohencellError& e) {
        if (e.failure.kind == FailureKind::FileOpen) run.console.push_back(" File I/O Error");
        run.messages.push_back({"error", e.what()});
        run.status = exitStatusOf(e.failure);
        run.failed = true;
    } catch (const std::exception& e) {
        run.messages.push_back({"error", e.what()});
        run.status = kExitFailure;
        run.failed = true;
    }
    return run;
}

// Without floating-point flags the diagnosis (which the software record does
// not follow) is checked on its values: a value that is not finite means a
// floating-point error in it, which cohencell-diagnose would have reported.
bool allFinite(const diagnose::Diagnosis& d, int lines) {
    bool finite = true;
    for (const auto& row : d.correlation) {
        for (const double r : row) finite = finite && !fpwatch::nonFinite(r);
    }
    for (int i = 1; i <= lines; ++i) {
        const diagnose::LineDiagnosis& line = d.line(i);
        finite = finite && !fpwatch::nonFinite(line.leverage) && !fpwatch::nonFinite(line.studentized);
        for (const double change : line.cellChange) finite = finite && !fpwatch::nonFinite(change);
        finite = finite && !fpwatch::nonFinite(d.advice.explainedAt(i));
    }
    return finite;
}

std::string diagnosisOf(const Run& run) {
    if (run.failed || !run.result || run.result->reached != Stage::Complete) return "null";
    const diagnose::Refinement refinement{*run.problem, *run.result};
    try {
        const diagnose::Diagnosis d = diagnose::diagnoseRefinement(refinement);
        if (!allFinite(d, refinement.lineCount())) {
            return "{\"unavailable\": \"a floating-point error in the diagnosis (a value is not finite)\"}";
        }
        std::ostringstream text, svg;
        diagnose::writeDiagnosis(text, refinement, d, run.warnings);
        diagnose::writeResidualPlot(svg, refinement, d);
        return diagnosisJson(refinement, d, text.str(), svg.str());
    } catch (const std::exception& e) {
        return "{\"unavailable\": " + jsonString(e.what()) + "}";
    }
}

std::string state;          // the JSON of the last run
std::string outputs[3];     // its report, JSON and CIF bytes

void writeResults(const Run& run, const std::string& source) {
    if (run.failed || !run.result || run.result->reached != Stage::Complete) return;
    const std::string version = engineVersion();
    outputs[1] = writers::formatJson(
        writers::resultsJson(*run.problem, *run.result, writers::JsonSource{source, version, run.warnings}));
    outputs[2] = writers::formatCif(*run.problem, *run.result, writers::CifSource{writers::cifBlockName(source), version});
}

}  // namespace
}  // namespace cohencell::page

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* cohencell_page_run(const char* bytes, int size, const char* source, int code,
                                                    const char* zero, const char* ssd, const char* mu) {
    using namespace cohencell::page;
    const Run run = runOnce(std::string_view(bytes, static_cast<std::size_t>(size)), source, code, zero, ssd, mu);
    for (std::string& o : outputs) o.clear();
    outputs[0] = run.report.text;
    writeResults(run, source);
    const std::string summary = run.result ? summaryJson(*run.problem, *run.result) : "null";
    const bool present[3] = {!outputs[0].empty(), !outputs[1].empty(), !outputs[2].empty()};
    state = resultJson(run.status, run.failed, run.console, run.messages, present, summary, diagnosisOf(run));
    return state.c_str();
}

// The meanings of the correction codes 1 to 5, a JSON array of strings.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_codes() {
    static std::string codes;
    if (codes.empty()) {
        for (std::int32_t c = 1; c <= 5; ++c) {
            codes += (c == 1 ? "[" : ", ") + cohencell::page::jsonString(cohencell::correctionCodeInfo(c)->meaning);
        }
        codes += "]";
    }
    return codes.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* cohencell_page_output(int which) {
    return which >= 0 && which < 3 ? cohencell::page::outputs[which].data() : "";
}

EMSCRIPTEN_KEEPALIVE int cohencell_page_output_size(int which) {
    return which >= 0 && which < 3 ? static_cast<int>(cohencell::page::outputs[which].size()) : 0;
}

}  // extern "C"
