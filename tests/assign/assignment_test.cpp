// The assignment loop on synthetic patterns of every crystal system: peaks
// placed by the independent model (brute_force.hpp) at the lines of a known
// cell, the trial cell 0.4 % and 0.1 degree off. Every peak must get an
// index of its own d and the refinement must give the cell back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assignment.hpp"
#include "brute_force.hpp"
#include "peaks.hpp"

namespace {

using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using cohencell::CellDimensions;
using namespace cohencell::assign;

struct SyntheticCase {
    const char* name;
    int system;
    char centring;
    CellDimensions cell;
};

const SyntheticCase kCases[] = {
    {"triclinic P", 1, 'P', {5.13, 6.27, 7.41, 81.3, 97.7, 104.2}},
    {"monoclinic C", 2, 'C', {9.81, 5.23, 6.67, 90, 112.9, 90}},
    {"monoclinic P", 2, 'P', {5.62, 7.13, 8.04, 90, 103.4, 90}},
    {"orthorhombic P", 3, 'P', {4.91, 5.87, 7.23, 90, 90, 90}},
    {"orthorhombic F", 3, 'F', {6.91, 7.87, 9.23, 90, 90, 90}},
    {"hexagonal P", 4, 'P', {3.21, 3.21, 5.21, 90, 90, 120}},
    {"hexagonal R", 4, 'R', {5.0356, 5.0356, 13.7489, 90, 90, 120}},
    {"rhombohedral axes", 5, 'P', {5.128, 5.128, 5.128, 55.28, 55.28, 55.28}},
    {"tetragonal I", 6, 'I', {4.52, 4.52, 6.13, 90, 90, 90}},
    {"cubic I", 7, 'I', {6.2032, 6.2032, 6.2032, 90, 90, 90}},
};

constexpr double kWavelength = 1.540598;
constexpr double kPi = 3.14159265358979323846;

double twoThetaOf(double q) { return 2.0 * std::asin(kWavelength * std::sqrt(q) / 2.0) * 180.0 / kPi; }

class SyntheticPatterns : public ::testing::TestWithParam<SyntheticCase> {};

TEST_P(SyntheticPatterns, AreIndexedAndGiveTheCellBack) {
    const SyntheticCase& c = GetParam();
    const double qMax = std::pow(2.0 * std::sin(65.0 * kPi / 180.0) / kWavelength, 2);  // 2-theta 130 degrees
    const auto lines = brute_force::bruteLines(c.cell, c.centring, qMax);
    // Peaks: the lines at least 0.15 degrees from their neighbours (closer
    // ones would be one peak on a real pattern), at most 40, 2-theta to 0.001.
    std::vector<ObservedPeak> peaks;
    std::vector<double> trueQ;
    for (std::size_t i = 0; i < lines.size() && peaks.size() < 40; ++i) {
        const double t = twoThetaOf(lines[i].q);
        const bool apartBelow = i == 0 || t - twoThetaOf(lines[i - 1].q) > 0.15;
        const bool apartAbove = i + 1 == lines.size() || twoThetaOf(lines[i + 1].q) - t > 0.15;
        if (!apartBelow || !apartAbove) continue;
        peaks.push_back({std::round(t * 1000.0) / 1000.0, 100.0, 0});
        trueQ.push_back(lines[i].q);
    }
    ASSERT_GE(peaks.size(), 10u) << c.name;

    AssignSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem{c.system};
    s.centring = *cohencell::centringFromLetter(std::string(1, c.centring));
    s.title = c.name;
    CellDimensions trial = c.cell;
    trial.a *= 1.004;
    trial.b *= 0.996;
    trial.c *= 1.003;
    trial.alpha += 0.1;
    trial.beta -= 0.1;
    trial.gamma += 0.1;
    s.trialCell = trial;
    const AssignOutcome out = assignPeaks(peaks, s);

    const auto gs = brute_force::inverseMetric(c.cell);
    int right = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const PeakAssignment& a = out.peaks[i];
        if (a.status != PeakStatus::Assigned) continue;
        const auto& m = a.candidates.front().hkl;
        const double q = brute_force::bruteQ(gs, m.h, m.k, m.l);
        if (std::fabs(q - trueQ[i]) <= 1e-9 * q) ++right;
        else ADD_FAILURE() << c.name << ": peak " << i + 1 << " at " << peaks[i].twoTheta << " indexed " << m.h << ' '
                           << m.k << ' ' << m.l;
    }
    EXPECT_GE(right, 0.95 * static_cast<double>(peaks.size())) << c.name;
    ASSERT_TRUE(out.result.cell.has_value()) << c.name;
    const auto& r = *out.result.cell;
    // 2-theta rounded to 0.001 degree: the cell comes back to a few 1e-4 A.
    EXPECT_NEAR(c.cell.a, r.a.value, 5e-4) << c.name;
    EXPECT_NEAR(c.cell.b, r.b.value, 5e-4) << c.name;
    EXPECT_NEAR(c.cell.c, r.c.value, 5e-4) << c.name;
    EXPECT_NEAR(c.cell.alpha, r.alpha.value, 0.01) << c.name;
    EXPECT_NEAR(c.cell.beta, r.beta.value, 0.01) << c.name;
    EXPECT_NEAR(c.cell.gamma, r.gamma.value, 0.01) << c.name;
    EXPECT_TRUE(out.converged) << c.name;
}

INSTANTIATE_TEST_SUITE_P(EverySystem, SyntheticPatterns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SyntheticCase>& test) {
                             std::string n = test.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(ZeroError, IsRefinedAndCorrectsTheWindowsWithCode3) {
    // Silicon SRM 640e certificate 2-theta (Cu Kalpha1 1.5405929 A), every
    // peak read 0.08 degrees high: outside the 0.05 degree window of the
    // true lines, inside it once the refined zero error corrects them.
    const double certificate[] = {28.441, 47.300, 56.120, 69.126, 76.372, 88.025, 94.947, 106.701, 114.084, 127.534, 136.880};
    std::vector<ObservedPeak> peaks;
    for (double t : certificate) peaks.push_back({t + 0.08, 100.0, 0});
    AssignSettings s;
    s.wavelength = 1.5405929;
    s.crystalSystem = CrystalSystem::Cubic;
    s.centring = cohencell::Centring::F;
    s.trialCell = {5.45, 5.45, 5.45, 90, 90, 90};
    s.title = "silicon, zero error";
    s.correctionCode = CorrectionCode::ZeroError;
    const AssignOutcome out = assignPeaks(peaks, s);
    for (const PeakAssignment& a : out.peaks) {
        EXPECT_EQ(PeakStatus::Assigned, a.status) << "peak " << a.peak;
        EXPECT_NEAR(0.0, a.deltaTwoTheta, 0.002) << "peak " << a.peak;
        EXPECT_NEAR(a.twoTheta - 0.08, a.twoThetaCorrected, 0.002) << "peak " << a.peak;
    }
    ASSERT_TRUE(out.result.cell.has_value());
    EXPECT_NEAR(5.431179, out.result.cell->a.value, 0.00003);
    EXPECT_NEAR(0.08, std::fabs(out.result.correction.zeroError.value), 0.002);
    // Without the correction the same peaks miss their lines at high angle.
    s.correctionCode = CorrectionCode::None;
    const AssignOutcome plain = assignPeaks(peaks, s);
    EXPECT_GT(std::fabs(plain.result.cell->a.value - 5.431179), 0.0005);
}

TEST(LineLimit, WritesAssignedPeaksBeforeAmbiguousOnes) {
    // Orthorhombic P 7.1 x 8.3 x 9.7 A to 2-theta 150 degrees: a peak at every
    // line at least 0.1 degree from its neighbours (assigned), and one midway
    // between two lines less than 0.06 degrees apart (both within the 0.05
    // degree tolerance: ambiguous). More than 100 peaks are assigned and some
    // ambiguous ones lie among the first 100 assigned, so the 100 lines a
    // .TRV holds cannot take them all.
    const CellDimensions cell{7.1, 8.3, 9.7, 90, 90, 90};
    const double qMax = std::pow(2.0 * std::sin(75.0 * kPi / 180.0) / kWavelength, 2);
    const auto lines = brute_force::bruteLines(cell, 'P', qMax);
    std::vector<double> t;
    for (const auto& l : lines) t.push_back(twoThetaOf(l.q));
    std::vector<ObservedPeak> peaks;
    std::vector<bool> lone;  // per peak
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double below = i == 0 ? 1.0 : t[i] - t[i - 1], above = i + 1 == t.size() ? 1.0 : t[i + 1] - t[i];
        if (below >= 0.1 && above >= 0.1) {
            peaks.push_back({std::round(t[i] * 1000.0) / 1000.0, 100.0, 0});
            lone.push_back(true);
        } else if (below >= 0.1 && above < 0.06 && (i + 2 == t.size() || t[i + 2] - t[i + 1] >= 0.1)) {
            peaks.push_back({std::round((t[i] + t[i + 1]) / 2.0 * 1000.0) / 1000.0, 100.0, 0});
            lone.push_back(false);
        }
    }
    const auto assigned = std::count(lone.begin(), lone.end(), true);
    const auto ambiguous = static_cast<long>(lone.size()) - assigned;
    ASSERT_GT(assigned, 100);
    int ambiguousAmongFirst = 0, seen = 0;
    for (std::size_t i = 0; i < lone.size() && seen < 100; ++i) (lone[i] ? seen : ambiguousAmongFirst) += 1;
    ASSERT_GT(ambiguousAmongFirst, 10);

    AssignSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem::Orthorhombic;
    s.trialCell = cell;
    s.title = "more peaks than lines";
    s.keepAmbiguous = true;  // written with weight 0 after the assigned ones
    const AssignOutcome out = assignPeaks(peaks, s);
    for (std::size_t i = 0; i < peaks.size(); ++i)
        ASSERT_EQ(lone[i] ? PeakStatus::Assigned : PeakStatus::Ambiguous, out.peaks[i].status) << "peak " << i + 1;
    // The first 100 assigned peaks in the order of the list, all of weight 1.
    ASSERT_EQ(100u, out.problem.lines.size());
    std::size_t next = 0;
    for (const auto& l : out.problem.lines) {
        while (!lone[next]) ++next;
        EXPECT_EQ(1.0, l.weight);
        EXPECT_EQ(peaks[next++].twoTheta, l.twoThetaObs);
    }
    // The refinement printed is that of the lines written.
    EXPECT_EQ(100 - out.result.parameters, out.result.degreesOfFreedom);
    const std::string counts = std::to_string(assigned - 100) + " assigned and " + std::to_string(ambiguous) + " ambiguous";
    ASSERT_EQ(1u, out.warnings.size());
    EXPECT_NE(std::string::npos, out.warnings[0].find(counts)) << out.warnings[0];
}

struct DoubletCase { double wavelength; bool intensities; double trialA; };

TEST(KAlphaPairs, AreNamedAndLeaveTheirKAlpha1LinesAssigned) {
    // Silicon SRM 640e certificate 2-theta (Cu Kalpha1), and from 2 2 0 on
    // the Kalpha2 partner of each line by Bragg's law with the Cu doublet
    // 1.540598 / 1.544426 A, at half the intensity: each partner lies within
    // the first window of its Kalpha1 line.
    const double certificate[] = {28.441, 47.300, 56.120, 69.126, 76.372, 88.025, 94.947, 106.701, 114.084, 127.534, 136.880};
    const int published[][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}, {4, 2, 2},
                                {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}, {5, 3, 3}};
    const DoubletCase cases[] = {{1.5405929, true, 5.43}, {1.5405929, false, 5.45}, {1.540598, true, 5.41}};
    for (const DoubletCase& c : cases) {
        std::vector<ObservedPeak> peaks;
        std::vector<int> line;  // per peak: the certificate line, negative (-1 - line) for a partner
        for (int i = 0; i < 11; ++i) {
            const double t = certificate[i];
            peaks.push_back({t, c.intensities ? 100.0 : cohencell::assign::kNoValue, 0});
            line.push_back(i);
            if (t < 47.0) continue;
            const double sine = std::sin(t / 2.0 * kPi / 180.0) * 1.544426 / 1.540598;
            peaks.push_back({std::round(2.0 * std::asin(sine) * 180.0 / kPi * 1000.0) / 1000.0,
                             c.intensities ? 50.0 : cohencell::assign::kNoValue, 0});
            line.push_back(-1 - i);
        }
        AssignSettings s;
        s.wavelength = c.wavelength;
        s.crystalSystem = CrystalSystem::Cubic;
        s.centring = cohencell::Centring::F;
        s.trialCell = {c.trialA, c.trialA, c.trialA, 90, 90, 90};
        s.title = "silicon with its Kalpha2 partners";
        const AssignOutcome out = assignPeaks(peaks, s);
        ASSERT_EQ(peaks.size(), out.peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const PeakAssignment& a = out.peaks[i];
            if (line[i] < 0) {
                EXPECT_EQ(PeakStatus::Unassigned, a.status) << "peak " << i + 1;
                EXPECT_EQ("Cu K-alpha2 of peak " + std::to_string(i), a.hint) << "peak " << i + 1;
                continue;
            }
            ASSERT_EQ(PeakStatus::Assigned, a.status) << "peak " << i + 1 << " at " << a.twoTheta;
            const auto& m = a.candidates.front().hkl;
            const int* p = published[line[i]];
            EXPECT_TRUE(m.h == p[0] && m.k == p[1] && m.l == p[2]) << "peak " << i + 1 << ": " << m.h << m.k << m.l;
        }
        // Named partners are accounted for: no "only 11 of 21 peaks are assigned".
        for (const std::string& w : out.warnings) EXPECT_EQ(std::string::npos, w.find("only ")) << w;
        ASSERT_TRUE(out.result.cell.has_value());
        // Certificate a; the 0.001 degree rounding of the table allows 3e-6 A
        // (the esd of the fit), the wavelength's 5e-6 A relative 3e-5 A.
        const double a = 5.431179 * c.wavelength / 1.5405929;
        EXPECT_NEAR(a, out.result.cell->a.value, 1e-5);
    }
}

TEST(KAlphaPairs, AreKnownForTheUsualAnodes) {
    EXPECT_STREQ("Cu", kAlphaPairOf(1.540598)->anode);
    EXPECT_STREQ("Cu", kAlphaPairOf(1.5405929)->anode);
    EXPECT_STREQ("Mo", kAlphaPairOf(0.70930)->anode);
    EXPECT_STREQ("Co", kAlphaPairOf(1.78897)->anode);
    EXPECT_EQ(nullptr, kAlphaPairOf(1.5418));  // the Kalpha mean: no resolved Kalpha2
}

// A true line may lie at the Kalpha2 position of another: quartz 3 0 1
// (d 1.3718) sits 0.18 degrees above 2 0 3 (d 1.3752), where the Cu Kalpha2
// of 2 0 3 falls. The refined cell has a line within the tolerance of it, so
// it is a line of its own. The twelve lines of PDF 33-1161 with their
// published indices, 2-theta by Bragg's law at Cu Kalpha1, no intensities.
TEST(KAlphaPairs, ALineOfItsOwnAtAKalpha2PositionIsAssigned) {
    const double d[] = {4.257, 3.342, 2.457, 2.282, 2.237, 2.127, 1.8179, 1.672, 1.5418, 1.382, 1.3752, 1.3718};
    const int published[][3] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 2}, {1, 1, 1}, {2, 0, 0},
                                {1, 1, 2}, {2, 0, 2}, {2, 1, 1}, {2, 1, 2}, {2, 0, 3}, {3, 0, 1}};
    std::vector<ObservedPeak> peaks;
    for (double x : d) peaks.push_back({2.0 * std::asin(kWavelength / (2.0 * x)) * 180.0 / kPi, kNoValue, 0});
    AssignSettings s;
    s.wavelength = kWavelength;
    s.crystalSystem = CrystalSystem::Hexagonal;
    s.trialCell = {4.91, 4.91, 5.40, 90, 90, 120};
    s.title = "quartz PDF 33-1161";
    const AssignOutcome out = assignPeaks(peaks, s);
    ASSERT_EQ(12u, out.peaks.size());
    for (std::size_t i = 0; i < 12; ++i) {
        const PeakAssignment& a = out.peaks[i];
        ASSERT_EQ(PeakStatus::Assigned, a.status) << "peak " << i + 1 << ": " << a.hint;
        const auto& m = a.candidates.front().hkl;
        // Hexagonal indices are equivalent under h k -> k h (and -h-k h ...);
        // these lines are named by their first-sextant form.
        const int* p = published[i];
        EXPECT_TRUE((m.h == p[0] && m.k == p[1]) || (m.h == p[1] && m.k == p[0])) << "peak " << i + 1;
        EXPECT_EQ(p[2], std::abs(m.l)) << "peak " << i + 1;
    }
}

// One Kalpha1 peak has one Kalpha2: of three peaks near its Kalpha2 position
// the nearest is its partner, and the two others are peaks of their own.
TEST(KAlphaPairs, APeakHasOnePartnerAtMost) {
    const double first = 28.441;
    const double sine = std::sin(first / 2.0 * kPi / 180.0) * 1.5444274 / 1.5405929;
    const double alpha2 = 2.0 * std::asin(sine) * 180.0 / kPi;  // 28.5145
    const std::vector<double> twoTheta = {first, alpha2 - 0.019, alpha2 - 0.001, alpha2 + 0.016};
    const std::vector<double> intensity(4, kNoValue);
    const std::vector<int> partner = kAlpha2Partners(twoTheta, intensity, 1.5405929, 0.05);
    EXPECT_EQ((std::vector<int>{-1, -1, 0, -1}), partner);
}
}  // namespace
