// The parts of the assignment that large lists, trial cells well off and
// peak fitters' esds call on, in process: the search before the windowed
// steps, the K-alpha2 search against the definition over all pairs, the
// weights from esds, the assessment, and failures in the user's terms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "assessment.hpp"
#include "assignment.hpp"
#include "brute_force.hpp"
#include "observed_peaks.hpp"
#include "scale_search.hpp"

namespace {

using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using cohencell::CellDimensions;
using namespace cohencell::assign;

constexpr double kWavelength = 1.540598;
constexpr double kPi = 3.14159265358979323846;

double twoThetaOf(double q) { return 2.0 * std::asin(kWavelength * std::sqrt(q) / 2.0) * 180.0 / kPi; }

struct Pattern {
    std::vector<ObservedPeak> peaks;
    std::vector<double> q;  // the true Q of each peak's line
};

// The lines of a cell (the independent model of brute_force.hpp) from 15 to
// 110 degrees that lie 0.15 degrees or more from their neighbours, at most
// 30, 2-theta to 0.001 degree, observed `zero` degrees low.
Pattern patternOf(const CellDimensions& cell, char centring, double zero = 0.0) {
    const double qMax = std::pow(2.0 * std::sin(55.0 * kPi / 180.0) / kWavelength, 2);
    const auto lines = brute_force::bruteLines(cell, centring, qMax);
    Pattern p;
    for (std::size_t i = 0; i < lines.size() && p.peaks.size() < 30; ++i) {
        const double t = twoThetaOf(lines[i].q);
        if (t < 15.0) continue;
        const bool apart = (i == 0 || t - twoThetaOf(lines[i - 1].q) > 0.15) &&
                           (i + 1 == lines.size() || twoThetaOf(lines[i + 1].q) - t > 0.15);
        if (!apart) continue;
        p.peaks.push_back({std::round((t - zero) * 1000.0) / 1000.0, 100.0, 0});
        p.q.push_back(lines[i].q);
    }
    return p;
}

struct TrialCase {
    const char* name;
    int system;
    char centring;
    CellDimensions cell;
    double aOff, cOff;  // relative errors of the trial's a (and b) and c
    double zero;        // degrees, the observed angles this much low
};

// Two-length systems take a and c off in opposite directions (c/a searched);
// the others one scale (only the lengths' scale is searched for them).
const TrialCase kTrialCases[] = {
    {"cubic F, 2 % long", 7, 'F', {5.431, 5.431, 5.431, 90, 90, 90}, 0.02, 0.02, 0.0},
    {"cubic I, 2 % short, zero 0.15", 7, 'I', {6.2032, 6.2032, 6.2032, 90, 90, 90}, -0.02, -0.02, 0.15},
    {"hexagonal, a +2 % c -2 %", 4, 'P', {3.21, 3.21, 5.21, 90, 90, 120}, 0.02, -0.02, 0.0},
    {"hexagonal R, a -1.5 % c +1.5 %, zero -0.1", 4, 'R', {5.0356, 5.0356, 13.7489, 90, 90, 120}, -0.015, 0.015, -0.1},
    {"tetragonal I, a +2 % c -2 %", 6, 'I', {4.52, 4.52, 6.13, 90, 90, 90}, 0.02, -0.02, 0.0},
    {"orthorhombic P, 1.5 % long", 3, 'P', {4.91, 5.87, 7.23, 90, 90, 90}, 0.015, 0.015, 0.0},
    {"monoclinic P, 1.5 % short", 2, 'P', {5.62, 7.13, 8.04, 90, 103.4, 90}, -0.015, -0.015, 0.0},
};

class TrialCellsWellOff : public ::testing::TestWithParam<TrialCase> {};

TEST_P(TrialCellsWellOff, AreFoundByTheSearchAndEveryPeakIndexed) {
    const TrialCase& c = GetParam();
    const Pattern p = patternOf(c.cell, c.centring, c.zero);
    ASSERT_GE(p.peaks.size(), 10u) << c.name;
    AssignSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem{c.system};
    s.centring = *cohencell::centringFromLetter(std::string(1, c.centring));
    s.trialCell = c.cell;
    s.trialCell.a *= 1.0 + c.aOff;
    s.trialCell.b *= 1.0 + c.aOff;
    s.trialCell.c *= 1.0 + c.cOff;
    s.title = c.name;
    const AssignOutcome out = assignPeaks(p.peaks, s);
    EXPECT_TRUE(out.search.adopted) << out.search.reason;
    const auto gs = brute_force::inverseMetric(c.cell);
    for (std::size_t i = 0; i < p.peaks.size(); ++i) {
        const PeakAssignment& a = out.peaks[i];
        ASSERT_EQ(PeakStatus::Assigned, a.status) << c.name << ": peak " << i + 1 << " at " << a.twoTheta << ", "
                                                  << a.hint << "\n" << out.search.reason;
        const auto& m = a.candidates.front().hkl;
        EXPECT_NEAR(p.q[i], brute_force::bruteQ(gs, m.h, m.k, m.l), 1e-9 * p.q[i]) << c.name << ": peak " << i + 1;
    }
    ASSERT_TRUE(out.result.cell.has_value());
    EXPECT_NEAR(c.cell.a, out.result.cell->a.value, 5e-4) << c.name;
    EXPECT_NEAR(c.cell.c, out.result.cell->c.value, 5e-4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EverySystem, TrialCellsWellOff, ::testing::ValuesIn(kTrialCases),
                         [](const ::testing::TestParamInfo<TrialCase>& test) {
                             std::string n = test.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(ScaleSearch, LeavesATrialCellItsFirstWindowReachesAsItIs) {
    // Quartz 0.4 % off: the search finds the cell, but the first window
    // reaches every peak it matches, so the steps start from the trial and
    // the outcome is the one without a search.
    const Pattern p = patternOf({4.91344, 4.91344, 5.40524, 90, 90, 120}, 'P');
    AssignSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem::Hexagonal;
    s.trialCell = {4.933, 4.933, 5.385, 90, 90, 120};
    const AssignOutcome with = assignPeaks(p.peaks, s);
    s.searchScale = false;
    const AssignOutcome without = assignPeaks(p.peaks, s);
    EXPECT_TRUE(with.search.ran);
    EXPECT_FALSE(with.search.adopted);
    EXPECT_NE(std::string::npos, with.search.reason.find("reaches all of them")) << with.search.reason;
    ASSERT_EQ(with.iterations.size(), without.iterations.size());
    for (std::size_t i = 0; i < with.iterations.size(); ++i) {
        EXPECT_EQ(with.iterations[i].linesUsed, without.iterations[i].linesUsed);
        EXPECT_EQ(with.iterations[i].cell.a, without.iterations[i].cell.a);
        EXPECT_EQ(with.iterations[i].cell.c, without.iterations[i].cell.c);
    }
    EXPECT_EQ(with.result.cell->a.value, without.result.cell->a.value);
}

TEST(ScaleSearch, IsNotMadeWhereTheLinesLieTooDenselyToTellScalesApart) {
    // A 30 A triclinic cell: a scale drawn at random matches most peaks.
    const CellDimensions cell{30.0, 28.5, 31.5, 91.3, 97.8, 103.4};
    cohencell::LineSettings ls;
    ls.cell = cell;
    ls.wavelength = kWavelength;
    std::vector<double> twoTheta;
    for (const auto& l : cohencell::generateLinesToTwoTheta(ls, 30.0)) twoTheta.push_back(l.twoTheta);
    SearchSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem::Triclinic;
    s.trialCell = cell;
    const ScaleSearch search = searchScale(twoTheta, std::vector<bool>(twoTheta.size(), false), s);
    EXPECT_FALSE(search.ran);
    EXPECT_FALSE(search.adopted);
    EXPECT_EQ(0u, search.reason.find("no search: the lines of the trial cell lie so densely")) << search.reason;
}

TEST(ScaleSearch, TakesNoCellThatMatchesFewerThanHalfThePeaks) {
    // Twenty peaks at random against silicon's lines.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> angle(20.0, 120.0);
    std::vector<double> twoTheta;
    for (int i = 0; i < 20; ++i) twoTheta.push_back(angle(random));
    SearchSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem::Cubic;
    s.centring = cohencell::Centring::F;
    s.trialCell = {5.431, 5.431, 5.431, 90, 90, 90};
    const ScaleSearch search = searchScale(twoTheta, std::vector<bool>(twoTheta.size(), false), s);
    EXPECT_TRUE(search.ran);
    EXPECT_FALSE(search.adopted) << search.reason;
    EXPECT_LT(search.matched, 10) << search.reason;
}

// The K-alpha2 partners by their definition (kalpha.hpp), over all pairs.
std::vector<int> partnersOverAllPairs(const std::vector<double>& t, const std::vector<double>& intensity, double tolerance) {
    const double ratio = 1.5444274 / 1.5405929;
    const std::size_t n = t.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return t[x] < t[y]; });
    std::vector<int> partner(n, -1);
    std::vector<double> miss(n, 0.0);
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t j = order[at];
        double nearest = tolerance;
        for (std::size_t before = 0; before < at; ++before) {
            const std::size_t i = order[before];
            if (partner[i] >= 0 || !(intensity[j] < intensity[i])) continue;
            const double alpha2 = 2.0 * std::asin(ratio * std::sin(t[i] / 2.0 * kPi / 180.0)) * 180.0 / kPi;
            const double m = std::fabs(alpha2 - t[j]);
            if (m <= nearest && t[j] - t[i] > (alpha2 - t[i]) / 2.0) {
                nearest = m;
                partner[j] = static_cast<int>(i);
                miss[j] = m;
            }
        }
    }
    std::vector<int> out = partner;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k)
            if (k != j && partner[j] >= 0 && partner[k] == partner[j] && (miss[k] < miss[j] || (miss[k] == miss[j] && k < j)))
                out[j] = -1;
    return out;
}

TEST(KAlphaPairs, AreThoseOfTheDefinitionOverAllPairsOnDenseRandomLists) {
    std::mt19937_64 random(11);
    for (const int n : {50, 400, 2000}) {
        std::uniform_real_distribution<double> angle(10.0, 150.0), height(1.0, 100.0);
        std::vector<double> t, intensity;
        for (int i = 0; i < n; ++i) {
            t.push_back(std::round(angle(random) * 1000.0) / 1000.0);
            intensity.push_back(std::round(height(random)));
        }
        // Some true doublets among them.
        for (int i = 0; i < n / 10; ++i) {
            const double alpha2 = 2.0 * std::asin(1.5444274 / 1.5405929 * std::sin(t[i] / 2.0 * kPi / 180.0)) * 180.0 / kPi;
            t.push_back(std::round(alpha2 * 1000.0) / 1000.0);
            intensity.push_back(intensity[i] / 2.0);
        }
        EXPECT_EQ(partnersOverAllPairs(t, intensity, 0.05), kAlpha2Partners(t, intensity, 1.5405929, 0.05)) << n;
    }
}

struct WeightCase {
    std::vector<double> twoTheta;  // degrees
    std::vector<double> esd;       // degrees; NaN none
    bool unitFlag;
    std::vector<double> weights;
    WeightRule rule;
    bool warn;
};

TEST(Weights, AreTheInverseEsdsOfOneOverDSquaredScaledByTheirMedian) {
    const double none = std::nan("");
    const std::vector<double> at90 = {90, 90, 90, 90};
    const WeightCase cases[] = {
        // At 90 deg sin 2theta = 1: sigma0 = 0.002 (the median of three):
        // 0.002/0.001, 0.002/0.002, 0.002/0.004.
        {at90, {0.001, 0.002, 0.004}, false, {2.0, 1.0, 0.5}, WeightRule::PositionEsd, false},
        // sigma0 = (0.002 + 0.003) / 2 = 0.0025 of four: 2.5, 1.25, 0.8333, 0.625.
        {at90, {0.001, 0.002, 0.003, 0.004}, false, {2.5, 1.25, 0.8333, 0.625}, WeightRule::PositionEsd, false},
        // Equal esds in 2-theta at 30, 90 and 150 deg: sin 2theta 0.5, 1, 0.5,
        // the esds of 1/d^2 in proportion 0.001, 0.002, 0.001, the median
        // 0.001: the line at 90 deg weighs half the others.
        {{30, 90, 150}, {0.002, 0.002, 0.002}, false, {1.0, 0.5, 1.0}, WeightRule::PositionEsd, false},
        // At 179.5 deg sin 2theta = 0.0087 is taken as 0.04: 0.002 x 0.04 =
        // 0.00008 against 0.002 at 90 deg, median 0.00104.
        {{90, 179.5}, {0.002, 0.002}, false, {0.52, 13.0}, WeightRule::PositionEsd, false},
        {{90, 90, 90}, {0.001, none, 0.004}, false, {1, 1, 1}, WeightRule::Unit, true},
        {{90, 90, 90}, {0.001, 0.0, 0.004}, false, {1, 1, 1}, WeightRule::Unit, true},
        {{90, 90}, {none, none}, false, {1, 1}, WeightRule::Unit, false},
        {{90, 90, 90}, {0.001, 0.002, 0.004}, true, {1, 1, 1}, WeightRule::Unit, false},
    };
    for (const WeightCase& c : cases) {
        AssignSettings s;
        s.unitWeights = c.unitFlag;
        WeightRecord record;
        const std::vector<double> angles(c.twoTheta.begin(), c.twoTheta.begin() + static_cast<std::ptrdiff_t>(c.esd.size()));
        const std::vector<double> w = lineWeights(angles, c.esd, s, record);
        ASSERT_EQ(c.weights.size(), w.size());
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(c.weights[i], w[i], 5e-5) << record.reason;
        EXPECT_EQ(c.rule, record.rule) << record.reason;
        EXPECT_EQ(c.warn, record.warn) << record.reason;
    }
}

TEST(Weights, TakeAnEsdInDToTwoThetaByTheDerivativeOfBraggsLaw) {
    // d = 1.92017 A +- 0.00010 at 1.5405929 A: 2-theta at d -+ the esd,
    // worked here by Bragg's law, differ by twice the esd in 2-theta.
    PeakList list;
    list.kind = PositionKind::DSpacing;
    Peak p;
    p.position = 1.92017;
    p.positionEsd = 0.00010;
    list.peaks.push_back(p);
    const ObservedList o = observedPeaks(list, 1.5405929, std::nan(""), 0.05, "d.txt");
    ASSERT_EQ(1u, o.peaks.size());
    const auto twoTheta = [](double d) { return 2.0 * std::asin(1.5405929 / (2.0 * d)) * 180.0 / kPi; };
    const double expected = (twoTheta(1.92017 - 0.00010) - twoTheta(1.92017 + 0.00010)) / 2.0;
    EXPECT_NEAR(expected, o.peaks[0].twoThetaEsd, 1e-7);
}

struct MessageCase {
    const char* step;
    const char* meaning;
};

TEST(Failures, OfTheArithmeticAreSaidInTheUsersTerms) {
    const MessageCase cases[] = {
        {"the standard errors of the cell", "the standard errors of the cell cannot be worked out from these lines"},
        {"the inversion of the normal equations", "they do not fix every refined quantity"},
        {"the refined cell", "these lines give no real cell"},
        {"the reciprocal of the trial cell (the trial lengths and angles must form a cell)",
         "the trial cell's lengths and angles do not form a cell"},
        {"a step no table names", "the refinement cannot be computed from these lines"},
    };
    for (const MessageCase& c : cases) {
        cohencell::Failure f;
        f.kind = cohencell::FailureKind::FloatingPoint;
        f.step = c.step;
        f.message = std::string("floating-point error: invalid operation in ") + c.step;
        const std::string text = failureText(f);
        EXPECT_EQ(std::string::npos, text.find("floating-point")) << text;
        EXPECT_EQ(std::string::npos, text.find("invalid operation")) << text;
        EXPECT_NE(std::string::npos, text.find(c.meaning)) << text;
        EXPECT_NE(std::string::npos, text.find("check the trial cell, --system, --lattice and the wavelength")) << text;
    }
    // The engine's explanation of the cause is kept.
    cohencell::Failure f;
    f.kind = cohencell::FailureKind::FloatingPoint;
    f.step = "the refined cell";
    f.message = "floating-point error: overflow in the refined cell; the refined a*^2 = -1 is not positive";
    EXPECT_NE(std::string::npos, failureText(f).find("(the refined a*^2 = -1 is not positive)")) << failureText(f);
    f.kind = cohencell::FailureKind::Unrefinable;
    f.message = "peak assignment: 2 reflection line(s) cannot refine 2 parameter(s)";
    EXPECT_EQ(f.message, failureText(f));
}

TEST(Assessment, SaysWhichFigureFallsBelowItsLevel) {
    AssignOutcome o;
    o.startCell = o.problem.trialCell = {5.0, 5.0, 5.0, 90, 90, 90};
    o.merit.m20 = {true, 20, 40, 1e-4, 9.9};
    o.merit.fN = {true, 30, 60, 0.02, 25.0};
    for (int i = 0; i < 4; ++i) {
        PeakAssignment a;
        a.status = i < 3 ? PeakStatus::Assigned : PeakStatus::Unassigned;
        o.peaks.push_back(a);
    }
    Assessment a = assess(o);
    EXPECT_TRUE(a.doubtful);
    ASSERT_EQ(1u, a.reasons.size());
    EXPECT_EQ("M20 = 9.9 is below de Wolff's 10", a.reasons[0]);
    o.merit.m20.value = 10.0;
    o.merit.fN.value = 9.0;
    a = assess(o);
    ASSERT_EQ(1u, a.reasons.size());
    EXPECT_EQ("F30 = 9.0 is below 10", a.reasons[0]);
    o.merit.fN.value = 10.0;
    // The refined cell 1.1 % longer than the start: d of every line 1.1 % longer.
    o.problem.trialCell = {5.055, 5.055, 5.055, 90, 90, 90};
    o.problem.lines.push_back({1, 1, 1, 30.0, 1.0, 0});
    a = assess(o);
    ASSERT_EQ(1u, a.reasons.size());
    EXPECT_EQ("the cell moved 1.10 % in d from the start cell, beyond the 1.06 % the windows reach", a.reasons[0]);
    o.problem.trialCell = o.startCell;
    o.peaks[1].status = o.peaks[2].status = PeakStatus::Unassigned;
    a = assess(o);
    ASSERT_EQ(1u, a.reasons.size());
    EXPECT_EQ("only 1 of 4 peaks are assigned, fewer than half", a.reasons[0]);
    o.peaks[1].status = PeakStatus::Assigned;
    EXPECT_FALSE(assess(o).doubtful) << assess(o).summary;
}

}  // namespace
