// The choice of the correction code by F-tests of the nested fits; the rule
// is stated in include/cohencell/correction_choice.hpp.
#include "cohencell/correction_choice.hpp"

#include <boost/math/distributions/fisher_f.hpp>

#include "../fp_check.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace cohencell {
namespace {

// Refines one problem under four correction codes, compares the nested fits by F-tests, and
// settles on one code with a sentence that gives the reason. selectCorrection drives the work:
// refineWith makes a candidate per code, test compares a fuller fit with a simpler one, and
// cellDifference and esdGrowth measure how a single-term fit departs from the fit with both terms.
// The results are stored in the candidates of a CorrectionSelection, and they must be there before
// choose reads them. choose then sets the code and the reason, and keepPlausibleTerms, run last,
// may withdraw that code in favour of code 2.
constexpr CorrectionCode kNone = CorrectionCode::None;
constexpr CorrectionCode kZero = CorrectionCode::ZeroError;
constexpr CorrectionCode kShift = CorrectionCode::Displacement;
constexpr CorrectionCode kBoth = CorrectionCode::ZeroAndDisplacement;
// selectCorrection addresses the candidates by position in this order, so reordering the list
// would attach tests and measures to the wrong codes.
constexpr CorrectionCode kCodes[] = {kNone, kZero, kShift, kBoth};

// The single-term code that refines the other term.
constexpr CorrectionCode otherSingle(CorrectionCode single) { return single == kZero ? kShift : kZero; }

// The residuals of a fit are rounding, not measurement, when their root mean
// square is at most this many times DBL_EPSILON of the weighted 1/d^2 values
// themselves (cells computed exactly give 0.5 to 2, 2-theta written to 1e-8
// degrees 2e5); cohencell-diagnose uses the same bound.
constexpr double kRoundingFactor = 1024.0;

// The format must take exactly one double. Text beyond 63 characters would be cut, not overrun the
// buffer.
std::string number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Works on a copy, so the caller's problem keeps its own correction choice. When the refinement
// fails, the line count and the sums stay as constructed and the failure stays in the result, from
// which the reasons quote its message.
CorrectionCandidate refineWith(const Problem& problem, CorrectionCode code) {
    Problem p = problem;
    p.correction = CorrectionChoice{code, {}};
    CorrectionCandidate c;
    c.code = code;
    c.result = refine(p);
    c.refined = !c.result.failure.has_value();
    c.parameters = c.result.parameters;
    if (!c.refined) return c;
    double qSquares = 0.0;
    for (const LineResult& line : c.result.lines) {
        const double w = line.weight;
        // The square is tested, not the weight, so a weight so small that its square underflows to
        // 0 is left out too. Such a line must not count as a degree of freedom.
        if (w * w == 0.0) continue;
        ++c.linesInFit;
        const double e = w * line.residual;
        c.weightedSquares += e * e;
        qSquares += (w * line.qCor) * (w * line.qCor);
    }
    const double limit = kRoundingFactor * DBL_EPSILON;
    // Compares the root mean square residual with that of the weighted values without a root or a
    // division: both sides are squared and the common line count cancels. The limit is 1024 *
    // 2.2e-16, about 2.3e-13. With no weighted line both sums are 0 and the fit counts as exact.
    c.exact = !(c.weightedSquares > limit * limit * qSquares);
    return c;
}

// Gives the probability of an F at least this large when the added terms explain nothing. Infinity
// and values not above 0 are answered before the library is asked; NaN fails the comparison as
// well and gives 1, which is no evidence for a term.
double fisherSurvival(double f, int q, int freedom) {
    if (std::isinf(f)) return 0.0;
    if (!(f > 0.0)) return 1.0;
    try {
        const boost::math::fisher_f distribution(static_cast<double>(q), static_cast<double>(freedom));
        // The complement computes the upper tail directly; 1 - cdf would round a very small p to
        // 0.
        return std::clamp(boost::math::cdf(boost::math::complement(distribution, f)), 0.0, 1.0);
    } catch (const std::exception&) {
        return 0.0;  // beyond the range of the distribution
    }
}

// Asks whether the terms the fuller fit adds reduce the weighted squares by more than chance
// would. For example, squares falling from 6 to 2 with 2 added terms and 10 degrees of freedom
// give F = (4 / 2) / (2 / 10) = 10. The result stays undefined when either fit failed, no term is
// added or no freedom is left, so callers must look at `defined` before using f or p.
NestedTest test(const CorrectionCandidate& fuller, const CorrectionCandidate& simpler) {
    NestedTest t;
    t.against = simpler.code;
    t.addedTerms = fuller.parameters - simpler.parameters;
    t.freedom = fuller.linesInFit - fuller.parameters;
    if (!fuller.refined || !simpler.refined || t.addedTerms <= 0 || t.freedom <= 0) return t;
    t.defined = true;
    // The squares of an exact fit are rounding and may be 0, so they cannot serve as the
    // denominator. An infinite F leads to p = 0, and an F of 0 to p = 1 when the simpler fit is
    // exact already.
    if (fuller.exact) {
        t.f = simpler.exact ? 0.0 : std::numeric_limits<double>::infinity();
    } else {
        // A fuller fit that ends slightly worse than the simpler one counts as no gain rather than
        // as a negative F.
        const double gain = std::max(0.0, simpler.weightedSquares - fuller.weightedSquares);
        t.f = (gain / t.addedTerms) / (fuller.weightedSquares / t.freedom);
    }
    t.p = fisherSurvival(t.f, t.addedTerms, t.freedom);
    return t;
}

// The dimension `p` of a refined cell, with its esd.
const ValueWithError& dimension(const RefinedCellResult& cell, CellParameter p) {
    // The order must match the numeric values of CellParameter, which index this array.
    const ValueWithError* all[] = {&cell.a, &cell.b, &cell.c, &cell.alpha, &cell.beta, &cell.gamma};
    return *all[static_cast<int>(p)];
}

// The largest |x - x5| / esd(x) over the refined quantities.
double cellDifference(const CorrectionCandidate& single, const CorrectionCandidate& both, CrystalSystem system) {
    // Without two refined cells there is nothing to compare, and the 0 then passes the agreement
    // bound in choose.
    if (!single.refined || !both.refined || !single.result.cell || !both.result.cell) return 0.0;
    double largest = 0.0;
    for (const CellParameter p : refinedCellParameters(system)) {
        const ValueWithError& x = dimension(*single.result.cell, p);
        const ValueWithError& y = dimension(*both.result.cell, p);
        const double difference = std::fabs(x.value - y.value);
        // Skipped before the esd is looked at, so that an unchanged quantity with an esd of 0 does
        // not count as infinitely far off.
        if (difference == 0.0) continue;
        // The esd of the single-term fit is the yardstick: a move of 0.002 with an esd of 0.001
        // counts as 2.
        largest = std::max(largest, x.esd > 0.0 ? difference / x.esd : std::numeric_limits<double>::infinity());
    }
    return largest;
}

// The largest esd(x5) / esd(x) over the refined quantities; for a problem
// without a refined cell, of the instrumental term the single fit refines.
double esdGrowth(const CorrectionCandidate& single, const CorrectionCandidate& both, CrystalSystem system) {
    if (!single.refined || !both.refined) return 0.0;
    const auto ratio = [](double fuller, double simpler) {
        // An esd of 0 in the fuller fit counts as no growth. If just the simpler fit has 0, the
        // growth is infinite and exceeds any finite bound.
        if (fuller == 0.0) return 1.0;
        return simpler > 0.0 ? fuller / simpler : std::numeric_limits<double>::infinity();
    };
    if (!single.result.cell || !both.result.cell) {
        // A pointer to member selects the term that the single fit refines, so that the same
        // quantity is read from both fits.
        const auto term = single.code == kZero ? &CorrectionResult::zeroError : &CorrectionResult::ssd;
        return ratio((both.result.correction.*term).esd, (single.result.correction.*term).esd);
    }
    double largest = 0.0;
    for (const CellParameter p : refinedCellParameters(system))
        largest = std::max(largest, ratio(dimension(*both.result.cell, p).esd, dimension(*single.result.cell, p).esd));
    return largest;
}

// The pointer refers into the candidate's own list and is valid while that list is unchanged. It
// is null when no such test was made.
const NestedTest* testAgainst(const CorrectionCandidate& c, CorrectionCode simpler) {
    for (const NestedTest& t : c.tests)
        if (t.against == simpler) return &t;
    return nullptr;
}

// Not the opposite of acceptable: a missing or undefined test is neither. A p equal to the level
// is acceptable, not significant.
bool significant(const NestedTest* t, double level) { return t != nullptr && t->defined && t->p < level; }
bool acceptable(const NestedTest* t, double level) { return t != nullptr && t->defined && !(t->p < level); }

std::string fText(const NestedTest& t) {
    const std::string f = std::isinf(t.f) ? "infinite (an exact fit)" : number("%.3g", t.f);
    return "F = " + f + " on " + std::to_string(t.addedTerms) + " and " + std::to_string(t.freedom) +
           " degrees of freedom, p = " + formatPValue(t.p);
}

const char* termOf(CorrectionCode code) { return code == kZero ? "the zero error" : "the displacement"; }

// The choice when code 5 cannot be refined or tested: each single term
// against code 2.
void chooseWithoutBoth(CorrectionSelection& s) {
    const CorrectionCandidate& five = s.candidate(kBoth);
    // `refined` is false exactly when a failure is held, so the message is read only when there is
    // one.
    const std::string why = five.refined ? "code 5 leaves no degree of freedom to test it"
                                         : "code 5 cannot be refined (" + five.result.failure->message + ")";
    const NestedTest* zero = testAgainst(s.candidate(kZero), kNone);
    const NestedTest* shift = testAgainst(s.candidate(kShift), kNone);
    const auto described = [](const char* what, const NestedTest* t) {
        return t != nullptr && t->defined ? std::string(what) + ": " + fText(*t) : std::string(what) + ": not tested";
    };
    const std::string both = described("zero error", zero) + "; " + described("displacement", shift);
    // Each term is tested at the full level here, unlike in choose, which halves it for the single
    // terms.
    const bool zeroNeeded = significant(zero, s.level), shiftNeeded = significant(shift, s.level);
    if (!zeroNeeded && !shiftNeeded) {
        s.code = kNone;
        s.reason = "neither a zero error nor a displacement improves the fit of code 2 significantly (" + both +
                   ") and " + why;
        return;
    }
    if (zeroNeeded != shiftNeeded) {
        s.code = zeroNeeded ? kZero : kShift;
        s.reason = std::string(termOf(s.code)) + " improves the fit of code 2 and the other term does not (" + both +
                   "), but " + why + ", so the two are not tested against each other";
        return;
    }
    // Both single terms help and neither can be tested beside the other: the
    // smaller residual decides, which is no test and is said so.
    s.code = s.candidate(kZero).weightedSquares <= s.candidate(kShift).weightedSquares ? kZero : kShift;
    s.reason = "a zero error and a displacement each improve the fit of code 2 (" + both + ") but " + why +
               ": code " + std::to_string(codeOf(s.code)) + " has the smaller residual, which is no test between them";
}

// The early exits build on one another: code 2 must be refined, then not exact, then testable
// against code 5, and some term must be significant. Only after that are the single terms weighed
// against both.
void choose(CorrectionSelection& s) {
    const CorrectionCandidate& two = s.candidate(kNone);
    const CorrectionCandidate& five = s.candidate(kBoth);
    if (!two.refined) {
        s.code = kNone;
        s.reason = "code 2 cannot be refined (" + two.result.failure->message + "), so no correction can be chosen";
        return;
    }
    // Must precede the tests, because any gain over an exact fit would only be a better fit to
    // rounding.
    if (two.exact) {
        s.code = kNone;
        s.reason = "the lines fit exactly to rounding without an instrumental term";
        return;
    }
    const NestedTest* joint = testAgainst(five, kNone);
    if (joint == nullptr || !joint->defined) {
        chooseWithoutBoth(s);
        return;
    }
    const std::string jointText = fText(*joint);
    // The one-term fits have a degree of freedom more to judge by, which
    // matters for short lists: each is tested at half the level, so that the
    // two together keep it.
    const NestedTest* zeroAlone = testAgainst(s.candidate(kZero), kNone);
    const NestedTest* shiftAlone = testAgainst(s.candidate(kShift), kNone);
    // With a level of 0.01, for instance, each single term must reach p < 0.005.
    const bool singleNeeded =
        significant(zeroAlone, s.level / 2.0) || significant(shiftAlone, s.level / 2.0);
    if (!significant(joint, s.level) && !singleNeeded) {
        const auto pOf = [](const NestedTest* t) { return t != nullptr && t->defined ? formatPValue(t->p) : std::string("?"); };
        s.code = kNone;
        s.reason = "no instrumental term improves the fit of code 2 significantly (both terms: " + jointText +
                   ", level " + formatPValue(s.level) + "; zero error alone: p = " + pOf(zeroAlone) +
                   ", displacement alone: p = " + pOf(shiftAlone) + ", level " + formatPValue(s.level / 2.0) +
                   " each)";
        return;
    }
    // If the joint test is not significant, a single one was, so at least one of the two is
    // defined. The smaller p is then the significant one, and a tie goes to the zero error.
    const NestedTest& strongest = significant(joint, s.level) ? *joint
                                  : (zeroAlone->defined && (!shiftAlone->defined || zeroAlone->p <= shiftAlone->p))
                                      ? *zeroAlone
                                      : *shiftAlone;
    const NestedTest* withoutShift = testAgainst(five, kZero);  // code 3 against code 5
    const NestedTest* withoutZero = testAgainst(five, kShift);   // code 4 against code 5
    const std::string head = "the instrumental terms improve the fit of code 2 (" +
                             std::string(&strongest == joint ? "both terms: " : &strongest == zeroAlone ? "zero error alone: " : "displacement alone: ") +
                             fText(strongest) + ")";
    const auto pOf = [](const NestedTest* t) { return t != nullptr && t->defined ? formatPValue(t->p) : std::string("?"); };
    const std::string singles = "zero error alone against both: p = " + pOf(withoutShift) +
                                ", displacement alone against both: p = " + pOf(withoutZero);
    // At most one of the two codes gets past the first check, since its conditions for one code
    // contradict those for the other. The order of the loop therefore does not affect the choice.
    for (const CorrectionCode single : {kZero, kShift}) {
        const NestedTest* own = single == kZero ? withoutShift : withoutZero;
        const NestedTest* other = single == kZero ? withoutZero : withoutShift;
        // A term stands alone when adding the other to it gains nothing significant, while adding
        // it to the other does.
        if (!acceptable(own, s.level) || !significant(other, s.level)) continue;
        const double difference = s.candidate(single).cellDifferenceFromBoth;
        const double growth = s.candidate(single).esdGrowthWithBoth;
        // Checked before the cell agreement, so that a single-term cell close to the cell of code
        // 5 is still not taken when its small esds depend on leaving the other term out.
        if (growth > kSingleTermEsdInflation) {
            s.code = kBoth;
            const bool cell = s.candidate(single).result.cell.has_value();
            s.reason = head + "; " + termOf(single) + " alone fits (" + singles + ") but refining " +
                       termOf(otherSingle(single)) + " beside it raises the " +
                       (cell ? std::string("esds of the cell ") : "esd of " + std::string(termOf(single)) + " ") +
                       number("%.1f", growth) + "-fold (more than " + number("%.2f", kSingleTermEsdInflation) +
                       "), so a part of it too small to test could move " + (cell ? "the cell" : "it") +
                       " by more than its esd: both are refined";
            return;
        }
        if (difference <= kSingleTermCellAgreement) {
            s.code = single;
            s.reason = head + "; " + termOf(single) + " alone explains them and " + termOf(otherSingle(single)) +
                       " alone does not (" + singles + "), and the cell of code " + std::to_string(codeOf(single)) +
                       " lies within " + number("%.2f", difference) + " esd of the cell refined with both";
            return;
        }
        s.code = kBoth;
        s.reason = head + "; " + termOf(single) + " alone fits (" + singles + ") but its cell lies " +
                   number("%.1f", difference) + " esd from the cell refined with both, so both are refined";
        return;
    }
    // Reached when neither term stands alone: both are needed, both can be spared, or a test
    // between them is undefined.
    s.code = kBoth;
    if (significant(withoutShift, s.level) && significant(withoutZero, s.level)) {
        s.reason = head + " and each term is needed beside the other (" + singles + "), so both are refined";
    } else {
        s.reason = head + " and the data do not tell the zero error from the displacement (" + singles +
                   "), so both are refined";
    }
}

// A refined zero error or displacement larger than any diffractometer shows
// takes up a misfit of another cause; the code that refines it is not kept.
void keepPlausibleTerms(CorrectionSelection& s) {
    if (s.code == kNone) return;
    // Bound while s.code still names the choice under judgement, because chosen() follows s.code.
    const CorrectionResult& k = s.chosen().result.correction;
    // B, the displacement's coefficient of cos(theta), is its shift of
    // 2-theta at low angle, (360/pi) SSD / R.
    if (std::fabs(k.zeroError.value) <= kPlausibleInstrumentShift && std::fabs(k.b.value) <= kPlausibleInstrumentShift)
        return;
    // The reason must not go on claiming a choice that is being withdrawn. The 16 is the length of
    // the phrase sought, and the loop ends because the replacement does not contain that phrase.
    for (std::size_t at = s.reason.find("both are refined"); at != std::string::npos; at = s.reason.find("both are refined"))
        s.reason.replace(at, 16, "both would be refined");
    char text[320];
    std::snprintf(text, sizeof text,
                  "; but code %d refines a zero error of %.3g deg and a displacement of %.3g mm (a shift of %.3g deg "
                  "of 2-theta at low angle), beyond any diffractometer's %.3g deg, so the misfit they take up has "
                  "another cause: code 2 is kept; look for a misindexed line, another phase or a wrong wavelength",
                  static_cast<int>(codeOf(s.code)), k.zeroError.value, k.ssd.value, -k.b.value, kPlausibleInstrumentShift);
    s.reason += text;
    // Set last, because the text above names the code being rejected.
    s.code = kNone;
}

}  // namespace

// The format follows the size: 0.0346 gives 0.035, 0.00456 gives 0.005 and 0.0000123 gives
// 1.2e-05. An exact 0, as from an infinite F, is written plainly instead of as 0.0e+00.
std::string formatPValue(double p) {
    if (p >= 0.01) return number("%.2g", p);
    if (p >= 0.001) return number("%.3f", p);
    if (p == 0.0) return "0";
    return number("%.1e", p);
}

// Searches by code, not by position. The reference points into `candidates` and lasts while that
// vector is unchanged.
const CorrectionCandidate& CorrectionSelection::candidate(CorrectionCode c) const {
    for (const CorrectionCandidate& k : candidates)
        if (k.code == c) return k;
    throw std::out_of_range("no candidate for correction code " + std::to_string(codeOf(c)));
}

const CorrectionCandidate& CorrectionSelection::chosen() const { return candidate(code); }

CorrectionSelection selectCorrection(const Problem& problem) {
    CorrectionSelection s;
    for (const CorrectionCode code : kCodes) s.candidates.push_back(refineWith(problem, code));
    // The statistics below are of the selection, not of a run: whatever
    // flags their arithmetic raises are not the caller's.
    const FloatingPointScope scope;
    // These references are taken after the last push_back, since growth of the vector would leave
    // them dangling.
    CorrectionCandidate& two = s.candidates[0];
    CorrectionCandidate& three = s.candidates[1];
    CorrectionCandidate& four = s.candidates[2];
    CorrectionCandidate& five = s.candidates[3];
    // Codes 3 and 4 are tested against code 2, and code 5 against the other three. There is no
    // test between 3 and 4, as neither is nested in the other.
    three.tests = {test(three, two)};
    four.tests = {test(four, two)};
    five.tests = {test(five, two), test(five, three), test(five, four)};
    three.cellDifferenceFromBoth = cellDifference(three, five, problem.crystalSystem);
    four.cellDifferenceFromBoth = cellDifference(four, five, problem.crystalSystem);
    three.esdGrowthWithBoth = esdGrowth(three, five, problem.crystalSystem);
    four.esdGrowthWithBoth = esdGrowth(four, five, problem.crystalSystem);
    // choose must run first: keepPlausibleTerms judges the code it sets and edits the reason it
    // writes.
    choose(s);
    keepPlausibleTerms(s);
    return s;
}

}  // namespace cohencell
