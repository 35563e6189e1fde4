// The line generator against an independent brute-force enumeration, the
// reflection conditions of International Tables Vol. A Table 2.2.13.1 typed
// from the table, and the labels that published line lists use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "brute_force.hpp"
#include "cohencell/lines.hpp"

namespace {

using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using namespace brute_force;
using cohencell::CalculatedLine;
using cohencell::CellDimensions;
using cohencell::Centring;
using cohencell::MillerIndex;

struct SystemCase {
    const char* name;
    CellDimensions cell;
    char centring;
};

// One cell of every crystal system with each centring it admits; lengths
// chosen so that no accidental coincidence of d falls near the merge limit.
const SystemCase kSystems[] = {
    {"triclinic P", {5.13, 6.27, 7.41, 81.3, 97.7, 104.2}, 'P'},
    {"monoclinic P", {5.62, 7.13, 8.04, 90, 103.4, 90}, 'P'},
    {"monoclinic C", {9.81, 5.23, 6.67, 90, 112.9, 90}, 'C'},
    {"monoclinic A", {5.81, 6.23, 7.67, 90, 98.1, 90}, 'A'},
    {"monoclinic I", {5.81, 6.23, 7.67, 90, 95.4, 90}, 'I'},
    {"orthorhombic P", {4.91, 5.87, 7.23, 90, 90, 90}, 'P'},
    {"orthorhombic A", {4.91, 5.87, 7.23, 90, 90, 90}, 'A'},
    {"orthorhombic B", {4.91, 5.87, 7.23, 90, 90, 90}, 'B'},
    {"orthorhombic C", {4.91, 5.87, 7.23, 90, 90, 90}, 'C'},
    {"orthorhombic I", {4.91, 5.87, 7.23, 90, 90, 90}, 'I'},
    {"orthorhombic F", {6.91, 7.87, 9.23, 90, 90, 90}, 'F'},
    {"tetragonal P", {4.7587, 4.7587, 3.1234, 90, 90, 90}, 'P'},
    {"tetragonal I", {3.2517, 3.2517, 4.9459, 90, 90, 90}, 'I'},
    {"hexagonal P", {4.91344, 4.91344, 5.40524, 90, 90, 120}, 'P'},
    {"hexagonal R obverse", {4.7587, 4.7587, 12.9929, 90, 90, 120}, 'R'},
    {"rhombohedral axes P", {5.128, 5.128, 5.128, 55.28, 55.28, 55.28}, 'P'},
    {"cubic P", {4.0123, 4.0123, 4.0123, 90, 90, 90}, 'P'},
    {"cubic I", {3.3065, 3.3065, 3.3065, 90, 90, 90}, 'I'},
    {"cubic F", {5.431179, 5.431179, 5.431179, 90, 90, 90}, 'F'},
};

class GeneratedLines : public ::testing::TestWithParam<SystemCase> {};

TEST_P(GeneratedLines, EqualABruteForceEnumeration) {
    const SystemCase& c = GetParam();
    const double wavelength = 1.540598;
    const double maxTwoTheta = 120.0;
    cohencell::LineSettings settings;
    settings.cell = c.cell;
    settings.wavelength = wavelength;
    settings.centring = *cohencell::centringFromLetter(std::string(1, c.centring));
    const std::vector<CalculatedLine> got = cohencell::generateLinesToTwoTheta(settings, maxTwoTheta);
    const double qMax = std::pow(2.0 * std::sin(maxTwoTheta / 2.0 * std::acos(-1.0) / 180.0) / wavelength, 2);
    const std::vector<BruteLine> want = bruteLines(c.cell, c.centring, qMax);
    ASSERT_EQ(want.size(), got.size()) << c.name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const CalculatedLine& g = got[i];
        EXPECT_NEAR(want[i].q, g.q, 1e-12 * want[i].q) << c.name << " line " << i + 1;
        EXPECT_EQ(int(want[i].allowed.size()), g.multiplicity) << c.name << " line " << i + 1;
        EXPECT_NE(std::find(want[i].allowed.begin(), want[i].allowed.end(), g.hkl), want[i].allowed.end())
            << c.name << " line " << i + 1 << ": label " << g.hkl.h << ' ' << g.hkl.k << ' ' << g.hkl.l
            << " is not an allowed member";
        // Bragg's law for the 2-theta and d.
        EXPECT_NEAR(2.0 * std::asin(wavelength / (2.0 * g.d)) * 180.0 / std::acos(-1.0), g.twoTheta, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySystemAndCentring, GeneratedLines, ::testing::ValuesIn(kSystems),
                         [](const ::testing::TestParamInfo<SystemCase>& test) {
                             std::string n = test.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// Table 2.2.13.1, row by row: a reflection that each condition keeps and one it removes.
struct ConditionCase { char centring; MillerIndex hkl; bool allowed; };
const ConditionCase kConditions[] = {
    {'P', {1, 0, 0}, true},   {'P', {1, 2, 3}, true},
    {'A', {1, 1, 1}, true},   {'A', {1, 1, 0}, false},  {'A', {2, 0, 1}, false},
    {'B', {1, 1, 1}, true},   {'B', {1, 0, 0}, false},  {'B', {0, 1, 1}, false},
    {'C', {1, 1, 0}, true},   {'C', {1, 0, 1}, false},  {'C', {0, 1, 2}, false},
    {'I', {1, 1, 0}, true},   {'I', {1, 0, 0}, false},  {'I', {1, 1, 1}, false},
    {'F', {1, 1, 1}, true},   {'F', {2, 0, 0}, true},   {'F', {1, 1, 0}, false},  {'F', {2, 1, 0}, false},
    {'R', {0, 1, 2}, true},   {'R', {1, 0, 4}, true},   {'R', {1, 0, 2}, false},  {'R', {0, 1, 4}, false},
    {'R', {0, 0, 3}, true},   {'R', {0, 0, 1}, false},  {'R', {-1, 0, -1}, true}, {'R', {-1, 0, 1}, false},
};

TEST(ReflectionConditions, FollowTheCentringTable) {
    for (const ConditionCase& c : kConditions) {
        const auto centring = cohencell::centringFromLetter(std::string(1, c.centring));
        ASSERT_TRUE(centring.has_value()) << c.centring;
        EXPECT_EQ(c.allowed, cohencell::isAllowedByCentring(*centring, c.hkl))
            << c.centring << ' ' << c.hkl.h << ' ' << c.hkl.k << ' ' << c.hkl.l;
    }
    EXPECT_TRUE(cohencell::centringFromLetter("i").has_value());
    EXPECT_FALSE(cohencell::centringFromLetter("H").has_value());
    EXPECT_FALSE(cohencell::centringFromLetter("PI").has_value());
}

// Labels as the published lists give them (silicon SRM 640e, quartz PDF
// 46-1045, corundum PDF 46-1212, indium PDF 5-0642), in order of d.
struct LabelCase {
    const char* material;
    CellDimensions cell;
    char centring;
    double maxTwoTheta;
    std::vector<std::array<int, 3>> published;  // the listed lines, a subset of the calculated ones
};

TEST(RepresentativeLabels, AreThoseOfThePublishedLists) {
    const LabelCase cases[] = {
        {"silicon", {5.431179, 5.431179, 5.431179, 90, 90, 90}, 'F', 137.0,
         {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}, {4, 2, 2}, {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}, {5, 3, 3}}},
        {"quartz", {4.91344, 4.91344, 5.40524, 90, 90, 120}, 'P', 68.2,
         {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 2}, {1, 1, 1}, {2, 0, 0}, {1, 1, 2}, {2, 1, 1}, {2, 1, 2}, {2, 0, 3}}},
        {"corundum", {4.7587, 4.7587, 12.9929, 90, 90, 120}, 'R', 89.1,
         {{0, 1, 2}, {1, 0, 4}, {1, 1, 0}, {1, 1, 3}, {0, 2, 4}, {1, 1, 6}, {0, 1, 8}, {2, 1, 4}, {3, 0, 0}, {1, 0, 10}, {1, 1, 9}, {0, 2, 10}}},
        {"indium", {3.2517, 3.2517, 4.9459, 90, 90, 90}, 'I', 77.1,
         {{1, 0, 1}, {0, 0, 2}, {1, 1, 0}, {1, 1, 2}, {2, 0, 0}, {1, 0, 3}, {2, 1, 1}, {0, 0, 4}}},
    };
    for (const LabelCase& c : cases) {
        cohencell::LineSettings s;
        s.cell = c.cell;
        s.wavelength = 1.540598;
        s.centring = *cohencell::centringFromLetter(std::string(1, c.centring));
        const auto lines = cohencell::generateLinesToTwoTheta(s, c.maxTwoTheta);
        std::vector<std::array<int, 3>> labels;
        for (const auto& l : lines) labels.push_back({l.hkl.h, l.hkl.k, l.hkl.l});
        for (const auto& p : c.published)
            EXPECT_NE(std::find(labels.begin(), labels.end(), p), labels.end())
                << c.material << ": no line labelled " << p[0] << ' ' << p[1] << ' ' << p[2];
    }
    // A monoclinic line keeps the sign of h that lists print: -1 1 1, not 1 -1 -1 or 1 1 -1.
    cohencell::LineSettings mono;
    mono.cell = {5.1454, 5.2075, 5.3107, 90, 99.23, 90};  // baddeleyite ZrO2
    mono.wavelength = 1.540598;
    const auto lines = cohencell::generateLinesToTwoTheta(mono, 32.0);
    const bool found = std::any_of(lines.begin(), lines.end(), [](const CalculatedLine& l) {
        return l.hkl == MillerIndex{-1, 1, 1};
    });
    EXPECT_TRUE(found);
}

TEST(NearestLines, NameTheLineAMisindexedHematiteReflectionFits) {
    // Hematite, R-3c on hexagonal axes, a = 5.0356, c = 13.7489 A (PDF 33-664).
    // The line at d = 1.6033 A printed as 0 1 8: by Bragg's law (worked by
    // hand) 1 2 2 lies at d = 1.6029 A, 0 1 8 at 1.5989 A, 1 1 6 at 1.6947 A.
    cohencell::LineSettings s;
    s.cell = {5.0356, 5.0356, 13.7489, 90, 90, 120};
    s.wavelength = 1.540598;
    s.centring = Centring::R;
    const double observed = 2.0 * std::asin(1.540598 / (2.0 * 1.6033)) * 180.0 / std::acos(-1.0);
    const auto near = cohencell::nearestLines(s, observed, 3);
    ASSERT_EQ(3u, near.size());
    EXPECT_EQ((MillerIndex{1, 2, 2}), near[0].hkl);
    EXPECT_NEAR(1.6029, near[0].d, 0.00005);
    EXPECT_LT(std::fabs(near[0].twoTheta - observed), 0.03);
    EXPECT_EQ((MillerIndex{0, 1, 8}), near[1].hkl);
    EXPECT_NEAR(1.5989, near[1].d, 0.00005);
    // Beyond the last line of a small cell: the lines below are the nearest.
    const auto top = cohencell::nearestLines(s, 179.0, 2);
    ASSERT_EQ(2u, top.size());
    EXPECT_GT(top[0].twoTheta, top[1].twoTheta);
}

TEST(NearestLines, OfARefinedProblemUseTheRefinedCell) {
    // Quartz, the first six card lines (PDF 46-1045), 1 0 1 mislabelled 0 0 2
    // with weight 0: the diagnosis asks which lines of the refined cell lie
    // nearest the suspect 26.640 degrees; 1 0 1 must come first.
    cohencell::Problem p;
    p.wavelength = 1.540598;
    p.radius = 173.0;
    p.crystalSystem = CrystalSystem::Hexagonal;
    p.trialCell = {4.91, 4.91, 5.40, 90, 90, 120};
    p.correction.code = CorrectionCode::None;
    p.lines = {{1, 0, 0, 20.860, 1, 0}, {0, 0, 2, 26.640, 0, 0}, {1, 1, 0, 36.544, 1, 0},
               {1, 0, 2, 39.465, 1, 0}, {1, 1, 1, 40.301, 1, 0}, {2, 0, 0, 42.450, 1, 0}};
    const cohencell::Result r = cohencell::refine(p);
    ASSERT_FALSE(r.failure.has_value()) << r.failure->message;
    const cohencell::LineSettings s = cohencell::lineSettingsOf(p, r);
    EXPECT_NEAR(r.cell->a.value, s.cell.a, 1e-12);
    EXPECT_NEAR(r.cell->c.value, s.cell.c, 1e-12);
    EXPECT_EQ(120.0, s.cell.gamma);
    const auto near = cohencell::nearestLines(s, 26.640, 2);
    ASSERT_EQ(2u, near.size());
    EXPECT_EQ((MillerIndex{1, 0, 1}), near[0].hkl);
    EXPECT_LT(std::fabs(near[0].twoTheta - 26.640), 0.01);
    // A failed refinement falls back on the trial cell.
    const cohencell::LineSettings trial = cohencell::lineSettingsOf(p, cohencell::Result{});
    EXPECT_EQ(4.91, trial.cell.a);
}

TEST(ConstrainedCell, TakesTiedValuesFromAAndAlpha) {
    const CellDimensions typed{4.9, 5.1, 5.4, 91, 92, 93};
    const CellDimensions hex = cohencell::constrainedCell(typed, CrystalSystem::Hexagonal);
    EXPECT_EQ(4.9, hex.b);
    EXPECT_EQ(5.4, hex.c);
    EXPECT_EQ(120.0, hex.gamma);
    EXPECT_EQ(90.0, hex.alpha);
    const CellDimensions rho = cohencell::constrainedCell(typed, CrystalSystem::Rhombohedral);
    EXPECT_EQ(4.9, rho.c);
    EXPECT_EQ(91.0, rho.gamma);
    const CellDimensions mono = cohencell::constrainedCell(typed, CrystalSystem::Monoclinic);
    EXPECT_EQ(92.0, mono.beta);
    EXPECT_EQ(90.0, mono.gamma);
    const CellDimensions tri = cohencell::constrainedCell(typed, CrystalSystem::Triclinic);
    EXPECT_EQ(93.0, tri.gamma);
}

}  // namespace
