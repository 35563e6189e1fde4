// Reflection generator: enumerates the box of indices that can reach Q_max,
// keeps the allowed reflections, sorts them by Q and merges runs of equal Q
// into lines. |h| <= a sqrt(Q_max) because h = a . r for the reciprocal-
// lattice vector r of length sqrt(Q), and likewise for k and l.
#include "cohencell/lines.hpp"

#include "metric.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <tuple>

namespace cohencell {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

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
    if (!(sine <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
    return 2.0 * std::asin(sine) / kDegree;
}

double qOfTwoTheta(double twoThetaDegrees, double wavelength) {
    const double twoSine = 2.0 * std::sin(twoThetaDegrees * kDegree / 2.0);
    return (twoSine / wavelength) * (twoSine / wavelength);
}

CellDimensions constrainedCell(const CellDimensions& cell, std::int32_t crystalSystem) {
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

std::vector<CalculatedLine> generateLines(const LineSettings& settings, double qMax) {
    std::vector<CalculatedLine> lines;
    if (!(qMax > 0.0)) return lines;
    const QuadraticForm form = quadraticForm(settings.cell);
    const double reach = std::sqrt(qMax);
    const auto bound = [&](double length) { return static_cast<int>(std::floor(length * reach * (1.0 + 1e-9))); };
    const int hMax = bound(settings.cell.a), kMax = bound(settings.cell.b), lMax = bound(settings.cell.c);
    const double qLimit = qMax * (1.0 + kEqualQRelative);

    std::vector<Reflection> reflections;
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
    std::stable_sort(lines.begin(), lines.end(), [&](const CalculatedLine& x, const CalculatedLine& y) {
        return std::fabs(x.twoTheta - twoTheta) < std::fabs(y.twoTheta - twoTheta);
    });
    if (lines.size() > static_cast<std::size_t>(count)) lines.resize(static_cast<std::size_t>(count));
    return lines;
}

}  // namespace cohencell
