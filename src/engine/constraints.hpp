// Trial cells that do not meet their crystal system's constraints exactly.
//
// The fit refines only the independent quantities of a system; the tied
// parameter slots take the trial value plus the shift of the slot they are
// tied to, and the slots that take no part keep the trial value (on
// hexagonal axes the trial gamma builds gamma*). A trial b of 5.30 beside an
// a of 4.91 on hexagonal axes therefore carries its difference into the
// refined b, and a trial gamma of 90 turns the hexagonal a* into an
// orthogonal one. The report is what the method gives; these warnings say so.
//
// Beside them, the observations that no diffractometer can give: a 2-theta
// outside 0 to 180 degrees and weights whose squares (the lines' weights in
// the normal equations) leave the range of double precision or that are
// negative.
#pragma once

#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// One warning per broken constraint, in the order a, b, c, alpha, beta,
// gamma; none for triclinic cells, the reference cell and unknown codes.
std::vector<std::string> trialCellWarnings(const Problem& problem);

// Reflections whose 2-theta lies outside 0 to 180 degrees, then weights that
// are negative or whose squares underflow or overflow; in file order, at most
// kReflectionWarningsShown of each kind named and the rest counted.
std::vector<std::string> observationWarnings(const Problem& problem);

// After a refinement that succeeded: lines of weight 0 take no part in the
// fit but count in its degrees of freedom, which makes every standard error
// smaller than the lines in the fit give. Empty when no line has weight 0.
std::string weightZeroWarning(const Problem& problem, const Result& result);

// After a refinement that succeeded: a refined length more than
// kFarFromTrial (as a fraction) from its trial value. Substitution,
// temperature and pressure move a cell by a few per cent at most, and the
// trial cell of a known phase is taken from the literature, so a larger
// difference is a mistake of units or of the data; the likely one is named
// from the ratio refined / trial: about 0.1 a wavelength in nanometres,
// about 100 one in picometres, 1.35 to 2.05 for every length a column of
// theta read as 2-theta (d grows by sin(theta) / sin(theta / 2), between
// sqrt 2 and 2 below 180 degrees). Empty when every length is near its trial.
inline constexpr double kFarFromTrial = 0.05;
std::string farFromTrialWarning(const Problem& problem, const Result& result);

}  // namespace cohencell
