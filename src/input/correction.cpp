/*
 * Adds the instrument correction to one reflection's twoThetaCor and hands back the coefficients
 * used, leaving bad arithmetic on the floating-point watch for a later check.
 */
#include "correction.hpp"

#include <cmath>

#include "../fp_check.hpp"

namespace cohencell {

void correctTwoTheta(const KnownCorrection& correction, Reflection& reflection,
                     InstrumentCoefficients& coefficients) {
    if (!correction.apply) return;
    const double pi = correction.pi;
    const double r = correction.radius;
    const InstrumentConstants& k = correction.constants;
    // One factor both halves the angle and turns it into radians: 60 degrees of 2-theta gives
    // pi/6.
    const double t = reflection.twoThetaObs * pi / 360.0;  // theta in radians
    coefficients.a = k.zeroError;
    coefficients.b = -watchedQuotient(k.ssd * 360.0, pi * r);
    coefficients.c = 0.0;
    if (k.mu > 0.0) coefficients.c = watchedQuotient(180.0, pi * k.mu * r * 2.0);
    // Adds to the value already there, so a second call would correct twice.
    reflection.twoThetaCor = watched(
        ((std::cos(t) * coefficients.b + std::sin(2.0 * t) * coefficients.c) + reflection.twoThetaCor) +
        coefficients.a);
}

}  // namespace cohencell
