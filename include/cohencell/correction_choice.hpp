// The choice of the instrumental correction from the lines themselves
// (`--code auto`): codes 2, 3, 4 and 5 refined on the same lines and compared
// as the nested linear least-squares models they are.
//
// Every measured pattern carries a zero error and a specimen displacement,
// and whether they are refined decides the cell more than anything else. The
// models nest: code 2 (the cell alone) lies in code 3 (a zero error beside
// it) and in code 4 (a displacement beside it), and both in code 5 (both
// terms). A term added to a model is tested by the F statistic of the
// decrease of the weighted residual sum it brings,
//     F = ((S_simpler - S_fuller) / q) / (S_fuller / (n - p_fuller)),
// with q the number of added terms, n the lines that take part in the fit
// (weight not 0) and p the refined parameters; under the simpler model and
// normal errors F follows Fisher's F with q and n - p_fuller degrees of
// freedom. S is the least-squares objective of the fit, the sum of
// (w (Qcalc - Qcor))^2 over the lines.
//
// The rule, at the level kCorrectionTestLevel:
//   1. Code 2 is kept unless an instrumental term improves it significantly:
//      code 5 against code 2 (both terms at once, q = 2) at the level, or
//      code 3 or code 4 against code 2 (one term, q = 1) at half the level
//      each (Bonferroni: the two one-term tests keep the level together).
//      The one-term tests have a degree of freedom more to judge by, which
//      decides on short lists. On error-free data code 2 is kept in about
//      1 - level of the cases (94 to 97 % measured, as the tests overlap).
//   2. Otherwise the data call for an instrumental term. One of the two alone
//      is kept only when the data tell the two apart: its own fit is not
//      significantly worse than code 5's, the other single-term fit is,
//      refining the other term beside it raises no esd of the cell by more
//      than the factor kSingleTermEsdInflation, and the cell it gives lies
//      within kSingleTermCellAgreement esd (its own esd) of the cell of
//      code 5 in every refined quantity. Else code 5.
// The last two conditions are there because a zero error and a displacement
// act nearly alike over the usual 2-theta range (constant against cos(theta)
// in 2-theta, both partly absorbed by the cell). A term left out of a single-
// term fit may be too small to be significant (|t| < 2) and still bias the
// cell by up to 2 r / sqrt(1 - r^2) of that fit's esds, r the correlation of
// the cell with the term; the esd grows by 1 / sqrt(1 - r^2) when the term is
// refined, so a growth of at most 1.25 (r <= 0.6) keeps that bias within
// 1.5 esd. Refining both gives larger esds that hold. Without a cell (the
// reference cell, code 8) the kept term's own esd takes the cell's place.
//
//   3. A code is not kept when its refined zero error, or the shift of
//      2-theta at low angle its displacement gives ((360/pi) SSD / R, the
//      report's B), exceeds kPlausibleInstrumentShift: no diffractometer in
//      working order is off by so much, and such terms take up a misfit of
//      another cause (a misindexed line, a second phase, a card's rounding
//      on few lines), which the cell then pays for. Code 2 is kept and the
//      reason says so.
//
// Lines are numbered 1 to N as in the Result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

inline constexpr double kCorrectionTestLevel = 0.05;
inline constexpr double kSingleTermCellAgreement = 1.0;  // esd of the single-term fit
inline constexpr double kSingleTermEsdInflation = 1.25;  // esd with both terms / esd with one
inline constexpr double kPlausibleInstrumentShift = 2.0;  // degrees of 2-theta

// One F-test of a correction code against a simpler one nested in it.
struct NestedTest {
    CorrectionCode against{};   // the simpler code
    bool defined = false;       // false: one of the two fits failed, or no line is left to judge them by
    double f = 0.0;             // the F statistic; +infinity when the fuller fit is exact to rounding
    int addedTerms = 0;         // q, the numerator degrees of freedom
    int freedom = 0;            // n - p of the fuller fit, the denominator degrees of freedom
    double p = 1.0;             // P(F' >= f) for F' from Fisher's F(q, freedom)
};

struct CorrectionCandidate {
    CorrectionCode code{};          // codes 2-5
    Result result;                  // its refinement of the problem
    bool refined = false;           // the refinement completed
    int parameters = 0;             // refined parameters: cell and instrumental terms
    int linesInFit = 0;             // lines whose weight is not 0
    double weightedSquares = 0.0;   // sum of (w (Qcalc - Qcor))^2, 1/A^4
    bool exact = false;             // the residuals are at the rounding level of the data
    std::vector<NestedTest> tests;  // against each simpler code nested in this one (2; 3 and 4 for code 5)
    // Codes 3 and 4: the largest difference of a refined cell quantity from
    // code 5's, in esds of this fit (0 when either has no cell).
    double cellDifferenceFromBoth = 0.0;
    // Codes 3 and 4: the largest ratio of an esd of a refined cell quantity
    // with both terms refined (code 5) to its esd here (for the reference
    // cell, of the term's own esd); 0 when either fit failed.
    double esdGrowthWithBoth = 0.0;
};

struct CorrectionSelection {
    CorrectionCode code = CorrectionCode::None;  // the code chosen
    double level = kCorrectionTestLevel;
    std::vector<CorrectionCandidate> candidates;  // codes 2, 3, 4, 5 in this order
    std::string reason;                          // one sentence with the numbers, without a final full stop

    const CorrectionCandidate& chosen() const;
    const CorrectionCandidate& candidate(CorrectionCode code) const;
};

// Refines the problem with codes 2, 3, 4 and 5 (its own correction is not
// used) and chooses by the rule above. The chosen candidate's result is the
// refinement to report; a problem that no code can refine gives code 2 and
// its failure.
CorrectionSelection selectCorrection(const Problem& problem);

// A p-value as the messages print it: "0.33", "0.041", "4.1e-09".
std::string formatPValue(double p);

}  // namespace cohencell
