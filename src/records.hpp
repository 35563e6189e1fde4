// Records shared by every subsystem of cohencell.
//
// Counting convention, used everywhere: parameter slots 1-9, matrix rows and
// columns 1-9 and line numbers 1-N count from 1. Tables are std::array with
// one more element than their capacity and element 0 left unused, so that an
// index in the code is the index a crystallographer writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cohencell {

inline constexpr int kMaxReflections = 100;  // capacity of every per-line table
inline constexpr int kSlots = 9;             // parameter slots and matrix order

// One indexed powder line. Angles in degrees.
struct Reflection {
    std::int32_t h = 0, k = 0, l = 0;
    double twoThetaObs = 0.0;  // observed 2-theta as read
    double weight = 0.0;       // weight factor; the line enters the normal equations as weight^2
    double twoThetaCor = 0.0;  // corrected 2-theta (degrees; radians after the residual pass, codes 2-5)
    double theta = 0.0;        // half the corrected 2-theta as read, fixed from then on
};

// Direct cell: a, b, c in Angstrom; alpha, beta, gamma in degrees (or radians
// once converted, as the field comments of each user say).
struct CellDimensions {
    double a = 0.0, b = 0.0, c = 0.0;
    double alpha = 0.0, beta = 0.0, gamma = 0.0;
};

// Reciprocal cell: a*, b*, c* in 1/Angstrom; the trial instance holds the
// cosines of alpha*, beta*, gamma*, the refined instance the angles in radians.
struct ReciprocalCell {
    double aStar = 0.0, bStar = 0.0, cStar = 0.0;
    double alphaStar = 0.0, betaStar = 0.0, gammaStar = 0.0;
};

// Slots 1-6: a*^2, b*^2, c*^2, 2b*c*cos(alpha*), 2c*a*cos(beta*), 2a*b*cos(gamma*)
// in 1/A^2; slots 7-9: instrumental coefficients in 1/A^2 per unit of their
// coefficient function of theta.
using ParameterVector = std::array<double, kSlots + 1>;

// Positions 1-9: the slot coefficients of one line; position 10: the scaled
// trial residual (Qobs - Qtrial) * 100000.
using CoefficientRow = std::array<double, kSlots + 2>;

using Matrix9 = std::array<std::array<double, kSlots + 1>, kSlots + 1>;

template <typename T>
using LineTable = std::array<T, kMaxReflections + 1>;

using CoefficientTable = LineTable<CoefficientRow>;

// Crystal-system codes as read from the input file.
enum CrystalSystemCode : std::int32_t {
    kTriclinic = 1,
    kMonoclinic = 2,
    kOrthorhombic = 3,
    kHexagonal = 4,
    kRhombohedral = 5,
    kTetragonal = 6,
    kCubic = 7,
    kReferenceCell = 8,  // cell held at its trial values; only instrumental terms refined
};

}  // namespace cohencell
