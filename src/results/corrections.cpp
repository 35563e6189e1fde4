#include "corrections.hpp"

namespace cohencell {
namespace {

bool refinesInstrument(std::int32_t code) { return code >= 3 && code <= 5; }

}  // namespace

void scaleInstrumentalSlots(InstrumentalSlots& slots, double wavelength) {
    const double scale = (wavelength * wavelength) / 4.0;
    for (int s = 7; s <= 9; ++s) {
        slots.shift[s] = slots.shift[s] * scale;
        slots.sigma[s] = slots.sigma[s] * scale;
    }
}

CorrectionValues correctionCoefficients(std::int32_t code, InstrumentalSlots& slots,
                                        const InstrumentCoefficients& known, double pi) {
    CorrectionValues v;
    if (code == 4) {
        slots.shift[8] = slots.shift[7];
        slots.shift[7] = 0.0;
        slots.sigma[8] = slots.sigma[7];
        slots.sigma[7] = 0.0;
    }
    if (refinesInstrument(code)) {
        v.a = -(slots.shift[7] * 360.0 / pi);
        v.b = -(slots.shift[8] * 360.0 / pi);
        v.c = -(slots.shift[9] * 360.0 / pi);
        v.sdA = slots.sigma[7] * 360.0 / pi;
        v.sdB = slots.sigma[8] * 360.0 / pi;
        v.sdC = slots.sigma[9] * 360.0 / pi;
    } else {
        v.a = known.a;
        v.b = known.b;
        v.c = known.c;
    }
    return v;
}

CorrectionValues instrumentConstants(const CorrectionValues& coefficients, std::int32_t code,
                                     const InstrumentalSlots& slots, const InstrumentConstants& typed, double radius,
                                     double pi) {
    CorrectionValues v = coefficients;
    if (refinesInstrument(code)) {
        v.zero = -((360.0 / pi) * slots.shift[7]);
        v.sdZero = slots.sigma[7] * (360.0 / pi);
        v.ssd = slots.shift[8] * radius;
        v.sdSsd = slots.sigma[8] * radius;
    } else {
        v.zero = typed.zeroError;
        v.ssd = typed.ssd;
        v.mu = typed.mu;
    }
    return v;
}

}  // namespace cohencell
