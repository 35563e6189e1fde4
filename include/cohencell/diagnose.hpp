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
// Lines are numbered 1 to N as read (line(i); the vectors hold line i at
// element i - 1).
//
// The functions here never throw for bad data: a failure comes back as a
// value, and what could be computed of the diagnosis with it.
#pragma once

#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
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
std::vector<CellQuantity> independentCellQuantities(CrystalSystem crystalSystem);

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
    int slotJ = 0, slotK = 0;  // slot numbers 1-9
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
    // Per line (explained[i - 1] for line i): the part of the line's Del2TH in
    // this refinement that the recommended code takes up (this Del2TH less
    // that code's), degrees; 0 when the recommended code is the one refined.
    std::vector<double> explained;
    double explainedAt(int i) const { return explained[static_cast<std::size_t>(i - 1)]; }
    double& explainedAt(int i) { return explained[static_cast<std::size_t>(i - 1)]; }
};

struct Diagnosis {
    std::vector<int> slots;                 // the numbers (1-9) of the active slots, in order
    std::vector<std::vector<double>> correlation;  // over `slots`
    std::vector<Correlation> strongPairs;   // |r| > kStrongCorrelation, j < k
    int parameters = 0;                     // p
    int linesInFit = 0;                     // n, lines with non-zero weight
    double leverageLimit = 0.0;             // kLeverageFactor * p / n
    int testFreedom = 0;                    // n - p - 1, degrees of freedom of the outlier test
    bool exactFit = false;                  // all residuals at the rounding level: no line can be tested
    std::vector<CellQuantity> quantities;
    std::vector<LineDiagnosis> lines;       // line i is lines[i - 1], as line(i) gives it
    const LineDiagnosis& line(int i) const { return lines[static_cast<std::size_t>(i - 1)]; }
    LineDiagnosis& line(int i) { return lines[static_cast<std::size_t>(i - 1)]; }
    CorrectionAdvice advice;
    std::vector<SectionFailure> failures;   // optional sections left out, in the order they were computed
    const SectionFailure* failureOf(const std::string& section) const;
};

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

// How many nearest calculated lines an outlier lists.
inline constexpr int kNearestLines = 3;
// Beyond about this many reflections up to the line, none is listed.
inline constexpr double kMaxReflectionsListed = 200000.0;

// A short name of the quantity in slot `slot` of the fit ("a*^2", "zero error").
std::string slotName(int slot, CrystalSystem crystalSystem, CorrectionCode correctionCode);

// ---------------------------------------------------------------- the diagnosis, as values

struct DiagnosisOutcome {
    Diagnosis diagnosis;             // what was computed
    std::optional<Failure> failure;  // a floating-point error of a step that every diagnosis needs
};

// The whole diagnosis of a complete refinement: leverages, t, the deletion
// changes of the cell, the correlation matrix, the correction advice (codes
// 2 to 5 refitted) and, for each suspect line, its nearest calculated lines
// with the absences of `lattice`. The floating-point flags of the caller are
// left as they were.
DiagnosisOutcome diagnose(const Problem& problem, const Result& result, Centring lattice = Centring::P);

struct TextOutcome {
    std::string text;
    std::optional<Failure> failure;
};

// The diagnosis as text, as cohencell-diagnose prints it: the warnings
// (`warnings`, without "warning: "), the refined cell, the correlation
// matrix with its warnings, one row per line and the summary.
std::string diagnosisText(const Problem& problem, const Result& result, const Diagnosis& d,
                          const std::vector<std::string>& warnings);
// The same as one JSON object (cohencell-diagnose(1) lists its keys).
TextOutcome diagnosisJson(const Problem& problem, const Result& result, const Diagnosis& d,
                          const std::vector<std::string>& warnings);
// A self-contained SVG of Delta 2-theta against 2-theta.
TextOutcome residualPlotSvg(const Problem& problem, const Result& result, const Diagnosis& d);

// ---------------------------------------------------------------- the diagnosis in parts

// For a front end that lays the diagnosis out itself (the web page): the
// texts of diagnosisText, part by part, each paragraph whole (no line
// breaks) and each number with the digits diagnosisText gives it.

// One row of the table of lines.
struct LineRowText {
    int reflection = 0;                    // 1..N
    std::string fileLine, h, k, l;
    std::string twoThetaObs, weight;       // degrees (3 decimals); the weight (2 decimals)
    std::string deltaTwoTheta;             // degrees, 4 decimals
    bool inFit = false;                    // weight not 0; else the cells below are empty
    std::string leverage, t, nTimesP;      // "--" where the line has no t
    std::vector<std::string> change;       // per Diagnosis::quantities (A, degrees); "--" where not deletable
    std::vector<std::string> flags;        // "OUTLIER", "leverage"
};
std::vector<LineRowText> lineTableRows(const Problem& problem, const Result& result, const Diagnosis& d);

// The closing summary and the warnings on correlated parameters.
struct DiagnosisAdvice {
    // What the test found when no line is to be checked first ("No line is
    // an outlier at the 5 % level: ..."); empty when checkFirst holds lines.
    std::string lead;
    // The suspect lines, the worst first: what is wrong with each, what to
    // check, how far the cell moves without it, its nearest calculated lines.
    std::vector<std::string> checkFirst;
    // On the set of lines: lines the fit passes through or leans on, lines
    // that cannot be tested, the count of strongly correlated pairs.
    std::vector<std::string> notes;
    // Each pair of refined parameters correlated above kStrongCorrelation,
    // with what it means for the cell ("a*^2 and zero error are correlated,
    // r = 0.970: ..."), as the text's WARNING paragraphs.
    std::vector<std::string> correlation;
    // The correction the lines call for and the F-tests' numbers (or why the
    // refits could not be made); and, when that is not the code refined, how
    // to refine with it.
    std::string correction;
    std::string otherCode;
};
DiagnosisAdvice diagnosisAdvice(const Problem& problem, const Result& result, const Diagnosis& d);

}  // namespace cohencell::diagnose
