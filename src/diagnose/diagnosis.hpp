// Regression diagnostics of a finished refinement: which line is wrong.
//
// The refinement is the weighted linear fit of Cohen's method, each line's
// observation equation multiplied by its weight w (so it enters the normal
// matrix A with w^2). From the cofactors C and the determinant of A, the
// inverse of A is C / det over the active slots, and so:
//   - the correlation of the refined parameters, C_jk / sqrt(C_jj C_kk);
//   - the leverage of line i, h_i = w_i^2 X_i' A^-1 X_i (the diagonal of the
//     hat matrix; the leverages sum to p, the number of refined parameters);
//   - the studentized deleted residual t, the weighted residual of line i in
//     1/d^2 divided by the scatter that the other lines alone allow (so not
//     a ratio in degrees: the same error in 2-theta moves 1/d^2 in
//     proportion to sin 2-theta); under normal errors it
//     follows Student's t with n - p - 1 degrees of freedom, so the two-sided
//     probability p of so large a |t| tests the line, and n p (Bonferroni,
//     for n lines tested at once) at most 0.05 makes it an outlier;
//   - the exact change of the refined parameters when line i alone is left
//     out, by the rank-one downdate of A^-1 (no refit), turned into the
//     change of the cell.
// A line has no t when nothing can judge it (Untested): the scatter it would
// be measured against is absent, or at the rounding level of the data.
// Lines are numbered 1 to N as read; tables use element 0 unused.
#pragma once

#include <string>
#include <vector>

#include <numbers>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../records.hpp"
#include "cohencell/correction_choice.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::diagnose {

inline constexpr double kPi = std::numbers::pi;

// A finished refinement: the problem and everything the engine computed.
// Lines are numbered 1 to N: line(i) is reflection i.
struct Refinement {
    const Problem& problem;
    const Result& result;
    int lineCount() const { return static_cast<int>(result.lines.size()); }
    const LineResult& line(int i) const { return result.lines[static_cast<std::size_t>(i - 1)]; }
    CellDimensions refinedCell() const;  // values of result.cell (zeros for the reference cell)
};

// A cell quantity that the crystal system refines independently.
struct CellQuantity {
    const char* name;  // "a", "b", "c", "alpha", "beta", "gamma"
    bool isAngle;
    CellParameter parameter;
};

// The independent cell quantities of a crystal system: a for cubic, a and c
// for tetragonal and hexagonal, a and alpha for rhombohedral, ..., none for
// the reference cell (8).
std::vector<CellQuantity> independentCellQuantities(std::int32_t crystalSystem);

double cellValue(const CellDimensions& cell, const CellQuantity& q);

// Why a line of the fit has no t (and so no p and no flag).
enum class Untested {
    None,          // tested: t, p and n p hold values
    LeverageOne,   // the fit passes through the line: its residual is zero by construction
    TooFewLines,   // n - p - 1 < 1: no scatter is left once a line is set aside
    ExactFit,      // every residual is at the rounding level of the data: nothing to test against
    OthersExact,   // the other lines fit exactly without it: its misfit has no scatter to be measured against
    OthersRepeat,  // the other lines repeat no more observations than there are parameters: they fit whatever the cell
    RefitFailed,   // the leave-one-out refit met a floating-point error (untestedReason says which)
};

struct LineDiagnosis {
    int index = 0;            // line number 1..N
    bool inFit = false;       // weight != 0
    double leverage = 0.0;    // h_i
    Untested untested = Untested::None;  // lines of the fit only
    bool hasStudentized = false;         // untested == None for a line of the fit
    double studentized = 0.0;  // signed like Delta 2-theta (calculated - observed)
    bool deletable = false;    // false when leaving the line out leaves the fit undetermined
    std::vector<double> cellChange;  // per independentCellQuantities(): cell without the line - cell (A, degrees)
    double pValue = 1.0;       // two-sided P(|T| >= |t|), T Student's t with n - p - 1 degrees of freedom
    double bonferroni = 1.0;   // min(1, n * pValue)
    bool highLeverage = false; // information about the line set, not a fault
    bool outlier = false;      // bonferroni <= kOutlierLevel
    bool flagged() const { return outlier; }
    // A line to check: an outlier, or the one line the others fit exactly without.
    bool suspect() const { return outlier || untested == Untested::OthersExact; }
    // Suspects only: the allowed lines of the refined cell nearest to the
    // line's corrected 2-theta, nearest first (is it indexed right?).
    std::vector<CalculatedLine> nearest;
    bool nearestSkipped = false;  // a suspect whose cell has too many reflections to search
    std::string nearestFailure;   // or whose lines could not be generated: why (nearestSkipped too)
    std::string untestedReason;   // RefitFailed: "its refit failed: floating-point error: ..."
};

// A part of the diagnosis that could not be computed: it is left out and
// said to be, and the rest stands.
struct SectionFailure {
    std::string section;  // "correlation", as the JSON names the section
    std::string message;  // the failure's own message: "floating-point error: overflow in the correlation matrix"
};

struct Correlation {
    int slotJ = 0, slotK = 0;
    double value = 0.0;
};

// The instrumental correction the lines call for: codes 2 to 5 refitted on
// the same lines and compared as cohencell --code auto compares them
// (cohencell/correction_choice.hpp). A trend fitted to the residuals of a fit
// would not do: the cell has already taken up most of a zero error or a
// displacement, so what is left of it is small and of the wrong shape.
struct CorrectionAdvice {
    bool tested = false;            // the refits were made
    std::string failure;            // why not, when they were not
    CorrectionSelection selection;  // selection.code: the code the lines call for
    // Per line 1..N: the part of the line's Del2TH in this refinement that the
    // recommended code takes up (this Del2TH less that code's), degrees; 0
    // when the recommended code is the one refined here.
    LineTable<double> explained{};
};

struct Diagnosis {
    std::vector<int> slots;                 // the active slots, in order
    std::vector<std::vector<double>> correlation;  // over `slots`
    std::vector<Correlation> strongPairs;   // |r| > kStrongCorrelation, j < k
    int parameters = 0;                     // p
    int linesInFit = 0;                     // n, lines with non-zero weight
    double leverageLimit = 0.0;             // kLeverageFactor * p / n
    int testFreedom = 0;                    // n - p - 1, degrees of freedom of the outlier test
    bool exactFit = false;                  // all residuals at the rounding level: no line can be tested
    std::vector<CellQuantity> quantities;
    LineTable<LineDiagnosis> lines{};
    CorrectionAdvice advice;
    std::vector<SectionFailure> failures;   // optional sections left out, in the order they were computed
    const SectionFailure* failureOf(const std::string& section) const;
};

// Runs one optional section of the diagnosis, `compute()`, with the
// floating-point watch cleared before it and read after it. A failure in it
// (a CohencellError, such as the FloatingPointError of a check inside it or
// of the check after it) is recorded in `d.failures` under `section`,
// `discard()` then puts the section's results back to "not computed", the
// watch is cleared, and false is returned; the rest of the diagnosis goes
// on. Every section but the refinement itself, the leverages and the
// per-line table can be run so (the correlation matrix is; the correction
// advice keeps its own failure, as its refits are refinements of their own).
template <typename Compute, typename Discard>
bool runOptionalSection(Diagnosis& d, const char* section, const char* where, Compute&& compute, Discard&& discard);

inline constexpr double kStrongCorrelation = 0.95;
// The outlier test's level for the whole set of lines (Bonferroni).
inline constexpr double kOutlierLevel = 0.05;
// Leverage limit as a multiple of the mean leverage p/n. In Cohen's method
// leverage grows like (h^2 + k^2 + l^2)^2, so the rule of thumb 2p/n marks
// the highest-angle lines of every ordinary pattern (the 620 and 533 lines
// of the silicon standard, 0.205 and 0.237 against 0.182); 3p/n marks only a
// line that carries the fit nearly alone.
inline constexpr double kLeverageFactor = 3.0;
// A scatter of weighted residuals at most this many times DBL_EPSILON of the
// weighted 1/d^2 values themselves (both as root mean squares over the same
// lines) is rounding, not measurement; see diagnosis.cpp for the bound.
inline constexpr double kRoundingFactor = 1024.0;

// True when the weighted residuals of a set of lines (their sum of squares)
// are at the rounding level of its weighted 1/d^2 values (their sum of squares).
bool atRoundingLevel(double residualSquares, double qSquares);

// Two-sided probability that Student's t with `freedom` degrees of freedom
// exceeds |t| (Boost.Math); 0 for |t| beyond the range of the distribution.
double twoSidedP(double t, int freedom);

// Refits codes 2 to 5 and fills `advice` (the code the lines call for, and
// per line the part of Del2TH it takes up). A refit that fails leaves the
// advice untested with the reason; the rest of the diagnosis stands.
void adviseCorrection(const Refinement& s, Diagnosis& d);

// Computes the diagnosis of a complete refinement.
// Throws FloatingPointError through checkFloatingPoint, as the refinement does.
Diagnosis diagnoseRefinement(const Refinement& s);

// How many nearest calculated lines an outlier lists.
inline constexpr int kNearestLines = 3;
// Beyond about this many reflections up to the line, none is listed.
inline constexpr double kMaxReflectionsListed = 200000.0;

// Fills `nearest` of every suspect from the refined cell with the given
// lattice centring (the absences it implies), or sets `nearestSkipped` when
// the cell has too many reflections up to the line to search them.
void addNearestLines(const Refinement& s, Diagnosis& d, Centring centring);

// A short name of the quantity in slot `slot` of the fit ("a*^2", "zero error").
std::string slotName(int slot, std::int32_t crystalSystem, std::int32_t correctionCode);

template <typename Compute, typename Discard>
bool runOptionalSection(Diagnosis& d, const char* section, const char* where, Compute&& compute, Discard&& discard) {
    clearFloatingPointFlags();
    try {
        compute();
        checkFloatingPoint(where);
        return true;
    } catch (const CohencellError& e) {
        d.failures.push_back({section, e.what()});
        discard();
        clearFloatingPointFlags();
        return false;
    }
}

}  // namespace cohencell::diagnose
