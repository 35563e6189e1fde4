/*
 * Works out a plain cause for a floating-point failure by testing the numbers again after the
 * fact. The text of the failure's step selects the check: trial cell or refined cell. Each check
 * returns an empty string when it finds nothing, and the message then stays unchanged.
 */
#include "causes.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "../records.hpp"

namespace cohencell {
namespace {

std::string shortest(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// Searching back from position 0 can match only there, so this is a starts-with test.
bool stepIs(const Failure& f, const char* prefix) { return f.step.rfind(prefix, 0) == 0; }

// Why six trial values cannot be a cell; empty when they can.
std::string trialCellCause(const CellDimensions& t) {
    const double lengths[] = {t.a, t.b, t.c};
    const char* lengthNames[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        // Negated so that a NaN is caught as well as zero and negatives.
        if (!(lengths[i] > 0.0)) {
            return "the trial " + std::string(lengthNames[i]) + " = " + shortest(lengths[i]) + " is not a length";
        }
    }
    const std::string angles = shortest(t.alpha) + ", " + shortest(t.beta) + ", " + shortest(t.gamma);
    const double x = t.alpha, y = t.beta, z = t.gamma;
    const bool each = x > 0 && x < 180 && y > 0 && y < 180 && z > 0 && z < 180;
    // Angles 60, 50, 120 fail here: 120 is not less than 110, so the three edges cannot close a
    // corner.
    if (!each || !(x + y + z < 360.0) || !(x < y + z) || !(y < z + x) || !(z < x + y)) {
        return "the trial angles alpha, beta, gamma = " + angles + " cannot meet at a corner of a cell: each must "
               "lie between 0 and 180, be less than the sum of the other two, and the three together less than 360";
    }
    return {};
}

// Why the refined parameters are not a cell; empty when no cause is plain.
std::string refinedCellCause(const Problem& p, const Result& r) {
    ParameterVector v{};
    const ParameterVector trial = engineSlots(r.trialParameters), shifts = engineSlots(r.shifts);
    for (int s = 1; s <= kSlots; ++s) v[s] = trial[s] + shifts[s];
    // A v[1] that is not positive skips the division and is reported by the loop below. With v[1]
    // = 0.04 and v[4] = -0.05 the cosine is -0.625, out of range.
    if (p.crystalSystem == CrystalSystem::Rhombohedral && v[1] > 0.0) {
        const double cosine = v[4] / (2.0 * v[1]);
        if (!(cosine > -0.5 && cosine < 1.0)) {
            return "the refined rhombohedral angle is not a real angle (cos alpha* = " + shortest(cosine) +
                   ", outside -1/2 to 1); if the indices are on hexagonal axes, use code 4 with a = b and gamma = 120";
        }
    }
    const char* names[] = {"", "a*^2", "b*^2", "c*^2"};
    for (int s = 1; s <= 3; ++s) {
        if (!(v[s] > 0.0)) {
            return "the refined " + std::string(names[s]) + " = " + shortest(v[s]) +
                   " is not positive, so no real cell fits these lines: check the crystal-system code and the indices";
        }
    }
    return {};
}

}  // namespace

void explainFloatingPoint(const Problem& problem, const Result& result, Failure& failure) {
    if (failure.kind != FailureKind::FloatingPoint) return;
    std::string cause;
    if (stepIs(failure, "the reciprocal of the trial cell")) cause = trialCellCause(problem.trialCell);
    // The shifts enter the refined values, so this waits until the solve has been reached.
    if (stepIs(failure, "the refined cell") && result.reached >= Stage::Solved) cause = refinedCellCause(problem, result);
    if (!cause.empty()) failure.message += "; " + cause;
}

}  // namespace cohencell
