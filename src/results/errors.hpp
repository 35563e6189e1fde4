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
    double twoThetaCorRadians = 0.0;  // codes 2-5: the 2-theta that Qcor stands for
};

struct ResidualInputs {
    const ParameterVector* refined = nullptr;
    const ParameterVector* shifts = nullptr;  // unscaled; slots 7-9 used
    double wavelength = 0.0;
    CrystalSystem crystalSystem{};
    CorrectionCode correctionCode{};
};

// One line of the residual pass.
ResidualLine residualLine(const ResidualInputs& in, const CoefficientRow& row, double qObs, double qTrial,
                          double dObs);

// s^2 / det, with s^2 = weighted residual sum / degrees of freedom.
double varianceFactor(double weightedSum, int degreesOfFreedom, double det);

// Standard errors of the refined cell. The angle errors come out of the
// propagation in radians; the run converts them to degrees with the angles.
struct CellErrors {
    double a = 0.0, b = 0.0, c = 0.0;                   // Angstrom
    double alphaRadians = 0.0, betaRadians = 0.0, gammaRadians = 0.0;
    std::array<double, kSlots + 1> instrumental{};      // slots 7-9, in the slots' own units
    double volume = 0.0;                                // cubic Angstrom
};

struct PropagationInputs {
    int workingSize = 0;
    CrystalSystem crystalSystem{};
    double volume = 0.0;
    double a = 0.0, b = 0.0, c = 0.0;                   // refined lengths
    double cosAlpha = 0.0, cosBeta = 0.0, cosGamma = 0.0;
    const Matrix9* cofactors = nullptr;
    double varianceFactor = 0.0;
};

CellErrors propagateCellErrors(const PropagationInputs& in);

struct AxialRatios {
    double aOverB = 0.0, cOverB = 0.0, cOverA = 0.0;
    double sdAOverB = 0.0, sdCOverB = 0.0, sdCOverA = 0.0;
};

AxialRatios axialRatios(double a, double b, double c, double sa, double sb, double sc,
                        CrystalSystem crystalSystem);

}  // namespace cohencell
