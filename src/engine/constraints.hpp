// Trial cells that do not meet their crystal system's constraints exactly.
//
// The fit refines only the independent quantities of a system; the tied
// parameter slots take the trial value plus the shift of the slot they are
// tied to, and the slots that take no part keep the trial value (on
// hexagonal axes the trial gamma builds gamma*). A trial b of 5.30 beside an
// a of 4.91 on hexagonal axes therefore carries its difference into the
// refined b, and a trial gamma of 90 turns the hexagonal a* into an
// orthogonal one. The report is what the method gives; these warnings say so.
#pragma once

#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// One warning per broken constraint, in the order a, b, c, alpha, beta,
// gamma; none for triclinic cells, the reference cell and unknown codes.
std::vector<std::string> trialCellWarnings(const Problem& problem);

}  // namespace cohencell
