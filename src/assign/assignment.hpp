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
// Before the steps a search over the trial cell's scale and a zero offset
// (scale_search.hpp) gives the steps a better start when the trial cell or
// the instrument is too far off for the first window.
//
// The correction code of each step is chosen from its lines by the engine's
// rule (correction_choice.hpp, `--code auto`) unless the settings force one;
// the peaks of the next step are corrected by the terms it refined.
//
// Every step is O(n log n) in the peaks: the lines are sorted by Q and each
// peak's window found by binary search, the one-line-one-peak rule groups
// the peaks by their line, and candidates are indices into the step's lines.
//
// Peaks are numbered 1 to N in file order.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cohencell/assign.hpp"
#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"
#include "cohencell/correction_choice.hpp"
#include "kalpha.hpp"
#include "merit.hpp"
#include "scale_search.hpp"

namespace cohencell::assign {

// Relative windows in d of the first steps: 0.8 % for a trial cell known to
// half a per cent, then narrower as the refined cell improves.
inline constexpr double kRelativeWindows[] = {0.008, 0.002, 0.0005, 0.0001};
inline constexpr int kMaxFinalPasses = 8;
inline constexpr double kDefaultTolerance = 0.05;  // degrees of 2-theta (see the man page)
// The final pass keeps, for each peak, every line in its window, so that its
// memory grows with the peaks times the lines in a window: with lines
// hundredths of a degree apart (a cell typed ten times too large, a
// tolerance far too wide) and a long list that is a few hundred million
// candidates. Beyond 20 million (80 MB of indices) the assignment is refused
// with the cell and the limit named: lines that dense leave every peak
// ambiguous anyway. 10 000 peaks of a 30 A triclinic cell's own lines hold
// about 10 000.
inline constexpr std::size_t kMaxCandidates = 20'000'000;
// A final fit weighted by the positions' esds leaves out its outliers one at
// a time, the worst first, and refits; at most one line in kOutlierShare of
// its lines, so none of fewer than 20 lines, whose test has little power
// and whose cell cannot spare a line. A peak position whose error its esd
// does not hold (two lines fitted as one peak, a line of another phase that
// falls near a line of the cell) would otherwise pull a cell weighted by the
// esds by more than its esd: on simulated quartz patterns through
// cohencell-peaks (61 lines), the one such line put c 2.0 esd off on average,
// 5.4 at worst in 30 noise draws; without it 0.2 and 1.7.
inline constexpr int kOutlierShare = 20;

struct AssignSettings {
    double wavelength = 0.0;           // Angstrom
    double radius = 173.0;             // mm, written to the .TRV
    CrystalSystem crystalSystem{};    // codes 1-8 (8: the reference cell, held, as for a standard)
    CellDimensions trialCell;
    Centring centring = Centring::P;
    ReflectionFilter allowed;          // a space group's conditions; empty: the centring
    double tolerance = kDefaultTolerance;  // degrees of 2-theta
    std::optional<CorrectionCode> correctionCode;  // forced; nothing: chosen from each step's lines (`--code auto`)
    InstrumentConstants constants;     // code 1: the known zero error (deg) and displacement (mm)
    std::string title;
    bool kAlpha2Partners = true;       // look for Kalpha2 partners; a list of d (a card's) has none
    bool keepAmbiguous = false;        // write ambiguous peaks with weight 0 (else they are only listed)
    bool rejectOutliers = true;        // leave out the outliers of the final fit (kOutlierShare); --keep-outliers
    bool unitWeights = false;          // weight 1 for every line even when the peaks have esds
    bool searchScale = true;           // the search before the windowed steps
    bool warnFewAssigned = true;       // warn when fewer than half the peaks are assigned (not for a standard)
};

struct ObservedPeak {
    double twoTheta = 0.0;   // degrees, as observed (for a d list: by Bragg's law at the wavelength)
    double intensity = 0.0;  // NaN when the list gives none
    int sourceLine = 0;
    double twoThetaEsd = std::numeric_limits<double>::quiet_NaN();  // degrees; NaN: none given
    int number = 0;          // the peak's number in tables and messages; 0: its place in the list, from 1
};

// Flagged: a line that keeps the index its file gives it but is left out of
// the refinement (weight 0; keep_indices.hpp); never set by assignPeaks.
// Standard: a peak of the internal standard (standard.hpp), not the sample's.
// PeakStatus and PeakAssignment are the public ones (cohencell/assign.hpp).
using cohencell::PeakAssignment;
using cohencell::PeakStatus;

struct IterationRecord {
    int iteration = 0;        // from 1
    double relativeWindow = 0.0;  // in d; 0: the 2-theta tolerance alone
    int linesUsed = 0;        // peaks that took part in the refinement
    bool refined = false;     // false: the refinement failed and the cell stayed
    std::string failure;      // its message when it failed, in the user's terms
    CellDimensions cell;      // the cell after this step
    CorrectionCode correctionCode = CorrectionCode::None;  // the code its refinement used
    std::string note;         // a final pass not taken: why (it is not refined)
};

// How the weights of the written lines were set.
enum class WeightRule { Unit, PositionEsd };

struct WeightRecord {
    WeightRule rule = WeightRule::Unit;
    double sigma0 = 0.0;   // PositionEsd: the median esd of the lines written, degrees of 2-theta
    std::string reason;    // one sentence
    bool warn = false;     // some lines have esds and some have none (or 0): the reason is a warning
};

struct AssignOutcome {
    std::vector<PeakAssignment> peaks;
    std::vector<IterationRecord> iterations;
    bool converged = false;
    bool stoppedShort = false;  // a final pass assigned fewer peaks than the one before and was not taken
    // The final problem: assigned lines with their weights (ambiguous ones
    // with weight 0 when kept), the refined cell as trial cell, the code of
    // the refinement.
    Problem problem;
    std::vector<bool> written;  // per peak: a line of `problem`
    Result result;    // its refinement
    CorrectionCode correctionCode = CorrectionCode::None;  // the code of `result`
    std::optional<CorrectionSelection> selection;  // auto: how the final code was chosen
    ScaleSearch search;           // the search before the steps
    CellDimensions startCell;     // the cell the first step started from (the trial or the searched one)
    WeightRecord weights;
    FiguresOfMerit merit;
    std::vector<std::string> warnings;
};

class AssignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

AssignOutcome assignPeaks(const std::vector<ObservedPeak>& peaks, const AssignSettings& settings);

// A problem without lines as the settings give it: title, wavelength,
// radius, system, the trial cell given, the correction code (code 2 under
// auto) with the known constants of code 1. `source` names it in messages.
Problem problemHeader(const AssignSettings& settings, const std::string& source, const CellDimensions& trialCell);

// The corrected 2-theta of an observed one (degrees): for code 1 the known
// constants as the engine applies them, observed + zero - (360/pi)(SSD/R)
// cos(theta) (+ the absorption term for mu > 0); for codes 3-5 the terms
// `refined` holds, taken off Q as the refinement forms Qcor; else unchanged.
double correctedTwoTheta(double twoTheta, const AssignSettings& settings, const Result* refined, CorrectionCode code);

// True when the lines call for an instrumental term by the engine's rule
// (code 5 against code 2 significant at the selection's level, or code 3 or
// code 4 at half of it) and yet code 2 was chosen, because every code that
// refines one gives a zero error or displacement no diffractometer has: the
// cell of code 2 then carries the instrument's error.
bool instrumentUnresolved(const CorrectionSelection& selection);
inline constexpr const char* kInstrumentUnresolved =
    "the lines call for a zero error or a specimen displacement, but every code that refines one gives a term no "
    "diffractometer has (see the correction line), so code 2 is kept and the cell carries the instrument's error: an "
    "internal standard (--standard) measures it, or look for a misindexed line or another phase";

// The engine's selection with every candidate's arithmetic failure said in
// the user's terms (failureText), in the candidate and in the reason.
CorrectionSelection selectCorrectionForUser(const Problem& problem);

// The weights of the lines a problem writes, from the peaks' 2-theta
// (degrees) and their esds (degrees; NaN none) in the order of the lines.
// The refinement fits 1/d^2 = 4 sin^2(theta) / lambda^2, whose esd is
// (2 / lambda^2) sin(2 theta) sigma(2 theta) (per radian), so least squares
// weights each equation by 1 / (sin(2 theta) sigma): w = sigma0 /
// (sigma sin 2theta), sigma0 the median of sigma sin 2theta (the esd in
// 2-theta of a line of weight 1 at 90 deg), so that a typical line keeps
// weight 1. sin 2theta is taken as at least kLeastSine (within 1.1 deg of 0
// or 180 deg), where 1/d^2 stops depending on 2-theta and the esd would
// give a weight without bound. Used when every line has an esd and
// --unit-weights is not given (each weight rounded to the four decimals the
// .TRV holds); else 1 each. `record` says which rule was used and why.
inline constexpr double kLeastSine = 0.04;
std::vector<double> lineWeights(const std::vector<double>& twoTheta, const std::vector<double>& esd,
                                const AssignSettings& settings, WeightRecord& record);

// A refinement's failure in the user's terms: the engine's message, except
// that an arithmetic failure (an invalid operation, a division by zero or an
// overflow in a step of the refinement) is said as what it means for the
// lines and what to check, never as the raw floating-point text.
std::string failureText(const Failure& failure);

}  // namespace cohencell::assign
