// Reflection generator: enumerates the box of indices that can reach Q_max,
// keeps the allowed reflections, sorts them by Q and merges runs of equal Q
// into lines. |h| <= a sqrt(Q_max) because h = a . r for the reciprocal-
// lattice vector r of length sqrt(Q), and likewise for k and l.
#include "cohencell/lines.hpp"

#include "metric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <numbers>
#include <tuple>

namespace cohencell {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The C++ remainder takes the sign of the dividend, so a negative value needs the modulus added to
// land in 0 to modulus - 1: -4 % 3 is -1 and becomes 2. The modulus must be positive.
int floorMod(int value, int modulus) {
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}

bool isEven(int value) { return floorMod(value, 2) == 0; }

// The order of the representative rule (lines.hpp): true when a is preferred to b.
bool isPreferredLabel(const MillerIndex& a, const MillerIndex& b) {
    const auto negatives = [](const MillerIndex& m) { return (m.h < 0) + (m.k < 0) + (m.l < 0); };
    const auto lastNonZeroNegative = [](const MillerIndex& m) {
        const int last = m.l != 0 ? m.l : (m.k != 0 ? m.k : m.h);
        return last < 0;
    };
    // Tuples compare element by element and the smaller key wins: no negative index, then fewer
    // negatives, then a positive last non-zero index, then the larger h, k and l. Of (1 -1 0) and
    // (-1 1 0), each with one negative, the second is preferred because its last non-zero index is
    // positive. As the indices themselves are in the key, two different labels never tie.
    const auto key = [&](const MillerIndex& m) {
        return std::make_tuple(negatives(m) != 0, negatives(m), lastNonZeroNegative(m), -m.h, -m.k, -m.l);
    };
    return key(a) < key(b);
}

struct Reflection {
    MillerIndex hkl;
    double q = 0.0;
    bool allowed = false;
};

}  // namespace

// The rows must stand in the order of the Centring enumerators, because isAllowedByCentring uses
// the enumerator's value as the row number. The table is built on the first call and shared
// afterwards.
const std::vector<CentringInfo>& centringTable() {
    static const std::vector<CentringInfo> table = {
        {Centring::P, 'P', "none", [](const MillerIndex&) { return true; }},
        {Centring::A, 'A', "k+l = 2n", [](const MillerIndex& m) { return isEven(m.k + m.l); }},
        {Centring::B, 'B', "h+l = 2n", [](const MillerIndex& m) { return isEven(m.h + m.l); }},
        {Centring::C, 'C', "h+k = 2n", [](const MillerIndex& m) { return isEven(m.h + m.k); }},
        {Centring::I, 'I', "h+k+l = 2n", [](const MillerIndex& m) { return isEven(m.h + m.k + m.l); }},
        {Centring::F, 'F', "h+k, h+l, k+l = 2n",
         [](const MillerIndex& m) { return isEven(m.h + m.k) && isEven(m.h + m.l) && isEven(m.k + m.l); }},
        {Centring::R, 'R', "-h+k+l = 3n", [](const MillerIndex& m) { return floorMod(-m.h + m.k + m.l, 3) == 0; }},
    };
    return table;
}

std::optional<Centring> centringFromLetter(std::string_view letter) {
    if (letter.size() != 1) return std::nullopt;
    // Clearing bit 0x20 turns an ASCII small letter into its capital and leaves a capital alone:
    // 'f' (0x66) becomes 'F' (0x46). Other characters match no row and end in nullopt.
    const char upper = static_cast<char>(letter[0] & ~0x20);
    for (const CentringInfo& info : centringTable())
        if (info.letter == upper) return info.centring;
    return std::nullopt;
}

bool isAllowedByCentring(Centring centring, const MillerIndex& m) {
    return centringTable()[static_cast<std::size_t>(centring)].allows(m);
}

QuadraticForm quadraticForm(const CellDimensions& cell) {
    const ReciprocalSlots p = reciprocalSlots(cell);
    QuadraticForm f;
    f.aa = p[1];
    f.bb = p[2];
    f.cc = p[3];
    f.bc = p[4];
    f.ca = p[5];
    f.ab = p[6];
    return f;
}

double qOf(const QuadraticForm& f, const MillerIndex& m) {
    const double h = m.h, k = m.k, l = m.l;
    return f.aa * (h * h) + f.bb * (k * k) + f.cc * (l * l) + f.bc * (k * l) + f.ca * (l * h) + f.ab * (h * k);
}

double twoThetaOfQ(double q, double wavelength) {
    const double sine = wavelength * std::sqrt(q) / 2.0;
    // The negated test also catches a NaN from a negative or NaN q, so that case and a sine above
    // 1, a line out of reach at this wavelength, both return NaN.
    if (!(sine <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    return 2.0 * std::asin(sine) / kDegree;
}

// The inverse of twoThetaOfQ between 0 and 180 degrees only: past 180 the sine falls again, and a
// larger angle would give a smaller Q.
double qOfTwoTheta(double twoThetaDegrees, double wavelength) {
    const double twoSine = 2.0 * std::sin(twoThetaDegrees * kDegree / 2.0);
    return (twoSine / wavelength) * (twoSine / wavelength);
}

CellDimensions constrainedCell(const CellDimensions& cell, CrystalSystem crystalSystem) {
    const CrystalSystemInfo* info = crystalSystemInfo(crystalSystem);
    if (info == nullptr) return cell;
    // Each dimension as the system has it: its own value (refined or held),
    // the value of the one it is tied to, or the fixed angle.
    double values[6];
    for (const CellParameter p : kCellParameters) {
        const CellParameterRule& r = info->rule(p);
        values[static_cast<int>(p)] = r.rule == ParameterRule::Tied    ? cellParameterValue(cell, r.tiedTo)
                                      : r.rule == ParameterRule::Fixed ? r.fixedDegrees
                                                                       : cellParameterValue(cell, p);
    }
    return CellDimensions{values[0], values[1], values[2], values[3], values[4], values[5]};
}

namespace {

// A number as typed: up to 8 significant digits, no trailing zeros.
std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", value);
    return text;
}

// A count: digits while it has no more than 15, else in powers of ten.
std::string wholeNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value < 1e15 ? "%.0f" : "%.3g", value);
    return text;
}

std::string cellText(const CellDimensions& c) {
    return "a = " + shortNumber(c.a) + ", b = " + shortNumber(c.b) + ", c = " + shortNumber(c.c) +
           " A, alpha = " + shortNumber(c.alpha) + ", beta = " + shortNumber(c.beta) + ", gamma = " +
           shortNumber(c.gamma) + " deg";
}

bool isPositiveFinite(double v) { return v > 0.0 && v <= std::numeric_limits<double>::max(); }

// det G* of the reciprocal metric, whose square root is 1 / V.
double reciprocalDeterminant(const QuadraticForm& f) {
    const double g11 = f.aa, g22 = f.bb, g33 = f.cc, g23 = f.bc / 2, g13 = f.ca / 2, g12 = f.ab / 2;
    return g11 * (g22 * g33 - g23 * g23) - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
}

// Refuses settings from which no lines can be made.
void checkSettings(const LineSettings& s, const QuadraticForm& form) {
    const CellDimensions& c = s.cell;
    if (!isPositiveFinite(s.wavelength))
        throw LineGenerationError("calculated lines: the wavelength " + shortNumber(s.wavelength) +
                                  " A is not a finite positive number");
    if (!isPositiveFinite(c.a) || !isPositiveFinite(c.b) || !isPositiveFinite(c.c))
        throw LineGenerationError("calculated lines: the cell " + cellText(c) +
                                  " has a length that is not a finite positive number");
    // The angles make a cell when each lies between 0 and 180 degrees and
    // the volume factor 1 - cos^2 alpha - cos^2 beta - cos^2 gamma
    // + 2 cos alpha cos beta cos gamma is positive.
    const auto isAngle = [](double v) { return v > 0.0 && v < 180.0; };
    const double c1 = std::cos(c.alpha * kDegree), c2 = std::cos(c.beta * kDegree), c3 = std::cos(c.gamma * kDegree);
    // A volume factor at the rounding level of 1 is a flat cell (120, 120, 120).
    if (!isAngle(c.alpha) || !isAngle(c.beta) || !isAngle(c.gamma) ||
        !((1.0 - c1 * c1) + 2.0 * (c3 * (c1 * c2)) - c2 * c2 - c3 * c3 > 1e-12))
        throw LineGenerationError("calculated lines: the angles of the cell " + cellText(c) +
                                  " make no cell (each between 0 and 180 degrees, any one less than the sum of the "
                                  "other two, and the three less than 360 together)");
    const bool formFinite = std::isfinite(form.aa) && std::isfinite(form.bb) && std::isfinite(form.cc) &&
                            std::isfinite(form.bc) && std::isfinite(form.ca) && std::isfinite(form.ab);
    const double det = reciprocalDeterminant(form);
    if (!formFinite || !(form.aa > 0.0) || !(form.bb > 0.0) || !(form.cc > 0.0) || !(det > 0.0) || !std::isfinite(det))
        throw LineGenerationError("calculated lines: the cell " + cellText(c) +
                                  " has lengths beyond the range of double precision (its reciprocal cell is 0 or "
                                  "infinite)");
}

}  // namespace

std::vector<CalculatedLine> generateLines(const LineSettings& settings, double qMax) {
    std::vector<CalculatedLine> lines;
    const QuadraticForm form = quadraticForm(settings.cell);
    checkSettings(settings, form);
    if (!(qMax > 0.0)) return lines;
    const double reach = std::sqrt(qMax);
    // The bounds in double precision: |h| <= a sqrt(Q_max) may exceed any integer.
    const auto bound = [&](double length) { return std::floor(length * reach * (1.0 + 1e-9)); };
    const double hBound = bound(settings.cell.a), kBound = bound(settings.cell.b), lBound = bound(settings.cell.c);
    // The sphere's volume over that of the reciprocal cell, sqrt(det G*).
    const double expected = 4.0 / 3.0 * std::numbers::pi * qMax * reach / std::sqrt(reciprocalDeterminant(form));
    const double combinations = (2.0 * hBound + 1.0) * (2.0 * kBound + 1.0) * (2.0 * lBound + 1.0);
    const auto refuse = [&](const std::string& found, const std::string& limit) {
        const double twoTheta = twoThetaOfQ(qMax, settings.wavelength);
        throw LineGenerationError("calculated lines: up to 2-theta " +
                                  (std::isnan(twoTheta) ? std::string("180") : shortNumber(twoTheta)) +
                                  " deg at the wavelength " + shortNumber(settings.wavelength) + " A, the cell " +
                                  cellText(settings.cell) + " has " + found + ", beyond the limit of " + limit);
    };
    if (!(expected <= settings.maxReflections))
        refuse("about " + wholeNumber(expected) + " reflections",
               wholeNumber(settings.maxReflections) + " reflections that one list of lines may hold");
    if (!(std::max({hBound, kBound, lBound}) <= kMaxMillerIndex))
        refuse("indices up to " + wholeNumber(std::max({hBound, kBound, lBound})),
               std::to_string(kMaxMillerIndex) + " that an index may reach");
    if (!(combinations <= kMaxIndexCombinations))
        refuse(wholeNumber(combinations) + " combinations of h, k and l to search",
               wholeNumber(kMaxIndexCombinations) + " combinations that one list of lines may search");
    const int hMax = static_cast<int>(hBound), kMax = static_cast<int>(kBound), lMax = static_cast<int>(lBound);
    const double qLimit = qMax * (1.0 + kEqualQRelative);

    std::vector<Reflection> reflections;
    // The sphere's count and a little more: the vector is not grown by doubling.
    reflections.reserve(static_cast<std::size_t>(std::min(expected * 1.05 + 64.0, combinations)));
    for (int h = -hMax; h <= hMax; ++h)
        for (int k = -kMax; k <= kMax; ++k)
            for (int l = -lMax; l <= lMax; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const MillerIndex m{h, k, l};
                const double q = qOf(form, m);
                if (q > qLimit) continue;
                const bool allowed = settings.allowed ? settings.allowed(m) : isAllowedByCentring(settings.centring, m);
                reflections.push_back({m, q, allowed});
            }
    std::sort(reflections.begin(), reflections.end(), [](const Reflection& x, const Reflection& y) {
        return x.q < y.q || (x.q == y.q && isPreferredLabel(x.hkl, y.hkl));
    });

    // Runs of equal Q, measured from the first reflection of the run.
    for (std::size_t first = 0; first < reflections.size();) {
        std::size_t end = first + 1;
        while (end < reflections.size() && reflections[end].q - reflections[first].q <= kEqualQRelative * reflections[first].q)
            ++end;
        const Reflection* best = nullptr;
        int allowedCount = 0;
        for (std::size_t i = first; i < end; ++i) {
            if (!reflections[i].allowed) continue;
            ++allowedCount;
            if (best == nullptr || isPreferredLabel(reflections[i].hkl, best->hkl)) best = &reflections[i];
        }
        if (best != nullptr) {
            CalculatedLine line;
            line.hkl = best->hkl;
            line.q = best->q;
            line.d = 1.0 / std::sqrt(best->q);
            line.twoTheta = twoThetaOfQ(best->q, settings.wavelength);
            line.multiplicity = allowedCount;
            lines.push_back(line);
        }
        first = end;
    }
    return lines;
}

std::vector<CalculatedLine> generateLinesToTwoTheta(const LineSettings& settings, double maxTwoTheta) {
    // From 180 degrees on, Q stays at 4 / wavelength^2, where the sine of theta is 1; this lets
    // nearestLines pass limits beyond 180.
    const double qMax = maxTwoTheta >= 180.0 ? 4.0 / (settings.wavelength * settings.wavelength)
                                             : qOfTwoTheta(maxTwoTheta, settings.wavelength);
    return generateLines(settings, qMax);
}

LineSettings lineSettingsOf(const Problem& problem, const Result& result, Centring centring) {
    LineSettings s;
    s.wavelength = problem.wavelength;
    s.centring = centring;
    s.cell = problem.trialCell;
    if (result.cell) {
        const RefinedCellResult& c = *result.cell;
        s.cell = {c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value};
    }
    // The ties are applied to a refined cell as well, since it can still carry a trial b that
    // differs from a.
    s.cell = constrainedCell(s.cell, problem.crystalSystem);
    return s;
}

std::vector<CalculatedLine> nearestLines(const LineSettings& settings, double twoTheta, int count) {
    std::vector<CalculatedLine> lines;
    if (count <= 0) return lines;
    // Widen the range until `count` lines lie above the angle (all lines
    // below it are always generated), so that none of the nearest is missed.
    for (double limit = twoTheta + 5.0;; limit += 20.0) {
        lines = generateLinesToTwoTheta(settings, limit);
        const auto above = std::count_if(lines.begin(), lines.end(),
                                         [&](const CalculatedLine& l) { return l.twoTheta > twoTheta; });
        if (above >= count || limit >= 180.0) break;
    }
    // The sort is stable, so of two lines equally far from the angle the one generated first, with
    // the lower Q, stays ahead.
    std::stable_sort(lines.begin(), lines.end(), [&](const CalculatedLine& x, const CalculatedLine& y) {
        return std::fabs(x.twoTheta - twoTheta) < std::fabs(y.twoTheta - twoTheta);
    });
    if (lines.size() > static_cast<std::size_t>(count)) lines.resize(static_cast<std::size_t>(count));
    return lines;
}

}  // namespace cohencell
