// The steps of a refinement from the refined cell to the closing sums, on the
// working values of the fit; they fill the Result as each step completes.
#pragma once

#include "../input/correction.hpp"
#include "../refine/normal.hpp"
#include "../results/cell.hpp"
#include "../results/errors.hpp"

namespace cohencell {

void deriveResults(const Problem& p, Result& r, const RefinedCell& refined, const Solution& solution,
                   const FitShape& shape, const LineTable<Reflection>& lines, const LineTable<ResidualLine>& residuals,
                   const LineTable<double>& dObs, const InstrumentCoefficients& known, double pi);

}  // namespace cohencell
