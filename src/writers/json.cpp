/*
 * Turns a problem and its refinement result into one JSON tree and prints that tree as text.
 * resultsJson assembles the document from the small builders, each making one fragment, and
 * formatJson serialises it. The tree type keeps keys in insertion order, so the order of the
 * initialisers and assignments here is the order in the output. The builders only read their
 * arguments and share no state.
 */
#include "json.hpp"

namespace cohencell::writers {

// The library prints a number that is not finite as null, so a reader may meet null in either key.
Json valueWithErrorJson(const ValueWithError& v) { return Json{{"value", v.value}, {"esd", v.esd}}; }

Json cellJson(const CellDimensions& cell) {
    return Json{{"a", cell.a},         {"b", cell.b},       {"c", cell.c},
                {"alpha", cell.alpha}, {"beta", cell.beta}, {"gamma", cell.gamma}};
}

Json refinedCellJson(const std::optional<RefinedCellResult>& cell) {
    // Becomes a JSON null, so the key stays present in the results.
    if (!cell) return nullptr;
    return Json{{"a", valueWithErrorJson(cell->a)},
                {"b", valueWithErrorJson(cell->b)},
                {"c", valueWithErrorJson(cell->c)},
                {"alpha", valueWithErrorJson(cell->alpha)},
                {"beta", valueWithErrorJson(cell->beta)},
                {"gamma", valueWithErrorJson(cell->gamma)}};
}

Json crystalSystemJson(std::int32_t code) {
    const CrystalSystemInfo* info = crystalSystemInfo(code);
    std::string name = info != nullptr ? info->name : "";
    // Code 8 has an empty name in its table row, and so does an unknown code after the line above.
    // The info test separates them: 8 gives "reference cell", 9 keeps the empty name.
    if (name.empty() && info != nullptr) name = "reference cell";
    return Json{{"code", code}, {"name", name}};
}

Json correctionJson(const CorrectionChoice& correction) {
    // The constants are written whatever the code is, so a reader must look at the code before
    // taking them as applied.
    return Json{{"code", correction.code},
                {"zero", correction.constants.zeroError},
                {"ssd", correction.constants.ssd},
                {"mu", correction.constants.mu}};
}

Json axialRatiosJson(const AxialRatioResult& ratios) {
    // Starting from an empty object makes a kind without ratios give {} instead of null.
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
    // An undefined deviation is written as null so that it cannot be read as a real 0. Both arms
    // are wrapped in Json because the conditional needs one common type.
    return Json{{"sum_delta_two_theta", sums.sumDelta},
                {"sd_delta_two_theta", sums.sdDefined ? Json(sums.sdDelta) : Json(nullptr)},
                {"sum_vc", sums.sumVc}};
}

Json resultsJson(const Problem& problem, const Result& result, const JsonSource& source) {
    std::string title = problem.title;
    while (!title.empty() && title.back() == ' ') title.pop_back();
    // An explicit array, since a default Json is null and a result without lines would print null
    // instead of [].
    Json lines = Json::array();
    // Lines of weight zero are included too; their weight key tells them apart.
    for (const LineResult& line : result.lines) lines.push_back(lineJson(line));
    Json json;
    json["program"] = "cohencell";
    json["version"] = source.version;
    json["input"] = source.input;
    json["title"] = title;
    json["crystal_system"] = crystalSystemJson(problem.crystalSystem);
    json["correction"] = correctionJson(problem.correction);
    json["wavelength"] = problem.wavelength;
    json["radius"] = problem.radius;
    json["trial_cell"] = cellJson(problem.trialCell);
    json["refined_cell"] = refinedCellJson(result.cell);
    // Null under the same condition as refined_cell, so the two keys agree.
    json["volume"] = result.cell ? valueWithErrorJson(result.cell->volume) : Json(nullptr);
    json["axial_ratios"] = axialRatiosJson(result.ratios);
    json["instrument"] = instrumentJson(result.correction);
    json["lines"] = std::move(lines);
    json["sums"] = sumsJson(result.sums);
    json["degrees_of_freedom"] = result.degreesOfFreedom;
    json["warnings"] = source.warnings;
    return json;
}

std::string formatJson(const Json& json) {
    // The replace handler matters: with the default strict one, dump throws on a byte that is not
    // valid UTF-8. The false argument leaves non-ASCII characters unescaped.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace cohencell::writers
