/*
 * Builds the JSON tree of a finished refinement and turns it into text. Small functions each
 * convert one result type, and resultsJson joins their objects under the top-level keys;
 * resultsJsonText then passes the tree to formatJson. Json keeps keys in the order of insertion,
 * so the order of the statements here is the order of the output. A quantity that is undefined
 * becomes null or its key is left out, depending on the function. Nothing here keeps state between
 * calls.
 */
#include "json.hpp"

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace cohencell::writers {

// The nested braces make an object, not an array, because each inner pair starts with a string.
// The same form is used throughout this code.
Json valueWithErrorJson(const ValueWithError& v) { return Json{{"value", v.value}, {"esd", v.esd}}; }

Json cellJson(const CellDimensions& cell) {
    return Json{{"a", cell.a},         {"b", cell.b},       {"c", cell.c},
                {"alpha", cell.alpha}, {"beta", cell.beta}, {"gamma", cell.gamma}};
}

Json refinedCellJson(const std::optional<RefinedCellResult>& cell) {
    // nullptr converts to a JSON null, so the key refined_cell is still present in the output. The
    // volume is not part of this object; resultsJson writes it beside the cell.
    if (!cell) return nullptr;
    return Json{{"a", valueWithErrorJson(cell->a)},
                {"b", valueWithErrorJson(cell->b)},
                {"c", valueWithErrorJson(cell->c)},
                {"alpha", valueWithErrorJson(cell->alpha)},
                {"beta", valueWithErrorJson(cell->beta)},
                {"gamma", valueWithErrorJson(cell->gamma)}};
}

Json crystalSystemJson(CrystalSystem code) {
    const CrystalSystemInfo* info = crystalSystemInfo(code);
    std::string name = info != nullptr ? info->name : "";
    // Only a system that is known but has an empty name gets this text. A code without an entry
    // keeps the empty name, and its number is still written.
    if (name.empty() && info != nullptr) name = "reference cell";
    return Json{{"code", codeOf(code)}, {"name", name}};
}

// The constants are written whatever the code is. resultsJson adds further keys to this object
// when a selection is given.
Json correctionJson(const CorrectionChoice& correction) {
    return Json{{"code", codeOf(correction.code)},
                {"zero", correction.constants.zeroError},
                {"ssd", correction.constants.ssd},
                {"mu", correction.constants.mu}};
}

Json axialRatiosJson(const AxialRatioResult& ratios) {
    // A default Json is null; starting from an object gives {} when neither kind below applies.
    Json json = Json::object();
    if (ratios.kind == RatioKind::ABAndCB) {
        json["a_over_b"] = valueWithErrorJson(ratios.aOverB);
        json["c_over_b"] = valueWithErrorJson(ratios.cOverB);
    } else if (ratios.kind == RatioKind::CA) {
        json["c_over_a"] = valueWithErrorJson(ratios.cOverA);
    }
    return json;
}

Json instrumentJson(const CorrectionResult& c) {
    return Json{{"zero", valueWithErrorJson(c.zeroError)}, {"ssd", valueWithErrorJson(c.ssd)},
                {"mu", valueWithErrorJson(c.mu)},          {"A", valueWithErrorJson(c.a)},
                {"B", valueWithErrorJson(c.b)},            {"C", valueWithErrorJson(c.c)}};
}

Json lineJson(const LineResult& line) {
    return Json{{"h", line.h},
                {"k", line.k},
                {"l", line.l},
                {"weight", line.weight},
                {"two_theta_obs", line.twoThetaObs},
                {"two_theta_cor", line.twoThetaCor},
                {"two_theta_calc", line.twoThetaCalc},
                {"delta_two_theta", line.deltaTwoTheta},
                {"d_obs", line.dObs},
                {"d_calc", line.dCalc}};
}

Json sumsJson(const ResidualSums& sums) {
    return Json{{"sum_delta_two_theta", sums.sumDelta},
                {"sd_delta_two_theta", sums.sdDefined ? Json(sums.sdDelta) : Json(nullptr)},
                {"sum_vc", sums.sumVcTimes1e5}};
}

namespace {

// A number that JSON can hold: null for an infinity or a NaN.
Json finiteOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// A test statistic or its p to 12 significant digits: its last digits come
// from the mathematical library's tails (Boost.Math on the platform's long
// double and libm), and differ between Linux, Windows and WebAssembly; 12
// are far more than a test needs and the same everywhere.
Json statistic(double value) {
    if (!std::isfinite(value)) return Json(nullptr);
    // The longest text of %.12g has 19 characters, as in -1.23456789012e-300, so 40 leave ample
    // room.
    char text[40];
    std::snprintf(text, sizeof text, "%.12g", value);
    // Reading the text back keeps the value a JSON number: 0.12345678901234 becomes 0.123456789012
    // and is printed so. Both calls follow the same C locale, so a decimal comma would be read
    // back correctly.
    return Json(std::strtod(text, nullptr));
}

}  // namespace

// Candidates keep the order of the selection, and those whose refinement failed are listed too,
// with null figures and a failure message. Without candidates the result is [], not null.
Json correctionSelectionJson(const CorrectionSelection& selection) {
    Json tried = Json::array();
    for (const CorrectionCandidate& c : selection.candidates) {
        Json one;
        one["code"] = codeOf(c.code);
        one["parameters"] = c.parameters;
        one["refined"] = c.refined;
        one["lines_in_fit"] = c.linesInFit;
        one["sd_delta_two_theta"] =
            c.refined && c.result.sums.sdDefined ? Json(c.result.sums.sdDelta) : Json(nullptr);
        one["weighted_squares"] = c.refined ? Json(c.weightedSquares) : Json(nullptr);
        Json tests = Json::array();
        for (const NestedTest& t : c.tests) {
            // An undefined test keeps its entry and its counts; only f and p become null.
            tests.push_back(Json{{"against", codeOf(t.against)},
                                 {"defined", t.defined},
                                 {"f", t.defined ? statistic(t.f) : Json(nullptr)},
                                 {"added_terms", t.addedTerms},
                                 {"freedom", t.freedom},
                                 {"p", t.defined ? statistic(t.p) : Json(nullptr)}});
        }
        one["tests"] = std::move(tests);
        // For the other codes these two keys are absent, not null, so a reader must test for the
        // key first.
        if (c.code == CorrectionCode::ZeroError || c.code == CorrectionCode::Displacement) {
            one["cell_difference_from_code_5_esd"] = finiteOrNull(c.cellDifferenceFromBoth);
            one["esd_growth_with_code_5"] = finiteOrNull(c.esdGrowthWithBoth);
        }
        // The failure is dereferenced without a test, so a candidate that is not refined must
        // carry one.
        if (!c.refined) one["failure"] = c.result.failure->message;
        tried.push_back(std::move(one));
    }
    return tried;
}

Json resultsJson(const Problem& problem, const Result& result, const JsonSource& source) {
    // Works on a copy, leaving the problem as it is. Only blanks at the end are dropped; a title
    // of blanks alone becomes empty.
    std::string title = problem.title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    Json lines = Json::array();
    for (const LineResult& line : result.lines) lines.push_back(lineJson(line));
    Json json;
    json["program"] = "cohencell";
    json["version"] = source.version;
    json["input"] = source.input;
    json["title"] = title;
    json["crystal_system"] = crystalSystemJson(problem.crystalSystem);
    json["correction"] = correctionJson(problem.correction);
    // These keys extend the object stored just above, so this must follow that assignment, which
    // would otherwise replace them. The code in it remains that of problem.correction, while
    // "requested" records that it was chosen automatically.
    if (source.selection != nullptr) {
        json["correction"]["requested"] = "auto";
        json["correction"]["level"] = source.selection->level;
        json["correction"]["selection"] = correctionSelectionJson(*source.selection);
        json["correction"]["reason"] = source.selection->reason;
    }
    json["wavelength"] = problem.wavelength;
    json["radius"] = problem.radius;
    json["trial_cell"] = cellJson(problem.trialCell);
    json["refined_cell"] = refinedCellJson(result.cell);
    json["volume"] = result.cell ? valueWithErrorJson(result.cell->volume) : Json(nullptr);
    json["axial_ratios"] = axialRatiosJson(result.ratios);
    json["instrument"] = instrumentJson(result.correction);
    // The place of the key is fixed here, not where the array was filled; the move spares a copy
    // of the rows.
    json["lines"] = std::move(lines);
    json["sums"] = sumsJson(result.sums);
    json["degrees_of_freedom"] = result.degreesOfFreedom;
    json["warnings"] = source.warnings;
    return json;
}

std::string resultsJsonText(const Problem& problem, const Result& result, const JsonSource& source) {
    return formatJson(resultsJson(problem, result, source));
}

std::string formatJson(const Json& json) {
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace cohencell::writers
