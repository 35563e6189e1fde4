// Instrumental results: the correction function A + B cos(theta) + C sin(2 theta)
// (degrees of 2-theta) and the zero error, specimen displacement and
// absorption coefficient it stands for, each with its standard deviation.
#pragma once

#include <cstdint>

#include "../input/correction.hpp"

namespace cohencell {

// Instrumental shifts and standard errors of slots 7-9 as the fit leaves
// them, in 1/d^2 units.
struct InstrumentalSlots {
    double shift[kSlots + 1] = {};
    double sigma[kSlots + 1] = {};
};

// The same in sin^2(theta) units (x lambda^2/4), with the displacement term in
// slot 8 whatever slot the fit gave it (code 4 fits it in slot 7).
struct InstrumentalTerms {
    double shift[kSlots + 1] = {};
    double sigma[kSlots + 1] = {};
};

InstrumentalTerms reportedTerms(const InstrumentalSlots& fit, CorrectionCode correctionCode, double wavelength);

// A, B, C and their S.D.: codes 3-5 from the refined terms; codes 1 and 2 the
// values fixed before the refinement (the known correction; zeros for code 2).
void correctionCoefficients(CorrectionCode correctionCode, const InstrumentalTerms& terms,
                            const InstrumentCoefficients& known, double pi, CorrectionResult& out);

// The zero error, SSD and mu with their S.D.: codes 3-5 from the refined
// terms, codes 1 and 2 the constants as typed.
void instrumentConstants(CorrectionCode correctionCode, const InstrumentalTerms& terms,
                         const InstrumentConstants& typed, double radius, double pi, CorrectionResult& out);

}  // namespace cohencell
