// Observation model of Cohen's method: for every indexed line the observed
// Q = 1/d^2 (1/A^2) is linear in the six coefficients of the reciprocal
// quadratic form (slots 1-6) and in up to three instrumental terms (slots
// 7-9), so one weighted least-squares pass gives the refined values.
//
// Instrumental terms: the zero error of 2-theta has coefficient function
// sin 2theta; the specimen displacement sin 2theta cos theta. Code 3 puts the
// zero error in slot 7, code 5 the zero error in 7 and the displacement in 8,
// code 4 the displacement in slot 7.
#pragma once

#include <cstdint>

#include "../records.hpp"

namespace cohencell {

// n -> n + 1, wrapping 3 -> 1: walks the index pairs (2, 3), (3, 1), (1, 2).
void cyclicSuccessor(std::int32_t& n);

int cellParameterCount(CrystalSystem crystalSystem);
int instrumentalTermCount(CorrectionCode correctionCode);

// Trial vector from the trial reciprocal cell (lengths and the cosines of its angles).
ParameterVector trialParameters(const ReciprocalCell& reciprocal);

// Positions 1-9 of a line's coefficient row (position 10 left 0): the index
// products of the cell's slots, and the instrumental terms in their slots,
// sin 2theta for the zero error and cos theta sin 2theta for the specimen
// displacement (theta in radians). Index products are 32-bit; |h|, |k|,
// |l| <= 46340 keeps them in range.
CoefficientRow coefficientRow(CrystalSystem crystalSystem, CorrectionCode correctionCode, std::int32_t h,
                              std::int32_t k, std::int32_t l, double thetaRadians);

bool isActiveSlot(int slot, CrystalSystem crystalSystem, CorrectionCode correctionCode);

// Copies solved shifts into the slots that the crystal system ties to them.
void expandShifts(ParameterVector& shifts, CrystalSystem crystalSystem);

}  // namespace cohencell
