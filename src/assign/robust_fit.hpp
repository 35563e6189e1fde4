// The refinement of one assignment step made robust against a peak that is
// not the line it was matched to (a foreign phase near an unobserved line, or
// a line the trial cell misplaces): such a peak, taken into a least-squares
// fit of a few lines, tilts the cell so far that the narrower windows of the
// next steps lose true lines.
//
// Each peak is judged by its deleted residual: the 2-theta misfit of its line
// against the cell refined without it, which the peak itself cannot pull.
// The peak of the largest deleted residual is dropped when that misfit
// exceeds kOutlierFactor robust standard deviations of the other peaks'
// misfits (1.4826 times their median absolute misfit, which one wrong peak
// cannot inflate) and the 2-theta tolerance; this repeats while peaks enough
// for the parameters remain. A dropped peak comes back when a later cell
// explains it within the same limit.
#pragma once

#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell::assign {

inline constexpr double kOutlierFactor = 5.0;

struct RobustFit {
    std::vector<bool> kept;  // per line of the problem: refined (weight 1)
    Problem problem;         // the lines kept only
    Result result;           // its refinement
};

// `problem`: the step's lines, all of weight 1. `tolerance`: degrees of
// 2-theta below which no misfit counts as an outlier.
RobustFit robustFit(const Problem& problem, double tolerance);

}  // namespace cohencell::assign
