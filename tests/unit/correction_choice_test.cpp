// The choice of the correction code on simulated line lists whose truth is
// known: code 2 on clean data in at least 90 % of noise draws, never code 2
// when the error is ten times the noise, and the chosen cell within 3 of its
// esds of the published cell in nearly every draw; and the branches of the
// rule that simulated noise rarely reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <tuple>
#include <vector>
#include <string>

#include "../support/simulated_lines.hpp"
#include "cohencell/correction_choice.hpp"

namespace cohencell {
namespace {

using namespace simulation;

constexpr int kDraws = 150;
constexpr double kNoise = 0.002;  // degrees of 2-theta, a good laboratory diffractometer

struct Scenario {
    const char* name;
    Errors errors;
    bool instrumental;  // an error is present: code 2 must never be kept
};

// The displacement whose shift of 2-theta at low angle, (360/pi) ssd / R,
// is ten times the noise.
const double kTenfoldSsd = 10.0 * kNoise * kRadius * std::numbers::pi / 360.0;

TEST(CorrectionChoice, CalibratedOnPublishedCells) {
    const Scenario scenarios[] = {
        {"no error", {0.0, 0.0, kNoise}, false},
        {"zero error 10x noise", {10.0 * kNoise, 0.0, kNoise}, true},
        {"displacement 10x noise", {0.0, kTenfoldSsd, kNoise}, true},
        {"zero -0.02 and displacement 0.1 mm", {-0.02, 0.1, kNoise}, true},
    };
    for (const Material& m : materials()) {
        const std::vector<CalculatedLine> lines = linesOf(m, 20.0, 120.0, 27);
        for (const Scenario& s : scenarios) {
            std::mt19937_64 random(20270102);
            int keptTwo = 0, within = 0;
            for (int d = 0; d < kDraws; ++d) {
                const CorrectionSelection choice = selectCorrection(simulatedProblem(m, lines, s.errors, random));
                ASSERT_TRUE(choice.chosen().refined) << m.name << ", " << s.name << ": " << choice.reason;
                keptTwo += choice.code == CorrectionCode::None;
                within += deviationInEsd(choice.chosen().result, m) <= 3.0;
            }
            const std::string what = m.name + ", " + s.name;
            if (s.instrumental) {
                EXPECT_EQ(0, keptTwo) << what;
            } else {
                EXPECT_GE(keptTwo, 0.9 * kDraws) << what;
            }
            EXPECT_GE(within, 0.9 * kDraws) << what;
        }
    }
}

// With an error present, refining the wrong single term puts the cell far
// off while refining both does not; the rule never keeps a single term whose
// cell is that far from code 5's.
TEST(CorrectionChoice, NeverKeepsTheWrongSingleTerm) {
    const Material m = materials()[1];  // LaB6, to 142 degrees
    const std::vector<CalculatedLine> lines = linesOf(m, 20.0, 142.0, 30);
    std::mt19937_64 random(7);
    const Problem p = simulatedProblem(m, lines, {-0.02, 0.1, kNoise}, random);
    const CorrectionSelection choice = selectCorrection(p);
    EXPECT_EQ(5, codeOf(choice.code)) << choice.reason;
    EXPECT_GT(deviationInEsd(choice.candidate(CorrectionCode::ZeroError).result, m), 10.0) << "the zero error alone should miss the cell";
    EXPECT_LT(deviationInEsd(choice.candidate(CorrectionCode::ZeroAndDisplacement).result, m), 3.0);
    EXPECT_GT(choice.candidate(CorrectionCode::ZeroError).esdGrowthWithBoth, kSingleTermEsdInflation);
}

TEST(CorrectionChoice, ExactLinesKeepCodeTwo) {
    const Material m = materials()[0];
    std::mt19937_64 random(1);
    const CorrectionSelection choice = selectCorrection(simulatedProblem(m, linesOf(m, 20, 120, 9), {}, random));
    EXPECT_EQ(2, codeOf(choice.code));
    EXPECT_NE(std::string::npos, choice.reason.find("exactly to rounding")) << choice.reason;
}

// Three cubic lines leave code 5 (three parameters) no degree of freedom:
// the single terms are tested against code 2 alone, and the reason says
// that code 5 could not be tested.
TEST(CorrectionChoice, TooFewLinesForBothTerms) {
    const Material m = materials()[1];
    std::mt19937_64 random(3);
    const Problem p = simulatedProblem(m, linesOf(m, 20, 120, 3), {0.05, 0.0, 0.0005}, random);
    const CorrectionSelection choice = selectCorrection(p);
    EXPECT_FALSE(choice.candidate(CorrectionCode::ZeroAndDisplacement).tests.front().defined);
    EXPECT_TRUE(choice.code == CorrectionCode::ZeroError || choice.code == CorrectionCode::Displacement) << choice.reason;
    EXPECT_NE(std::string::npos, choice.reason.find("code 5")) << choice.reason;
}

// A problem no code can refine (a tetragonal c without a line that has l)
// ends with code 2 and the failure code 2 gives.
TEST(CorrectionChoice, UnrefinableProblemGivesCodeTwoAndItsFailure) {
    Problem p;
    p.source = "flat.TRV";
    p.title = std::string(kTitleLength, ' ');
    p.wavelength = kCuKAlpha1;
    p.radius = kRadius;
    p.crystalSystem = CrystalSystem::Tetragonal;
    p.trialCell = {4.0, 4.0, 3.0, 90, 90, 90};
    p.correction = CorrectionChoice{CorrectionCode::None, {}};
    for (const auto& [h, k, tt] : std::vector<std::tuple<int, int, double>>{{1, 0, 22.2}, {1, 1, 31.6}, {2, 0, 45.3}, {2, 1, 51.0}})
        p.lines.push_back({h, k, 0, tt, 1.0, 0});
    const CorrectionSelection choice = selectCorrection(p);
    EXPECT_EQ(2, codeOf(choice.code));
    ASSERT_FALSE(choice.chosen().refined);
    p.correction.code = CorrectionCode::None;
    EXPECT_EQ(refine(p).failure->message, choice.chosen().result.failure->message);
    EXPECT_NE(std::string::npos, choice.reason.find("cannot be refined")) << choice.reason;
}

// The indium card's eight lines misfit beyond their rounding, and code 5
// takes the misfit up with a zero error of 4.8 degrees and a displacement of
// 6.8 mm, which no diffractometer has: code 2 is kept, and the reason says
// why.
TEST(CorrectionChoice, ImplausibleTermsKeepCodeTwo) {
    Problem p;
    p.source = "INDIUM.TRV";
    p.title = std::string(kTitleLength, ' ');
    p.wavelength = 1.540598;
    p.radius = 173.0;
    p.crystalSystem = CrystalSystem::Tetragonal;
    p.trialCell = {3.25, 3.25, 4.95, 90, 90, 90};
    p.correction = CorrectionChoice{CorrectionCode::None, {}};
    const std::tuple<int, int, int, double> card[] = {{1, 0, 1, 32.965}, {0, 0, 2, 36.328}, {1, 1, 0, 39.170},
                                                      {1, 1, 2, 54.477}, {2, 0, 0, 56.592}, {1, 0, 3, 63.204},
                                                      {2, 1, 1, 67.034}, {0, 0, 4, 77.044}};
    for (const auto& [h, k, l, tt] : card) p.lines.push_back({h, k, l, tt, 1.0, 0});
    const CorrectionSelection choice = selectCorrection(p);
    EXPECT_EQ(2, codeOf(choice.code));
    EXPECT_GT(std::fabs(choice.candidate(CorrectionCode::ZeroAndDisplacement).result.correction.zeroError.value), kPlausibleInstrumentShift);
    EXPECT_NE(std::string::npos, choice.reason.find("beyond any diffractometer's")) << choice.reason;
}

TEST(CorrectionChoice, PValuesAsMessagesPrintThem) {
    const std::pair<double, const char*> cases[] = {
        {0.33333, "0.33"}, {0.041, "0.041"}, {0.0052, "0.005"}, {4.1e-9, "4.1e-09"}, {0.0, "0"}, {1.0, "1"}};
    for (const auto& [p, text] : cases) EXPECT_EQ(text, formatPValue(p)) << p;
}

}  // namespace
}  // namespace cohencell
