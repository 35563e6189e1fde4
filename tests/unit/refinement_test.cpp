// Physics checks of the whole refinement, run in-process without a report:
// lines computed from a known cell (Bragg's law with the reciprocal metric
// tensor, inverted independently here) must give that cell back, and known
// zero errors and specimen displacements must be recovered.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "driver/refinement.hpp"
#include "errors.hpp"
#include "fp_check.hpp"
#include "test_support.hpp"

namespace cohencell {
namespace {

using testing_support::expectErrorContaining;

const double kPi = 4.0 * std::atan(1.0);
const double kLambda = 1.5405929;

using Hkl = std::array<int, 3>;

// 1/d^2 = h^T G^-1 h, G the direct metric tensor.
double qOf(const CellDimensions& cell, const Hkl& hkl) {
    const double ca = std::cos(cell.alpha * kPi / 180), cb = std::cos(cell.beta * kPi / 180),
                 cg = std::cos(cell.gamma * kPi / 180);
    const double g[3][3] = {{cell.a * cell.a, cell.a * cell.b * cg, cell.a * cell.c * cb},
                            {cell.a * cell.b * cg, cell.b * cell.b, cell.b * cell.c * ca},
                            {cell.a * cell.c * cb, cell.b * cell.c * ca, cell.c * cell.c}};
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                       g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            inv[i][j] = (g[r1][c1] * g[r2][c2] - g[r1][c2] * g[r2][c1]) / det;
        }
    }
    double q = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) q += hkl[i] * inv[i][j] * hkl[j];
    }
    return q;
}

double twoThetaOf(double q) { return 2.0 * std::asin(kLambda * std::sqrt(q) / 2.0) * 180.0 / kPi; }

std::vector<Hkl> indices() {
    std::vector<Hkl> list;
    for (int h = -2; h <= 3; ++h) {
        for (int k = -1; k <= 2; ++k) {
            for (int l = -1; l <= 2; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                list.push_back({h, k, l});
            }
        }
    }
    return list;
}

// `shiftDegrees` is added to every 2-theta: a function of theta (radians).
template <typename Shift>
RunState makeRun(int system, int code, const CellDimensions& truth, const CellDimensions& trial, Shift shiftDegrees,
                 int maxLines = 40) {
    RunState s;
    s.pi = kPi;
    s.correction.code = code;
    s.correction.mode = 0;
    s.header.wavelength = kLambda;
    s.header.radius = 173.0;
    s.header.crystalSystem = system;
    s.header.trialCell = trial;
    for (const Hkl& hkl : indices()) {
        const double q = qOf(truth, hkl);
        if (kLambda * std::sqrt(q) / 2.0 > 0.97 || s.lineCount == maxLines) continue;
        // Lines of equal 1/d^2 in the higher systems would add nothing new; keep the set varied.
        Reflection& r = s.reflections[++s.lineCount];
        r.h = hkl[0];
        r.k = hkl[1];
        r.l = hkl[2];
        const double tt = twoThetaOf(q);
        r.twoThetaObs = tt + shiftDegrees(tt * kPi / 360.0);
        r.weight = 1.0;
        r.twoThetaCor = r.twoThetaObs;
        r.theta = r.twoThetaCor / 2.0;
    }
    return s;
}

void refine(RunState& s) {
    clearFloatingPointFlags();
    checkDegreesOfFreedom(s);
    refineAndReport(s, nullptr);
}

struct CellCase {
    int system;
    CellDimensions truth;
    CellDimensions trial;
};

TEST(Refinement, RecoversTheCellOfEachSystem) {
    const auto noShift = [](double) { return 0.0; };
    const CellCase cases[] = {
        {kTriclinic, {7.1, 8.3, 9.2, 95.0, 103.0, 88.0}, {7.0, 8.4, 9.1, 94.0, 104.0, 89.0}},
        {kMonoclinic, {7.1, 8.3, 9.2, 90.0, 103.5, 90.0}, {7.2, 8.2, 9.3, 90.0, 102.0, 90.0}},
        {kOrthorhombic, {4.76, 10.21, 5.98, 90, 90, 90}, {4.7, 10.3, 6.0, 90, 90, 90}},
        {kHexagonal, {4.9134, 4.9134, 5.4052, 90, 90, 120}, {4.9, 4.9, 5.4, 90, 90, 120}},
        {kRhombohedral, {5.13, 5.13, 5.13, 55.3, 55.3, 55.3}, {5.1, 5.1, 5.1, 55.0, 55.0, 55.0}},
        {kTetragonal, {3.2517, 3.2517, 4.9459, 90, 90, 90}, {3.25, 3.25, 4.95, 90, 90, 90}},
        {kCubic, {5.431179, 5.431179, 5.431179, 90, 90, 90}, {5.43, 5.43, 5.43, 90, 90, 90}},
    };
    for (const auto& c : cases) {
        RunState s = makeRun(c.system, 2, c.truth, c.trial, noShift);
        refine(s);
        const CellDimensions& got = s.refined.cell;
        const double tol = 1e-9;
        EXPECT_NEAR(c.truth.a, got.a, tol) << "system " << c.system;
        EXPECT_NEAR(c.truth.b, got.b, tol) << "system " << c.system;
        EXPECT_NEAR(c.truth.c, got.c, tol) << "system " << c.system;
        EXPECT_NEAR(c.truth.alpha, got.alpha, 1e-7) << "system " << c.system;
        EXPECT_NEAR(c.truth.beta, got.beta, 1e-7) << "system " << c.system;
        EXPECT_NEAR(c.truth.gamma, got.gamma, 1e-7) << "system " << c.system;
        // Exact lines: the residuals and the cell errors vanish.
        EXPECT_LT(s.statistics.sdDelta, 1e-9) << "system " << c.system;
        EXPECT_LT(s.errors.sigma[1], 1e-9) << "system " << c.system;
    }
}

TEST(Refinement, ReferenceCellKeepsItsTrialValues) {
    const CellDimensions cell{5.431179, 5.431179, 5.431179, 90, 90, 90};
    RunState s = makeRun(kReferenceCell, 3, cell, cell, [](double) { return -0.02; });
    refine(s);
    EXPECT_NEAR(5.431179, s.refined.cell.a, 1e-12);
    EXPECT_NEAR(0.02, s.correctionValues.zero, 2e-5);
}

TEST(Refinement, RecoversZeroErrorAndDisplacement) {
    const CellDimensions cell{4.76, 10.21, 5.98, 90, 90, 90};
    const CellDimensions trial{4.75, 10.2, 6.0, 90, 90, 90};
    const double zero = 0.015;  // degrees of 2-theta to be added to the observed values
    const double ssd = 0.05;    // mm; shifts 2-theta by (360/pi)(SSD/R) cos(theta)
    const auto zeroShift = [&](double) { return -zero; };
    const auto ssdShift = [&](double theta) { return (360.0 / kPi) * (ssd / 173.0) * std::cos(theta); };
    const auto bothShift = [&](double theta) { return zeroShift(theta) + ssdShift(theta); };

    RunState z = makeRun(kOrthorhombic, 3, cell, trial, zeroShift);
    refine(z);
    EXPECT_NEAR(zero, z.correctionValues.zero, 2e-5);
    EXPECT_NEAR(zero, z.correctionValues.a, 2e-5);
    EXPECT_NEAR(cell.b, z.refined.cell.b, 2e-5);

    RunState d = makeRun(kOrthorhombic, 4, cell, trial, ssdShift);
    refine(d);
    EXPECT_NEAR(ssd, d.correctionValues.ssd, 2e-4);
    EXPECT_NEAR(-(360.0 / kPi) * ssd / 173.0, d.correctionValues.b, 1e-4);
    EXPECT_TRUE(std::signbit(d.correctionValues.zero));  // negative zero, written like zero
    EXPECT_NEAR(cell.a, d.refined.cell.a, 2e-5);

    RunState both = makeRun(kOrthorhombic, 5, cell, trial, bothShift);
    refine(both);
    EXPECT_NEAR(zero, both.correctionValues.zero, 5e-4);
    EXPECT_NEAR(ssd, both.correctionValues.ssd, 5e-3);
    EXPECT_NEAR(cell.c, both.refined.cell.c, 5e-5);
}

TEST(Refinement, CubicShiftIsTheWeightedMeanRatio) {
    // One active slot: shift 1 = sum w^2 X dQ / sum w^2 X^2, worked here directly.
    const CellDimensions truth{5.431179, 5.431179, 5.431179, 90, 90, 90};
    const CellDimensions trial{5.43, 5.43, 5.43, 90, 90, 90};
    RunState s = makeRun(kCubic, 2, truth, trial, [](double) { return 0.0; }, 6);
    s.reflections[2].weight = 2.0;
    s.reflections[3].weight = 0.0;
    refine(s);
    double numerator = 0.0, denominator = 0.0;
    for (int i = 1; i <= s.lineCount; ++i) {
        const double w = s.reflections[i].weight;
        const double x = s.coefficients[i][1];
        numerator += w * w * x * (s.qObs[i] - s.qTrial[i]);
        denominator += w * w * x * x;
    }
    EXPECT_NEAR(numerator / denominator, s.solution.shifts[1], 1e-17);
    EXPECT_EQ(s.solution.shifts[1], s.solution.shifts[2]);
    EXPECT_EQ(s.solution.shifts[1], s.solution.shifts[3]);
    EXPECT_EQ(s.lineCount - 1, s.degreesOfFreedom);  // a weight-0 line still counts
}

TEST(Refinement, UnrefinableDataIsRefusedWithAReason) {
    const CellDimensions cell{3.2517, 3.2517, 4.9459, 90, 90, 90};
    RunState flat = makeRun(kTetragonal, 2, cell, cell, [](double) { return 0.0; });
    int kept = 0;
    for (int i = 1; i <= flat.lineCount; ++i) {
        if (flat.reflections[i].l == 0) flat.reflections[++kept] = flat.reflections[i];
    }
    flat.lineCount = kept;
    expectErrorContaining<RefinementError>(
        [&] { refine(flat); }, "c cannot be refined: every line with a non-zero weight has l = 0",
        "a tetragonal fit with l = 0 throughout");

    RunState weightless = makeRun(kCubic, 2, cell, cell, [](double) { return 0.0; }, 5);
    for (int i = 1; i <= weightless.lineCount; ++i) weightless.reflections[i].weight = 0.0;
    expectErrorContaining<RefinementError>([&] { refine(weightless); }, "every line has weight 0",
                                           "lines of weight 0 only");

    RunState few = makeRun(kTriclinic, 5, cell, cell, [](double) { return 0.0; }, 8);
    expectErrorContaining<RefinementError>([&] { refine(few); },
                                           "8 reflection line(s) cannot refine 8 parameter(s)", "8 triclinic lines, code 5");
}

}  // namespace
}  // namespace cohencell
