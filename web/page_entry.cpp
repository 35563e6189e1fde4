// The entry points of the web page: one run of cohencell on bytes held in
// memory, with the correction and the code-1 constants from the page's form,
// on the engine's public API. It takes the road of the command line
// (`cohencell NAME.TRV --code N|auto --json --cif`: the test read of the
// first line, the reader, the refinement, the report) and returns what that
// leaves: the report, JSON and CIF bytes, the lines of standard error and the
// exit status; after a complete refinement also the diagnosis of
// cohencell-diagnose, its residual plot and the calculated lines of the
// stick plot.
//
// cohencell_page_run returns a JSON object (see page_json.hpp for its texts):
//   {"status": 0|1|2, "failed": bool, "messages": [{"level", "text"}],
//    "outputs": {"report", "json", "cif", "residuals_svg": bool},
//    "names": {"report", "json", "cif"}, "correction": {"code", "chosen", "reason"},
//    "figures": {...} (the report's digits), "cell_card": {...} or null,
//    "diagnosis": cohencell-diagnose's JSON or null, "diagnosis_unavailable": why or null,
//    "table": [...], "advice": {...}, "sticks": {...} or null}
// and cohencell_page_output(N) / cohencell_page_output_size(N) give the
// report (0), and after a complete refinement the JSON (1), the CIF (2) and
// the residual plot (3).
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"
#include "cohencell/diagnose.hpp"
#include "cohencell/files.hpp"
#include "cohencell/kalpha.hpp"
#include "cohencell/lines.hpp"
#include "cohencell/numbers.hpp"
#include "cohencell/output_files.hpp"
#include "cohencell/writers.hpp"
#include "page_assign.hpp"
#include "page_json.hpp"
#include "page_lines.hpp"

namespace cohencell::page {
namespace {

// The bytes the page downloads or hands on, by number: those of the last
// run (report, JSON, CIF, residual plot), of the last assignment (its
// .TRV) and of the last pattern (its peak list and the picture of its fit).
constexpr int kOutputs = 7;
constexpr int kAssignedTrv = 4, kPeakList = 5, kPatternSvg = 6;

struct Run {
    int status = kExitNormal;
    bool failed = false;
    std::vector<Message> messages;
    ReportText report;  // the report as the file would hold it
    FileRefinement refinement;
    bool complete = false;  // refined to the end
};

void fail(Run& run, const Failure& failure) {
    const Ending ending = endingOf(failure);
    run.messages.push_back({"error", ending.message});
    run.status = ending.status;
    run.failed = true;
}

// The three code-1 fields, each one real; a field that holds none stops the
// run before anything is read, with the reason the console would give.
std::optional<Failure> readConstants(const std::string* fields[3], InstrumentConstants& k) {
    static const char* const kNames[] = {"zero error", "SSD", "mu"};
    double* values[] = {&k.zeroError, &k.ssd, &k.mu};
    for (int i = 0; i < 3; ++i) {
        if (std::optional<std::string> reason = readRealField(*fields[i], *values[i])) {
            Failure f;
            f.kind = FailureKind::Input;
            f.message = std::string("the ") + kNames[i] + " field: " + *reason;
            return f;
        }
    }
    return std::nullopt;
}

// `code` 0 is --code auto.
Run runOnce(std::string_view bytes, const std::string& source, int code, const std::string* constants[3]) {
    Run run;
    RefinementOptions options;
    options.chooseCorrection = code == 0;
    // A code outside 1-5 travels as typed and is refused by the refinement.
    options.correction.code = code == 0 ? CorrectionCode::None : CorrectionCode{code};
    if (code == 1) {
        if (std::optional<Failure> f = readConstants(constants, options.correction.constants)) {
            fail(run, *f);
            return run;
        }
    }
    if (std::optional<Failure> f = testInputBytes(bytes, source)) {
        fail(run, *f);
        return run;
    }
    options.report = &run.report;
    options.warn = [&run](const std::vector<std::string>& found) {
        for (const std::string& w : found) run.messages.push_back({"warning", "warning: " + w});
    };
    options.note = [&run](const std::vector<std::string>& notes) {
        for (const std::string& n : notes) run.messages.push_back({"note", "note: " + n});
    };
    const CorrectionChoice readWith = options.chooseCorrection ? CorrectionChoice{CorrectionCode::None, {}} : options.correction;
    run.refinement = refineReadProblem(readProblem(bytes, source, readWith), options);
    if (run.refinement.failure) {
        fail(run, *run.refinement.failure);
        return run;
    }
    run.complete = run.refinement.refined && run.refinement.result.reached == Stage::Complete;
    return run;
}

// Without floating-point flags (WebAssembly has none, and the engine's own
// record does not follow the diagnosis) the diagnosis is checked on its
// values: one that is not finite means a floating-point error in it, which
// cohencell-diagnose would have reported.
bool allFinite(const diagnose::Diagnosis& d) {
    bool finite = true;
    for (const auto& row : d.correlation) {
        for (const double r : row) finite = finite && std::isfinite(r);
    }
    for (const diagnose::LineDiagnosis& line : d.lines) {
        finite = finite && std::isfinite(line.leverage) && std::isfinite(line.studentized);
        for (const double change : line.cellChange) finite = finite && std::isfinite(change);
    }
    for (const double e : d.advice.explained) finite = finite && std::isfinite(e);
    return finite;
}

std::string state;                 // the JSON of the last call
std::string outputs[kOutputs];

// The diagnosis, its table, its advice and its plot, into `out`.
void addDiagnosis(const Run& run, Centring centring, Json& out) {
    const Problem& problem = run.refinement.problem;
    const Result& result = run.refinement.result;
    const diagnose::DiagnosisOutcome diagnosed = diagnose::diagnose(problem, result, centring);
    std::string unavailable;
    if (diagnosed.failure) {
        unavailable = diagnosed.failure->message;
    } else if (!allFinite(diagnosed.diagnosis)) {
        unavailable = "a floating-point error in the diagnosis (a value is not finite)";
    }
    const diagnose::TextOutcome json =
        unavailable.empty() ? diagnose::diagnosisJson(problem, result, diagnosed.diagnosis, run.refinement.warnings)
                            : diagnose::TextOutcome{};
    if (unavailable.empty() && json.failure) unavailable = json.failure->message;
    if (!unavailable.empty()) {
        out["diagnosis_unavailable"] = byteText(unavailable);
        return;
    }
    const diagnose::Diagnosis& d = diagnosed.diagnosis;
    out["diagnosis"] = Json::parse(json.text);
    out["diagnosis_text"] = byteText(diagnose::diagnosisText(problem, result, d, run.refinement.warnings));
    out["table"] = lineRowsJson(diagnose::lineTableRows(problem, result, d));
    // The limits of the flags, with the digits of cohencell-diagnose's text.
    char limit[32], level[32];
    std::snprintf(limit, sizeof limit, "%.3f", d.leverageLimit);
    std::snprintf(level, sizeof level, "%.2f", diagnose::kOutlierLevel);
    out["table_notes"] = {{"leverage_limit", limit}, {"outlier_level", level}};
    out["advice"] = adviceJson(diagnose::diagnosisAdvice(problem, result, d));
    const diagnose::TextOutcome svg = diagnose::residualPlotSvg(problem, result, d);
    if (!svg.failure) outputs[3] = svg.text;
}

void writeResults(const Run& run, const std::string& source) {
    const std::string version = engineVersion();
    const CorrectionSelection* selection = run.refinement.selection ? &*run.refinement.selection : nullptr;
    const Problem& problem = run.refinement.problem;
    const Result& result = run.refinement.result;
    outputs[1] = writers::resultsJsonText(problem, result, writers::JsonSource{source, version, run.refinement.warnings,
                                                                              selection});
    outputs[2] = writers::formatCif(problem, result,
                                    writers::CifSource{writers::cifBlockName(source), version, selection});
}

// The names the downloads take: the report's as the command line gives it
// beside the input, the JSON and the CIF with that name's extension
// replaced.
Json namesJson(const std::string& source) {
    const std::string report = defaultReportPath(source);
    const std::string stem = report.substr(0, report.size() - 4);
    return {{"report", report}, {"json", stem + ".json"}, {"cif", stem + ".cif"}};
}

std::optional<Centring> centringOf(const char* letter) {
    if (letter == nullptr || *letter == '\0') return std::nullopt;
    return centringFromLetter(letter);
}

}  // namespace
}  // namespace cohencell::page

extern "C" {

// `code` 0 is auto; `lattice` a centring letter for the calculated lines, or
// "" for the one the indices imply; the calculated lines cover at least
// `from` to `to` (degrees of 2-theta: the peaks of the list the .TRV was
// assigned from; 0 and 0 for none).
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_run(const char* bytes, int size, const char* source, int code,
                                                    const char* zero, const char* ssd, const char* mu,
                                                    const char* lattice, double from, double to) {
    using namespace cohencell;
    using namespace cohencell::page;
    const std::string fields[3] = {zero, ssd, mu};
    const std::string* constants[3] = {&fields[0], &fields[1], &fields[2]};
    for (int i = 0; i < 4; ++i) outputs[i].clear();
    Json out;
    try {
        const Run run = runOnce(std::string_view(bytes, static_cast<std::size_t>(size)), source, code, constants);
        outputs[0] = run.report.text;
        const FileRefinement& r = run.refinement;
        out["status"] = run.status;
        out["failed"] = run.failed;
        out["messages"] = messagesJson(run.messages);
        out["names"] = namesJson(source);
        out["correction"] = {{"code", r.headerRead ? codeOf(r.problem.correction.code) : (code == 0 ? 2 : code)},
                             {"chosen", r.selection.has_value()},
                             {"reason", r.selection ? r.selection->reason : ""}};
        out["figures"] = r.refined ? figuresJson(writers::reportFigures(r.result)) : Json(nullptr);
        out["cell_card"] = nullptr;
        out["diagnosis"] = nullptr;
        out["diagnosis_unavailable"] = nullptr;
        out["sticks"] = nullptr;
        if (run.complete) {
            writeResults(run, source);
            out["cell_card"] = cellCardJson(r.problem, r.result);
            const ImpliedCentring implied = impliedCentring(r.problem);
            const std::optional<Centring> chosen = centringOf(lattice);
            const Centring centring = chosen ? *chosen : implied.centring;
            addDiagnosis(run, centring, out);
            out["sticks"] = sticksJson(implied, chosen.has_value(), centring,
                                       stickLines(r.problem, r.result, centring, from, to));
        }
    } catch (const std::exception& e) {  // out of memory, say: the run ends as the command line's would
        for (int i = 0; i < 4; ++i) outputs[i].clear();
        out = Json{{"status", kExitFailure}, {"failed", true},
                   {"messages", messagesJson({{"error", e.what()}})}, {"names", namesJson(source)}};
    }
    out["outputs"] = {{"report", !outputs[0].empty()},
                      {"json", !outputs[1].empty()},
                      {"cif", !outputs[2].empty()},
                      {"residuals_svg", !outputs[3].empty()}};
    state = out.dump(-1, ' ', false, Json::error_handler_t::replace);
    return state.c_str();
}

// The meanings of the correction codes 1 to 5, a JSON array of strings.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_codes() {
    static std::string codes;
    if (codes.empty()) {
        cohencell::page::Json meanings = cohencell::page::Json::array();
        for (const cohencell::CorrectionCode c : cohencell::kCorrectionCodes) meanings.push_back(cohencell::correctionCodeInfo(c)->meaning);
        codes = meanings.dump();
    }
    return codes.c_str();
}

// The tables the form's menus list: the correction codes' meanings, the
// crystal systems 1-7 and the K-alpha1 wavelengths of the anodes.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_tables() {
    using cohencell::page::Json;
    static std::string tables;
    if (tables.empty()) {
        Json systems = Json::array(), anodes = Json::array();
        for (const cohencell::CrystalSystem c : cohencell::kCrystalSystems) {
            if (c != cohencell::CrystalSystem::Reference)
                systems.push_back({{"code", cohencell::codeOf(c)}, {"name", cohencell::crystalSystemInfo(c)->name}});
        }
        for (const cohencell::KAlphaLines& k : cohencell::kAlphaTable()) {
            anodes.push_back({{"anode", k.anode}, {"k_alpha1", cohencell::writers::formatShortest(k.kAlpha1)}});
        }
        tables = Json{{"systems", systems}, {"anodes", anodes}}.dump();
    }
    return tables.c_str();
}

// The assignment of a peak list (cohencell-assign on its bytes), with the
// form's fields as a JSON object; the .TRV it writes is output 4.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_assign(const char* bytes, int size, const char* form) {
    using namespace cohencell::page;
    outputs[kAssignedTrv].clear();
    AssignOutcome done = assignPeaks(std::string_view(bytes, static_cast<std::size_t>(size)), form);
    outputs[kAssignedTrv] = std::move(done.trv);
    state = done.state.dump(-1, ' ', false, Json::error_handler_t::replace);
    return state.c_str();
}

// The peaks of a measured pattern (cohencell-peaks on its bytes): the peak
// list named `list` is output 5, the picture of the fit output 6.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_pattern(const char* bytes, int size, const char* name,
                                                        const char* wavelength, const char* list) {
    using namespace cohencell::page;
    outputs[kPeakList].clear();
    outputs[kPatternSvg].clear();
    PatternOutcome done = findPatternPeaks(std::string_view(bytes, static_cast<std::size_t>(size)), name, wavelength, list);
    outputs[kPeakList] = std::move(done.peakList);
    outputs[kPatternSvg] = std::move(done.svg);
    state = done.state.dump(-1, ' ', false, Json::error_handler_t::replace);
    return state.c_str();
}

// "trv", "pattern" or "peaks": what a file dropped on the page is.
EMSCRIPTEN_KEEPALIVE const char* cohencell_page_kind(const char* bytes, int size, const char* name) {
    using namespace cohencell::page;
    state = kindOfFile(std::string_view(bytes, static_cast<std::size_t>(size)), name);
    return state.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* cohencell_page_output(int which) {
    return which >= 0 && which < cohencell::page::kOutputs ? cohencell::page::outputs[which].data() : "";
}

EMSCRIPTEN_KEEPALIVE int cohencell_page_output_size(int which) {
    return which >= 0 && which < cohencell::page::kOutputs ? static_cast<int>(cohencell::page::outputs[which].size())
                                                            : 0;
}

}  // extern "C"
