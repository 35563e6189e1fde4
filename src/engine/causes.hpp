// Likely causes of a floating-point error, in the user's terms: a trial cell
// whose lengths and angles cannot form a cell, a refined reciprocal cell that
// is not a cell (rhombohedral indices that are really on hexagonal axes, a
// crystal-system code that does not fit the indices). The hint is added after
// the message, whose first part stays as it was.
#pragma once

#include "cohencell/cohencell.hpp"

namespace cohencell {

// Adds "; <cause>" to a floating-point failure's message when its cause is known.
void explainFloatingPoint(const Problem& problem, const Result& result, Failure& failure);

}  // namespace cohencell
