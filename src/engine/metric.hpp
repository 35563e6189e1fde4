// The reciprocal quadratic form of a direct cell, by the refinement's own
// conversion: the same direct -> reciprocal relations and the slots as the
// refinement forms its trial vector, so that a line's Q computed from a cell
// anywhere (the line generator, the assigner, the diagnosis) is the Q the fit
// computes from the same cell.
#pragma once

#include <array>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// Slots 1-6 (element 0 unused): a*^2, b*^2, c*^2, 2b*c* cos alpha*,
// 2c*a* cos beta*, 2a*b* cos gamma*, in 1/A^2.
using ReciprocalSlots = std::array<double, 7>;

// The conversion's floating-point events (a cell that is no cell) are not
// the caller's: its values show them as NaN or infinity.
ReciprocalSlots reciprocalSlots(const CellDimensions& cell);

}  // namespace cohencell
