// Rows of the table of observed, corrected and calculated lines, and the
// closing statistics of the misfit in 2-theta and in 1/d^2.
#pragma once

#include "../records.hpp"
#include "errors.hpp"

namespace cohencell {

struct RunningSums {
    double sumDelta = 0.0;
    double sumDeltaSquared = 0.0;
    double sumVcTimes1e5 = 0.0;
};

// Fills the table fields of `row` (2-theta values, Delta 2-theta, VcX10, the
// d-spacings) and adds the line to the running sums.
void buildTableRow(const Reflection& reflection, const ResidualLine& residual, double dObs,
                   CorrectionCode correctionCode, double pi, RunningSums& sums, LineResult& row);

// Takes back what buildTableRow wrote to `row`: the fields it sets are again
// those of a row before the table (2-theta corrected as the reflection has
// it, the table's own fields empty; the indices, 2-theta observed and d
// observed, which it writes unchanged, stay).
void clearTableRow(const Reflection& reflection, LineResult& row);

// S.D. of Delta 2-theta is the root mean square about zero with N - 1 in
// the denominator; it has no value for a single line.
ResidualSums closingSums(const RunningSums& sums, int lineCount);

}  // namespace cohencell
