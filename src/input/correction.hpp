// Correction of observed 2-theta for known instrumental errors (correction
// code 1), in the form of the correction function A + B cos(theta) + C sin(2 theta),
// all in degrees of 2-theta: A the zero error, B = -(360/pi) SSD/R from the
// specimen surface displacement, C = (180/pi) / (2 mu R) from absorption in a
// thick flat specimen (no absorption term when mu <= 0).
#pragma once

#include "../records.hpp"

namespace cohencell {

struct InstrumentCoefficients {
    double a = 0.0, b = 0.0, c = 0.0;  // degrees of 2-theta
};

struct KnownCorrection {
    bool apply = false;  // correction code 1
    InstrumentConstants constants;
    double radius = 0.0;  // mm
    double pi = 0.0;
};

// Corrects the reflection's twoThetaCor (equal to twoThetaObs on entry) and
// sets the coefficients; does nothing unless `correction.apply`.
void correctTwoTheta(const KnownCorrection& correction, Reflection& reflection,
                     InstrumentCoefficients& coefficients);

}  // namespace cohencell
