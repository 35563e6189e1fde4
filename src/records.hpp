// Records shared by the engine's subsystems (the public ones are in
// include/cohencell/cohencell.hpp).
//
// Counting convention, used everywhere: parameter slots 1-9, matrix rows and
// columns 1-9 and line numbers 1-N count from 1. Tables are std::array with
// one more element than their capacity and element 0 left unused, so that an
// index in the code is the index a crystallographer writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// One indexed powder line inside the engine. Angles in degrees.
struct Reflection {
    std::int32_t h = 0, k = 0, l = 0;
    double twoThetaObs = 0.0;  // observed 2-theta as read
    double weight = 0.0;       // weight factor; the line enters the normal equations as weight^2
    double twoThetaCor = 0.0;  // 2-theta after the known (code 1) correction; the observed value otherwise
    double theta = 0.0;        // half of twoThetaCor, fixed from then on
    int sourceLine = 0;        // line of the input file where the reflection ends
};

// A direct cell with its angles in radians (the trial cell once converted).
struct CellRadians {
    double a = 0.0, b = 0.0, c = 0.0;  // Angstrom
    double alpha = 0.0, beta = 0.0, gamma = 0.0;  // radians
};

// Reciprocal lengths a*, b*, c* (1/A) and the cosines of alpha*, beta*, gamma*.
struct ReciprocalCell {
    double aStar = 0.0, bStar = 0.0, cStar = 0.0;
    double cosAlphaStar = 0.0, cosBetaStar = 0.0, cosGammaStar = 0.0;
};

// Slots 1-6: a*^2, b*^2, c*^2, 2b*c*cos(alpha*), 2c*a*cos(beta*), 2a*b*cos(gamma*)
// in 1/A^2; slots 7-9: instrumental coefficients in 1/A^2 per unit of their
// coefficient function of theta. Element 0 unused; the public Result holds
// the same slots from index 0 (SlotVector), converted where it is filled.
using ParameterVector = std::array<double, kSlots + 1>;

// Positions 1-9: the slot coefficients of one line; position 10: the scaled
// trial residual (Qobs - Qtrial) * 100000.
using CoefficientRow = std::array<double, kSlots + 2>;

using Matrix9 = std::array<std::array<double, kSlots + 1>, kSlots + 1>;  // rows and columns 1-9

template <typename T>
using LineTable = std::array<T, kMaxReflections + 1>;

using CoefficientTable = LineTable<CoefficientRow>;

// The public tables of the Result hold slot s at index s - 1; the engine's
// at index s. Copies, element by element, between the two.
inline SlotVector publicSlots(const ParameterVector& v) {
    SlotVector out{};
    for (int s = 1; s <= kSlots; ++s) out[static_cast<std::size_t>(s - 1)] = v[static_cast<std::size_t>(s)];
    return out;
}

inline SlotMatrix publicSlots(const Matrix9& m) {
    SlotMatrix out{};
    for (int j = 1; j <= kSlots; ++j) out[static_cast<std::size_t>(j - 1)] = publicSlots(m[static_cast<std::size_t>(j)]);
    return out;
}

inline ParameterVector engineSlots(const SlotVector& v) {
    ParameterVector out{};
    for (int s = 1; s <= kSlots; ++s) out[static_cast<std::size_t>(s)] = v[static_cast<std::size_t>(s - 1)];
    return out;
}

inline Matrix9 engineSlots(const SlotMatrix& m) {
    Matrix9 out{};
    for (int j = 1; j <= kSlots; ++j) out[static_cast<std::size_t>(j)] = engineSlots(m[static_cast<std::size_t>(j - 1)]);
    return out;
}

}  // namespace cohencell
