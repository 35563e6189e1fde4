// Instrumental results: the correction function A + B cos(theta) + C sin(2 theta)
// (degrees of 2-theta) and the zero error, specimen displacement and
// absorption coefficient it stands for, each with its standard deviation.
#pragma once

#include <cstdint>

#include "../input/correction.hpp"
#include "../report/sections.hpp"

namespace cohencell {

// Instrumental shifts and standard errors of slots 7-9, converted from 1/d^2
// to sin^2(theta) units by lambda^2/4 before the results are formed.
struct InstrumentalSlots {
    double shift[10] = {};
    double sigma[10] = {};
};

void scaleInstrumentalSlots(InstrumentalSlots& slots, double wavelength);

// A, B, C and their S.D.: codes 3-5 from the refined slots (for code 4 the
// displacement term first moves from slot 7 to slot 8); codes 1 and 2 the
// values fixed before the refinement (the known correction; zeros for code 2).
CorrectionValues correctionCoefficients(std::int32_t correctionCode, InstrumentalSlots& slots,
                                        const InstrumentCoefficients& known, double pi);

// Adds the zero error, SSD and mu with their S.D. to `coefficients`: codes
// 3-5 from the (moved) slots, codes 1 and 2 the constants as typed.
CorrectionValues instrumentConstants(const CorrectionValues& coefficients, std::int32_t correctionCode,
                                     const InstrumentalSlots& slots, const InstrumentConstants& typed,
                                     double radius, double pi);

}  // namespace cohencell
