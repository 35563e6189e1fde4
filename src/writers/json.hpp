// Results as JSON for scripts and pipelines: one object, snake_case keys,
// every number at full double precision (the shortest text that reads back
// as the same double), keys in the order documented in cohencell(1).
//
// The pieces are public so that other programs write the same shapes: a
// ValueWithError is always {"value": v, "esd": e}, a cell always
// {"a", "b", "c", "alpha", "beta", "gamma"}.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"
#include "cohencell/writers.hpp"

namespace cohencell::writers {

using Json = nlohmann::ordered_json;

// {"value": v, "esd": e}
Json valueWithErrorJson(const ValueWithError& v);
// {"a", "b", "c", "alpha", "beta", "gamma"}: Angstrom and degrees.
Json cellJson(const CellDimensions& cell);
// The same keys, each {"value", "esd"}; null without a refined cell.
Json refinedCellJson(const std::optional<RefinedCellResult>& cell);
// {"code", "name"}; the name of code 8 is "reference cell".
Json crystalSystemJson(CrystalSystem code);
// {"code", "zero", "ssd", "mu"}: the choice and the constants typed for code 1.
Json correctionJson(const CorrectionChoice& correction);
// {"a_over_b", "c_over_b"}, {"c_over_a"} or {}, each {"value", "esd"}.
Json axialRatiosJson(const AxialRatioResult& ratios);
// {"zero", "ssd", "mu", "A", "B", "C"}, each {"value", "esd"}.
Json instrumentJson(const CorrectionResult& correction);
// One row of the table of lines.
Json lineJson(const LineResult& line);
// {"sum_delta_two_theta", "sd_delta_two_theta" (null for one line), "sum_vc"}.
Json sumsJson(const ResidualSums& sums);

// The codes tried by the correction choice: one object per code with its
// parameters, S.D. of Delta 2-theta and F-tests against the simpler codes.
Json correctionSelectionJson(const CorrectionSelection& selection);

// The whole results object of a completed refinement.
Json resultsJson(const Problem& problem, const Result& result, const JsonSource& source);

// Pretty-printed (two blanks), ending in a line end; bytes that are not
// UTF-8 (a Latin-1 title) are replaced by U+FFFD.
std::string formatJson(const Json& json);

}  // namespace cohencell::writers
