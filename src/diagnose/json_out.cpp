/*
 * Turns a finished diagnosis into one JSON document; no statistic is computed here, the values are
 * copied from the Diagnosis and the Refinement. writeDiagnosisJson fills the document from the
 * problem down to the failed sections and calls lineJson for each reflection, which in turn names
 * the reason for a missing test through untestedJson. Both records are read by the same reflection
 * number, counted from 1, so they must belong to the same run. What could not be computed is
 * written as null, mostly with a reason beside it.
 */
#include "json_out.hpp"

#include "text_util.hpp"
#include "writers/json.hpp"

namespace cohencell::diagnose {
namespace {

// The shapes and the number format of cohencell's own JSON results.
using json = writers::Json;

// Why a line of the fit has no t: null when it has one.
json untestedJson(Untested why) {
    switch (why) {
        case Untested::None: break;
        case Untested::LeverageOne: return "leverage_one";
        case Untested::TooFewLines: return "too_few_lines";
        case Untested::ExactFit: return "exact_fit";
        case Untested::OthersExact: return "others_fit_exactly";
        case Untested::OthersRepeat: return "others_repeat";
        case Untested::RefitFailed: return "refit_failed";
    }
    return nullptr;
}

json lineJson(const Refinement& s, const Diagnosis& d, int i) {
    const LineResult& r = s.line(i);
    const LineDiagnosis& line = d.line(i);
    json out = {{"reflection", i},
                {"file_line", r.sourceLine},
                {"h", r.h},
                {"k", r.k},
                {"l", r.l},
                {"weight", r.weight},
                {"two_theta_obs", r.twoThetaObs},
                {"delta_two_theta", r.deltaTwoTheta},
                {"in_fit", line.inFit}};
    // A line of zero weight took no part in the fit. It keeps the keys of a fitted line, with null
    // or an empty array, so a reader can tell "not in the fit" from a missing key.
    if (!line.inFit) {
        out["leverage"] = nullptr;
        out["studentized_residual"] = nullptr;
        out["p_value"] = nullptr;
        out["bonferroni_p"] = nullptr;
        out["untested"] = nullptr;
        out["deletion_change"] = nullptr;
        out["flags"] = json::array();
        out["nearest_lines"] = json::array();
        return out;
    }
    out["leverage"] = line.leverage;
    // The json(...) casts are needed: a double and nullptr have no common type for the
    // conditional. A line with leverage 1 gets its leverage, null for these three values and
    // "leverage_one" as the reason.
    out["studentized_residual"] = line.hasStudentized ? json(line.studentized) : json(nullptr);
    out["p_value"] = line.hasStudentized ? json(line.pValue) : json(nullptr);
    out["bonferroni_p"] = line.hasStudentized ? json(line.bonferroni) : json(nullptr);
    out["untested"] = untestedJson(line.untested);
    if (line.untested == Untested::RefitFailed) out["untested_reason"] = line.untestedReason;
    // This does not depend on the test: with too few lines for a t, a deletable line still has its
    // cell changes. Each is the value without the line minus the value with it, so 5.001 against
    // 5.000 gives 0.001.
    if (line.deletable && !d.quantities.empty()) {
        json change = json::object();
        for (std::size_t q = 0; q < d.quantities.size(); ++q) change[d.quantities[q].name] = line.cellChange[q];
        out["deletion_change"] = change;
    } else {
        out["deletion_change"] = nullptr;
    }
    json flags = json::array();
    // The flags are independent. High leverage is decided before the test, so an untested line can
    // carry it; an outlier needs a t.
    if (line.outlier) flags.push_back("outlier");
    if (line.highLeverage) flags.push_back("high_leverage");
    out["flags"] = flags;
    json nearest = json::array();
    for (const CalculatedLine& c : line.nearest) {
        nearest.push_back({{"h", c.hkl.h}, {"k", c.hkl.k}, {"l", c.hkl.l}, {"two_theta", c.twoTheta}, {"d", c.d}});
    }
    out["nearest_lines"] = nearest;
    return out;
}

}  // namespace

void writeDiagnosisJson(std::ostream& out, const Refinement& s, const Diagnosis& d,
                        const std::vector<std::string>& warnings) {
    const Problem& p = s.problem;
    const CorrectionCodeInfo* code = correctionCodeInfo(p.correction.code);
    json doc;
    doc["program"] = "cohencell-diagnose";
    doc["version"] = engineVersion();
    doc["input"] = p.source;
    doc["title"] = trimmed(p.title);
    doc["crystal_system"] = writers::crystalSystemJson(p.crystalSystem);
    doc["correction"] = writers::correctionJson(p.correction);
    // Added after the correction object is assigned, since that assignment would replace it. A
    // code without an entry gets an empty meaning.
    doc["correction"]["meaning"] = code != nullptr ? code->meaning : "";
    doc["warnings"] = warnings;
    doc["refined_cell"] = writers::refinedCellJson(s.result.cell);
    doc["volume"] = s.result.cell ? writers::valueWithErrorJson(s.result.cell->volume) : json(nullptr);
    doc["parameters"] = d.parameters;
    doc["lines_in_fit"] = d.linesInFit;
    // The level is compared with p times bonferroni_n, capped at 1: p = 0.001 among 20 lines gives
    // 0.02. The degrees of freedom are lines in the fit less parameters less one, so 20 lines and
    // 4 parameters leave 15; zero or less means no line was tested.
    doc["outlier_test"] = {{"statistic", "studentized deleted residual"},
                           {"degrees_of_freedom", d.testFreedom},
                           {"bonferroni_n", d.linesInFit},
                           {"level", kOutlierLevel},
                           {"exact_fit", d.exactFit}};
    doc["leverage_limit"] = d.leverageLimit;
    // The names follow d.slots, the order of the matrix's rows and columns. The slots are found
    // before the correlation section runs, so they stand even when it fails.
    json names = json::array();
    for (int slot : d.slots) names.push_back(slotName(slot, p.crystalSystem, p.correction.code));
    if (const SectionFailure* failed = d.failureOf("correlation")) {
        doc["correlation"] = {{"parameters", names}, {"matrix", nullptr}, {"failure", failed->message}};
    } else {
        doc["correlation"] = {{"parameters", names}, {"matrix", d.correlation}};
    }
    json lines = json::array();
    // Made an array at once, because a default json is null and a run without outliers would then
    // print null instead of [].
    json outliers = json::array();
    for (int i = 1; i <= s.lineCount(); ++i) {
        lines.push_back(lineJson(s, d, i));
        if (d.line(i).outlier) outliers.push_back(i);
    }
    doc["lines"] = lines;
    doc["outliers"] = outliers;
    json advice;
    advice["tested"] = d.advice.tested;
    if (d.advice.tested) {
        advice["recommended_code"] = codeOf(d.advice.selection.code);
        advice["refined_code"] = codeOf(p.correction.code);
        advice["level"] = d.advice.selection.level;
        advice["reason"] = d.advice.selection.reason;
        advice["selection"] = writers::correctionSelectionJson(d.advice.selection);
    } else {
        advice["recommended_code"] = nullptr;
        advice["failure"] = d.advice.failure;
    }
    doc["correction_advice"] = std::move(advice);
    json failed = json::array();
    for (const SectionFailure& f : d.failures) failed.push_back({{"section", f.section}, {"message", f.message}});
    doc["failed_sections"] = failed;
    // The only write to the stream, so an exception while the document is built leaves the stream
    // untouched.
    out << writers::formatJson(doc);
}

}  // namespace cohencell::diagnose
