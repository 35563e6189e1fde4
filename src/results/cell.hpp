// Direct and reciprocal cells, and the refined cell rebuilt from the refined
// coefficients of the quadratic form 1/d^2 = a*^2 h^2 + ... + 2a*b* cos(gamma*) hk.
#pragma once

#include <cstdint>

#include "../records.hpp"

namespace cohencell {

// The reciprocal of a cell with lengths p1-p3 and angles t1-t3 (radians; t1
// between p2 and p3, and so on). One set of formulas serves both directions,
// since a cell is the reciprocal of its reciprocal.
struct TransformedCell {
    double q1 = 0.0, q2 = 0.0, q3 = 0.0;           // reciprocal lengths
    double cosPhi1 = 0.0, cosPhi2 = 0.0, cosPhi3 = 0.0;  // cosines of the reciprocal angles
    double s = 0.0;                                // sqrt(1 - cos^2 t1 + 2 cos t1 cos t2 cos t3 - ...)
    double volume = 0.0;                           // volume of the input cell
    double inverseVolume = 0.0;                    // its reciprocal: the volume of the result
};

TransformedCell transformCell(double p1, double p2, double p3, double t1, double t2, double t3);

// The trial angles in radians (degrees x pi/180).
CellRadians trialCellRadians(const CellDimensions& trialDegrees, double pi);

// The trial reciprocal cell, with the cosines of its angles.
ReciprocalCell trialReciprocalCell(const CellRadians& trial);

struct RefinedCell {
    ParameterVector parameters{};   // refined slots 1..M
    double aStar = 0.0, bStar = 0.0, cStar = 0.0;                  // 1/A
    double alphaStarRadians = 0.0, betaStarRadians = 0.0, gammaStarRadians = 0.0;
    double a = 0.0, b = 0.0, c = 0.0;                              // Angstrom
    double cosAlpha = 0.0, cosBeta = 0.0, cosGamma = 0.0;          // of the direct angles
    double alpha = 0.0, beta = 0.0, gamma = 0.0;                   // degrees, set by finishRefinedAngles
    double volume = 0.0;                                           // cubic Angstrom
};

RefinedCell rebuildRefinedCell(const ParameterVector& trial, const ParameterVector& shifts, int workingSize,
                               CrystalSystem crystalSystem, double trialGammaRadians, double pi);

// The refined angles in degrees from their cosines.
void finishRefinedAngles(RefinedCell& cell, CrystalSystem crystalSystem, double pi);

}  // namespace cohencell
