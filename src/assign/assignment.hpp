// The assignment of observed peaks to the calculated lines of a cell that is
// refined on the way (Cohen's refinement from the engine at every step).
//
// A trial cell a few tenths of a per cent off misplaces lines at high angle
// by up to a degree, so the first steps match in d, relative to the trial
// cell's own error, where that is the wider window; each step refines the
// cell from the peaks that match exactly one line, and the relative window
// narrows until only the 2-theta tolerance is left. With the tolerance alone
// the whole list is assigned again from each refined cell until the
// assignment no longer changes (at most kMaxFinalPasses passes). Kalpha2
// partners (kalpha.hpp) are set aside before any step and matched to no line.
//
// Peaks are numbered 1 to N in file order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"
#include "kalpha.hpp"
#include "merit.hpp"

namespace cohencell::assign {

// Relative windows in d of the first steps: 0.8 % for a trial cell known to
// half a per cent, then narrower as the refined cell improves.
inline constexpr double kRelativeWindows[] = {0.008, 0.002, 0.0005, 0.0001};
inline constexpr int kMaxFinalPasses = 8;
inline constexpr double kDefaultTolerance = 0.05;  // degrees of 2-theta (see the man page)
// Every step compares each peak with each calculated line up to the last
// peak and keeps, for each peak, the lines in its window, so the time and
// the memory of an assignment grow with peaks x lines. A list of more than
// 50 million pairs is refused before the first step (LineGenerationError,
// naming the cell, the largest 2-theta and the limit). Measured on lists of
// a 30 A triclinic cell's own lines: 6 000 peaks (6 200 lines) take 0.4 s
// and 90 MB; 7 000 are refused. 100 000 peaks of silicon (14 lines) are far
// within it. Lines that dense (hundredths of a degree apart) leave almost
// every peak ambiguous anyway.
inline constexpr double kMaxPeakLinePairs = 50'000'000.0;

struct AssignSettings {
    double wavelength = 0.0;           // Angstrom
    double radius = 173.0;             // mm, written to the .TRV
    std::int32_t crystalSystem = 0;    // 1-7
    CellDimensions trialCell;
    Centring centring = Centring::P;
    ReflectionFilter allowed;          // a space group's conditions; empty: the centring
    double tolerance = kDefaultTolerance;  // degrees of 2-theta
    std::int32_t correctionCode = 2;
    std::string title;
    bool kAlpha2Partners = true;       // look for Kalpha2 partners; a list of d (a card's) has none
};

struct ObservedPeak {
    double twoTheta = 0.0;   // degrees, as observed (for a d list: by Bragg's law at the wavelength)
    double intensity = 0.0;  // NaN when the list gives none
    int sourceLine = 0;
};

// Flagged: a line that keeps the index its file gives it but is left out of
// the refinement (weight 0; keep_indices.hpp); never set by assignPeaks.
enum class PeakStatus { Assigned, Ambiguous, Unassigned, Flagged };

struct PeakAssignment {
    int peak = 0;                           // 1..N
    double twoTheta = 0.0;                  // observed, degrees
    double twoThetaCorrected = 0.0;         // with the refined instrumental terms (codes 3-5), degrees
    double d = 0.0;                         // from the corrected 2-theta, Angstrom
    PeakStatus status = PeakStatus::Unassigned;
    std::vector<CalculatedLine> candidates; // lines within the window, nearest first; written: the first
    double deltaTwoTheta = 0.0;             // 2-theta calc of the first candidate - corrected, degrees
    std::string hint;                       // unassigned: what the peak may be; flagged: why
    bool written = false;                   // a line of the .TRV (assigned and ambiguous, up to kMaxReflections)
    bool kAlpha2 = false;                   // unassigned as the Kalpha2 partner of another peak
};

struct IterationRecord {
    int iteration = 0;        // from 1
    double relativeWindow = 0.0;  // in d; 0: the 2-theta tolerance alone
    int linesUsed = 0;        // peaks that took part in the refinement
    bool refined = false;     // false: the refinement failed and the cell stayed
    std::string failure;      // its message when it failed
    CellDimensions cell;      // the cell after this step
};

struct AssignOutcome {
    std::vector<PeakAssignment> peaks;
    std::vector<IterationRecord> iterations;
    bool converged = false;
    Problem problem;  // the final problem: assigned lines weight 1, ambiguous weight 0, the refined cell as trial cell
    std::vector<bool> written;  // per peak: a line of `problem`
    Result result;    // its refinement
    FiguresOfMerit merit;
    std::vector<std::string> warnings;
};

class AssignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

AssignOutcome assignPeaks(const std::vector<ObservedPeak>& peaks, const AssignSettings& settings);

}  // namespace cohencell::assign
