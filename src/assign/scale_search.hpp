// The search before the windowed steps of the assignment: for a trial cell
// up to a few per cent off, and a pattern read with a zero error, the first
// window (0.8 % of d) would miss the lines, so the scale of the trial cell,
// for hexagonal and tetragonal cells its c/a, and a zero offset of the
// observed 2-theta are first searched for the largest number of peaks that
// match a line within the 2-theta tolerance.
//
// The lengths' scale is searched exactly, by a sweep: a peak at 2-theta with
// the window [2-theta - tol, 2-theta + tol] matches a line of trial Q_j
// (1/A^2) for the lengths scaled by e^t when e^(-2t) Q_j falls in the
// window's Q, which is an interval of t; the sweep over the ends of these
// intervals finds every t and the number of peaks it matches. The zero
// offset and ln(c/a) are searched on grids whose steps move no line of the
// searched peaks by more than a quarter of the tolerance, so the grid point
// nearest the truth misses it by at most that. Ties are broken by the
// smallest mean |d2theta| of the matched peaks (the middle of the region
// where they all match), then by the candidate nearest the trial.
//
// The search is bounded: at most kSearchPeaks peaks (the lowest in angle,
// where the lines are sparsest; Kalpha2 partners left out), at most
// kMaxZeroSteps zero offsets and kMaxRatioSteps ratios, one sweep of the
// peaks' intervals for each pair. When a scale taken at random would match
// more than half of the peaks (the lines lie too densely to tell scales
// apart) it is not made at all.
//
// Its result replaces the trial cell (and the offset corrects the peaks of
// the windowed steps) only when
//   1. it matches at least the cell's refined parameters plus two peaks and
//      at least half of the peaks searched (for the reference cell, half of
//      its own lines in their range: a standard's peaks are few among the
//      sample's);
//   2. it matches at least 2 mu + 2 of them, mu the number a scale drawn at
//      random from the range matches on average (the sum over the peaks of
//      the fraction of the range in which each matches a line);
//   3. it matches more peaks than the trial cell itself; and
//   4. the trial's first window misses a peak it matches: otherwise the
//      windowed steps start from the trial as they always have, and give the
//      same results.
// For the reference cell (code 8, the cell held) only the zero offset is
// searched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::assign {

inline constexpr double kSearchScaleRange = 0.025;  // lengths within +-2.5 % of the trial
inline constexpr double kSearchRatioRange = 0.05;   // c/a within +-5 % (a and c 2.5 % off in opposite ways)
inline constexpr double kSearchZeroRange = 0.30;    // degrees of 2-theta either way
inline constexpr int kSearchPeaks = 40;
inline constexpr int kMaxZeroSteps = 61;
inline constexpr int kMaxRatioSteps = 801;
inline constexpr int kMaxScaleBins = 4000;

struct SearchSettings {
    double wavelength = 0.0;         // Angstrom
    CrystalSystem crystalSystem{};  // codes 1-8
    CellDimensions trialCell;        // constrained to the system
    Centring centring = Centring::P;
    ReflectionFilter allowed;
    double tolerance = 0.05;         // degrees of 2-theta
    double firstWindow = 0.008;      // relative in d: the first windowed step's
};

struct ScaleSearch {
    bool ran = false;             // false: too few peaks, or lines too dense (reason says which)
    int peaksSearched = 0;        // K
    int matchedAtTrial = 0;       // of the K, within the tolerance of a line of the trial cell
    int matched = 0;              // at the best candidate
    double chanceMean = 0.0;      // mu: matched by a scale drawn at random, on average
    double scale = 1.0;           // factor of the trial lengths
    double ratio = 1.0;           // factor of c/a (hexagonal and tetragonal), else 1
    double zeroOffset = 0.0;      // degrees added to every observed 2-theta
    double meanMisfit = 0.0;      // mean |d2theta| of the matched peaks, degrees
    int zeroSteps = 0, ratioSteps = 0;  // the grid searched
    bool adopted = false;         // the windowed steps start from it
    CellDimensions cell;          // the best candidate's cell
    std::string reason;           // one sentence with the numbers, without a final full stop
};

// `twoTheta`: every peak, degrees (corrected by known constants where the
// run has them); `skip[i]`: peak i takes no part (a Kalpha2 partner).
ScaleSearch searchScale(const std::vector<double>& twoTheta, const std::vector<bool>& skip, const SearchSettings& s);

}  // namespace cohencell::assign
