// The residual pass over the lines with the refined model, the variance of
// unit weight, and the propagation of the parameter covariance to the cell
// lengths, angles, instrumental slots and volume (analytic derivatives).
#pragma once

#include <cstdint>

#include "../records.hpp"

namespace cohencell {

// Per-line results of the residual pass (Q in 1/A^2, d in A).
struct ResidualLine {
    double qCalc = 0.0;
    double dCalc = 0.0;
    double thetaCalc = 0.0;  // radians
    double qCor = 0.0;       // Qobs less the fitted instrumental part
    double residual = 0.0;   // Qcalc - Qcor
    double vc = 0.0;         // -100000 * residual
    double dDiff = 0.0;      // calculated d - observed d
};

struct ResidualInputs {
    const ParameterVector* refined = nullptr;
    const ParameterVector* shifts = nullptr;  // unscaled; slots 7-9 used
    double wavelength = 0.0;
    std::int32_t crystalSystem = 0;
    std::int32_t correctionCode = 0;
};

// One line of the residual pass. For codes 2-5 the reflection's twoThetaCor
// becomes the 2-theta (radians) that Qcor stands for.
ResidualLine residualLine(const ResidualInputs& in, const CoefficientRow& row, double qObs, double qTrial,
                          double dObs, Reflection& reflection);

// s^2 / det, with s^2 = weighted residual sum / degrees of freedom.
double varianceFactor(double weightedSum, int degreesOfFreedom, double det);

struct CellErrors {
    // 1-3 a, b, c (A); 4-6 alpha, beta, gamma (radians until converted);
    // 7-9 instrumental slots; 10 the volume (A^3).
    std::array<double, 11> sigma{};
};

struct PropagationInputs {
    int workingSize = 0;
    std::int32_t crystalSystem = 0;
    double volume = 0.0;
    CellDimensions cosines;  // refined a, b, c and cos alpha, cos beta, cos gamma
    const Matrix9* cofactors = nullptr;
    double varianceFactor = 0.0;
};

CellErrors propagateCellErrors(const PropagationInputs& in);

struct AxialRatios {
    double aOverB = 0.0, cOverB = 0.0, cOverA = 0.0;
    double sdAOverB = 0.0, sdCOverB = 0.0, sdCOverA = 0.0;
};

AxialRatios axialRatios(double a, double b, double c, double sa, double sb, double sc,
                        std::int32_t crystalSystem);

}  // namespace cohencell
