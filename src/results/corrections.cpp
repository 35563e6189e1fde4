/*
 * Turns the fitted instrumental slots into the correction coefficients and physical constants of
 * the report. reportedTerms must run first, since the other two functions expect its sin^2(theta)
 * scale and slot layout. Both then choose by correction code between refined terms and values
 * known beforehand, and write into the same CorrectionResult.
 */
#include "corrections.hpp"

#include "../fp_check.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

bool refinesInstrument(CorrectionCode code) {
    const CorrectionRules* rules = correctionRules(code);
    return rules != nullptr && rules->refinesInstrument;
}

}  // namespace

InstrumentalTerms reportedTerms(const InstrumentalSlots& fit, CorrectionCode code, double wavelength) {
    InstrumentalTerms t;
    // By Bragg's law sin^2(theta) = (1/d^2) lambda^2 / 4; a wavelength of 2 gives a factor of 1.
    const double scale = watched((wavelength * wavelength) / 4.0);
    for (int s = 7; s <= 9; ++s) {
        t.shift[s] = watched(fit.shift[s] * scale);
        t.sigma[s] = watched(fit.sigma[s] * scale);
    }
    const CorrectionRules* rules = correctionRules(code);
    // Slot 8 must be filled before slot 7 is cleared, or the displacement term is lost.
    if (rules != nullptr && rules->displacementSlot == 7) {
        t.shift[8] = t.shift[7];
        t.shift[7] = 0.0;
        t.sigma[8] = t.sigma[7];
        t.sigma[7] = 0.0;
    }
    return t;
}

void correctionCoefficients(CorrectionCode code, const InstrumentalTerms& slots, const InstrumentCoefficients& known,
                            double pi, CorrectionResult& v) {
    if (refinesInstrument(code)) {
        // 360/pi takes theta in radians to 2-theta in degrees: a shift of 0.001 gives -0.1146. The
        // errors below carry no minus sign.
        v.a.value = watched(-(slots.shift[7] * 360.0 / pi));
        v.b.value = watched(-(slots.shift[8] * 360.0 / pi));
        v.c.value = watched(-(slots.shift[9] * 360.0 / pi));
        v.a.esd = watched(slots.sigma[7] * 360.0 / pi);
        v.b.esd = watched(slots.sigma[8] * 360.0 / pi);
        v.c.esd = watched(slots.sigma[9] * 360.0 / pi);
    } else {
        // Only the values are set here; the esd fields keep what the caller left in v.
        v.a.value = known.a;
        v.b.value = known.b;
        v.c.value = known.c;
    }
}

void instrumentConstants(CorrectionCode code, const InstrumentalTerms& slots, const InstrumentConstants& typed,
                         double radius, double pi, CorrectionResult& v) {
    if (refinesInstrument(code)) {
        v.zeroError.value = watched(-((360.0 / pi) * slots.shift[7]));
        v.zeroError.esd = watched(slots.sigma[7] * (360.0 / pi));
        v.ssd.value = watched(slots.shift[8] * radius);
        v.ssd.esd = watched(slots.sigma[8] * radius);
    } else {
        v.zeroError.value = typed.zeroError;
        v.ssd.value = typed.ssd;
        v.mu.value = typed.mu;
    }
}

}  // namespace cohencell
