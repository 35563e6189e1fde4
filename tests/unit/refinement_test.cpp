// Physics checks of the whole refinement, run in-process without a report:
// lines computed from a known cell (Bragg's law with the reciprocal metric
// tensor, inverted independently here) must give that cell back, and known
// zero errors and specimen displacements must be recovered.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "engine/singularity.hpp"
#include "records.hpp"

namespace cohencell {
namespace {

const double kPi = 4.0 * std::atan(1.0);
// In the same length unit as the cell edges: sin(theta) = lambda sqrt(q) / 2 must come out
// dimensionless, with q in inverse length squared.
const double kLambda = 1.5405929;

using Hkl = std::array<int, 3>;

// 1/d^2 = h^T G^-1 h, G the direct metric tensor.
double qOf(const CellDimensions& cell, const Hkl& hkl) {
    const double ca = std::cos(cell.alpha * kPi / 180), cb = std::cos(cell.beta * kPi / 180),
                 cg = std::cos(cell.gamma * kPi / 180);
    // Angles enter through their cosines: gamma lies between a and b, beta between a and c, alpha
    // between b and c. The tensor is symmetric, so its inverse is too.
    const double g[3][3] = {{cell.a * cell.a, cell.a * cell.b * cg, cell.a * cell.c * cb},
                            {cell.a * cell.b * cg, cell.b * cell.b, cell.b * cell.c * ca},
                            {cell.a * cell.c * cb, cell.b * cell.c * ca, cell.c * cell.c}};
    // Equals the square of the cell volume, so it is non-zero for any real cell and the division
    // below is defined.
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                       g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices give each cofactor its sign without a separate factor. For i = 0, j =
            // 1 the rows are 2, 0 and the columns 1, 2, which yields g21 g02 - g22 g01, already
            // the negated minor. Rows follow j and columns follow i because the inverse is the
            // transposed cofactor matrix over the determinant.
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

// Bragg's law with d = 1/sqrt(q), in degrees. For the 100 line of a cubic cell of 5.431179,
// sin(theta) = 1.5405929 / 10.862358 = 0.14183 and 2-theta is about 16.31. The argument of asin
// must not exceed 1, or the result is NaN; makeProblem drops such lines before it calls this.
double twoThetaOf(double q) { return 2.0 * std::asin(kLambda * std::sqrt(q) / 2.0) * 180.0 / kPi; }

// The ranges give 6 x 4 x 4 - 1 = 95 triples, with h varying slowest. They take in both signs of
// h, k and l, so the mixed products that carry the cell angles occur with either sign. A line
// limit keeps the front of this list, which starts at h = -2.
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
Problem makeProblem(CrystalSystem system, CorrectionCode code, const CellDimensions& truth, const CellDimensions& trial,
                    Shift shiftDegrees, int maxLines = 40) {
    Problem p;
    p.source = "TEST.TRV";
    p.correction.code = code;
    p.wavelength = kLambda;
    p.radius = 173.0;
    p.crystalSystem = system;
    p.trialCell = trial;
    for (const Hkl& hkl : indices()) {
        const double q = qOf(truth, hkl);
        if (kLambda * std::sqrt(q) / 2.0 > 0.97 || static_cast<int>(p.lines.size()) == maxLines) continue;
        ObservedLine r;
        r.h = hkl[0];
        r.k = hkl[1];
        r.l = hkl[2];
        const double tt = twoThetaOf(q);
        r.twoThetaObs = tt + shiftDegrees(tt * kPi / 360.0);
        r.weight = 1.0;
        p.lines.push_back(r);
    }
    return p;
}

// Refines and requires a complete result.
Result refined(const Problem& p) {
    Result r = refine(p);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. The message is read only when the expectation fails, that is, when a failure is
    // present.
    EXPECT_FALSE(r.failure) << r.failure->message;
    EXPECT_EQ(Stage::Complete, r.reached);
    return r;
}

// Refines and requires an Unrefinable failure whose message holds `part`.
void expectUnrefinable(const Problem& p, const std::string& part, const std::string& context) {
    const Result r = refine(p);
    // A fatal assertion leaves this helper but not the test that called it. It keeps the lines
    // below from reading a failure that is not there.
    ASSERT_TRUE(r.failure) << context;
    EXPECT_EQ(FailureKind::Unrefinable, r.failure->kind) << context;
    EXPECT_NE(r.failure->message.find(part), std::string::npos) << r.failure->message;
}

struct CellCase {
    CrystalSystem system;
    CellDimensions truth;
    CellDimensions trial;
};

TEST(Refinement, RecoversTheCellOfEachSystem) {
    const auto noShift = [](double) { return 0.0; };
    const CellCase cases[] = {
        {CrystalSystem::Triclinic, {7.1, 8.3, 9.2, 95.0, 103.0, 88.0}, {7.0, 8.4, 9.1, 94.0, 104.0, 89.0}},
        {CrystalSystem::Monoclinic, {7.1, 8.3, 9.2, 90.0, 103.5, 90.0}, {7.2, 8.2, 9.3, 90.0, 102.0, 90.0}},
        {CrystalSystem::Orthorhombic, {4.76, 10.21, 5.98, 90, 90, 90}, {4.7, 10.3, 6.0, 90, 90, 90}},
        {CrystalSystem::Hexagonal, {4.9134, 4.9134, 5.4052, 90, 90, 120}, {4.9, 4.9, 5.4, 90, 90, 120}},
        {CrystalSystem::Rhombohedral, {5.13, 5.13, 5.13, 55.3, 55.3, 55.3}, {5.1, 5.1, 5.1, 55.0, 55.0, 55.0}},
        {CrystalSystem::Tetragonal, {3.2517, 3.2517, 4.9459, 90, 90, 90}, {3.25, 3.25, 4.95, 90, 90, 90}},
        {CrystalSystem::Cubic, {5.431179, 5.431179, 5.431179, 90, 90, 90}, {5.43, 5.43, 5.43, 90, 90, 90}},
    };
    for (const auto& c : cases) {
        const Result s = refined(makeProblem(c.system, CorrectionCode::None, c.truth, c.trial, noShift));
        ASSERT_TRUE(s.cell);
        const CellDimensions got{s.cell->a.value,     s.cell->b.value,    s.cell->c.value,
                                 s.cell->alpha.value, s.cell->beta.value, s.cell->gamma.value};
        const double tol = 1e-9;
        EXPECT_NEAR(c.truth.a, got.a, tol) << "system " << codeOf(c.system);
        EXPECT_NEAR(c.truth.b, got.b, tol) << "system " << codeOf(c.system);
        EXPECT_NEAR(c.truth.c, got.c, tol) << "system " << codeOf(c.system);
        EXPECT_NEAR(c.truth.alpha, got.alpha, 1e-7) << "system " << codeOf(c.system);
        EXPECT_NEAR(c.truth.beta, got.beta, 1e-7) << "system " << codeOf(c.system);
        EXPECT_NEAR(c.truth.gamma, got.gamma, 1e-7) << "system " << codeOf(c.system);
        // Exact lines: the residuals and the cell errors vanish.
        EXPECT_LT(s.sums.sdDelta, 1e-9) << "system " << codeOf(c.system);
        EXPECT_LT(s.cell->a.esd, 1e-9) << "system " << codeOf(c.system);
    }
}

TEST(Refinement, ReferenceCellKeepsItsTrialValues) {
    const CellDimensions cell{5.431179, 5.431179, 5.431179, 90, 90, 90};
    const Result s = refined(makeProblem(CrystalSystem::Reference, CorrectionCode::ZeroError, cell, cell, [](double) { return -0.02; }));
    EXPECT_FALSE(s.cell) << "the reference cell is not refined";
    EXPECT_NEAR(0.02, s.correction.zeroError.value, 2e-5);
}

TEST(Refinement, RecoversZeroErrorAndDisplacement) {
    const CellDimensions cell{4.76, 10.21, 5.98, 90, 90, 90};
    const CellDimensions trial{4.75, 10.2, 6.0, 90, 90, 90};
    const double zero = 0.015;  // degrees of 2-theta to be added to the observed values
    const double ssd = 0.05;    // mm; shifts 2-theta by (360/pi)(SSD/R) cos(theta)
    const auto zeroShift = [&](double) { return -zero; };
    const auto ssdShift = [&](double theta) { return (360.0 / kPi) * (ssd / 173.0) * std::cos(theta); };
    const auto bothShift = [&](double theta) { return zeroShift(theta) + ssdShift(theta); };

    const Result z = refined(makeProblem(CrystalSystem::Orthorhombic, CorrectionCode::ZeroError, cell, trial, zeroShift));
    EXPECT_NEAR(zero, z.correction.zeroError.value, 2e-5);
    EXPECT_NEAR(zero, z.correction.a.value, 2e-5);
    EXPECT_NEAR(cell.b, z.cell->b.value, 2e-5);

    const Result d = refined(makeProblem(CrystalSystem::Orthorhombic, CorrectionCode::Displacement, cell, trial, ssdShift));
    EXPECT_NEAR(ssd, d.correction.ssd.value, 2e-4);
    EXPECT_NEAR(-(360.0 / kPi) * ssd / 173.0, d.correction.b.value, 1e-4);
    EXPECT_TRUE(std::signbit(d.correction.zeroError.value));  // negative zero, written like zero
    EXPECT_NEAR(cell.a, d.cell->a.value, 2e-5);

    const Result both = refined(makeProblem(CrystalSystem::Orthorhombic, CorrectionCode::ZeroAndDisplacement, cell, trial, bothShift));
    EXPECT_NEAR(zero, both.correction.zeroError.value, 5e-4);
    EXPECT_NEAR(ssd, both.correction.ssd.value, 5e-3);
    EXPECT_NEAR(cell.c, both.cell->c.value, 5e-5);
}

TEST(Refinement, CubicShiftIsTheWeightedMeanRatio) {
    // One active slot: shift 1 = sum w^2 X dQ / sum w^2 X^2, worked here directly.
    const CellDimensions truth{5.431179, 5.431179, 5.431179, 90, 90, 90};
    const CellDimensions trial{5.43, 5.43, 5.43, 90, 90, 90};
    Problem p = makeProblem(CrystalSystem::Cubic, CorrectionCode::None, truth, trial, [](double) { return 0.0; }, 6);
    p.lines[1].weight = 2.0;
    p.lines[2].weight = 0.0;
    const Result s = refined(p);
    double numerator = 0.0, denominator = 0.0;
    for (const LineResult& line : s.lines) {
        const double w = line.weight;
        const double x = line.coefficients[0];  // slot 1, a*^2
        numerator += w * w * x * (line.qObs - line.qTrial);
        denominator += w * w * x * x;
    }
    EXPECT_NEAR(numerator / denominator, s.shifts[0], 1e-17);
    EXPECT_EQ(s.shifts[0], s.shifts[1]);
    EXPECT_EQ(s.shifts[0], s.shifts[2]);
    EXPECT_EQ(static_cast<int>(s.lines.size()) - 1, s.degreesOfFreedom);  // a weight-0 line still counts
}

// The public tables count from index 0: slot s of the fit is element s - 1.
// Hexagonal axes with code 5 refine slot 1 (a*^2, rows h^2 + hk + k^2), slot 3
// (c*^2, rows l^2), slot 7 (the zero error, rows sin 2theta) and slot 8 (the
// displacement, rows sin 2theta cos theta); slot 2 takes slot 1's shift. Each
// element is checked against what its slot is, worked out here.
TEST(Refinement, PublicSlotTablesCountFromZero) {
    const CellDimensions truth{4.9134, 4.9134, 5.4052, 90, 90, 120};
    const CellDimensions trial{4.9, 4.9, 5.4, 90, 90, 120};
    const auto shift = [](double theta) { return 0.03 - 0.05 * std::cos(theta); };
    const Result r = refined(makeProblem(CrystalSystem::Hexagonal, CorrectionCode::ZeroAndDisplacement, truth, trial, shift));
    ASSERT_TRUE(r.cell);
    const std::array<bool, kSlots> active{true, false, true, false, false, false, true, true, false};
    EXPECT_EQ(active, r.activeSlot);
    const double a = r.cell->a.value, c = r.cell->c.value;
    EXPECT_NEAR(4.0 / (3.0 * a * a), r.refinedParameters[0], 1e-12 * r.refinedParameters[0]);
    EXPECT_NEAR(1.0 / (c * c), r.refinedParameters[2], 1e-12 * r.refinedParameters[2]);
    EXPECT_EQ(r.shifts[0], r.shifts[1]);
    // The report's zero error is -(360/pi) (lambda^2 / 4) times slot 7.
    EXPECT_NEAR(-(360.0 / kPi) * r.shifts[6] * (kLambda * kLambda / 4.0), r.correction.zeroError.value, 1e-12);
    double a11 = 0.0, a17 = 0.0, a88 = 0.0, v1 = 0.0, v8 = 0.0, misfits = 0.0;
    for (const LineResult& line : r.lines) {
        const double theta = line.twoThetaObs * kPi / 360.0;
        const std::array<double, kSlots> row{static_cast<double>(line.h * line.h + line.h * line.k + line.k * line.k),
                                             0.0,
                                             static_cast<double>(line.l * line.l),
                                             0.0,
                                             0.0,
                                             0.0,
                                             std::sin(2.0 * theta),
                                             std::sin(2.0 * theta) * std::cos(theta),
                                             0.0};
        for (std::size_t s = 0; s < kSlots; ++s) EXPECT_NEAR(row[s], line.coefficients[s], 1e-15) << "slot " << s + 1;
        const double w2 = line.weight * line.weight;
        a11 += w2 * row[0] * row[0];
        a17 += w2 * row[0] * row[6];
        a88 += w2 * row[7] * row[7];
        v1 += w2 * row[0] * (line.qObs - line.qTrial);
        v8 += w2 * row[7] * (line.qObs - line.qTrial);
    }
    // The fields that carry the report's scale of 10^5 say so in their names.
    EXPECT_NEAR(v1 * 1e5, r.normalVectorTimes1e5[0], 1e-9 * std::fabs(v1 * 1e5));
    EXPECT_NEAR(v8 * 1e5, r.normalVectorTimes1e5[7], 1e-9 * std::fabs(v8 * 1e5));
    // Without the instrumental terms the same lines leave misfits of some
    // 10^-5 / A^2, which VcX10 shows truncated.
    const Result u = refined(makeProblem(CrystalSystem::Hexagonal, CorrectionCode::None, truth, trial, shift));
    int shown = 0;
    for (const LineResult& line : u.lines) {
        EXPECT_EQ(static_cast<std::int32_t>(std::trunc((line.qCalc - line.qCor) * 1e5)), line.vcTimes1e5);
        misfits += (line.qCalc - line.qCor) * 1e5;
        shown += line.vcTimes1e5 != 0 ? 1 : 0;
    }
    EXPECT_GT(shown, 0);
    EXPECT_NEAR(misfits, u.sums.sumVcTimes1e5, 1e-9);
    // The normal matrix is the sum of w^2 x_j x_k, mirrored, with 1 on an
    // inactive diagonal.
    EXPECT_NEAR(a11, r.normalMatrix[0][0], 1e-12 * a11);
    EXPECT_NEAR(a17, r.normalMatrix[0][6], 1e-12 * std::fabs(a17));
    EXPECT_EQ(r.normalMatrix[0][6], r.normalMatrix[6][0]);
    EXPECT_NEAR(a88, r.normalMatrix[7][7], 1e-12 * a88);
    EXPECT_EQ(1.0, r.normalMatrix[1][1]);
    EXPECT_EQ(1.0, r.normalMatrix[8][8]);
}

TEST(Refinement, UnrefinableDataIsRefusedWithAReason) {
    const CellDimensions cell{3.2517, 3.2517, 4.9459, 90, 90, 90};
    Problem flat = makeProblem(CrystalSystem::Tetragonal, CorrectionCode::None, cell, cell, [](double) { return 0.0; });
    std::erase_if(flat.lines, [](const ObservedLine& r) { return r.l != 0; });
    expectUnrefinable(flat, "c cannot be refined: every line with a non-zero weight has l = 0",
                      "a tetragonal fit with l = 0 throughout");

    Problem weightless = makeProblem(CrystalSystem::Cubic, CorrectionCode::None, cell, cell, [](double) { return 0.0; }, 5);
    for (ObservedLine& r : weightless.lines) r.weight = 0.0;
    expectUnrefinable(weightless, "every line has weight 0", "lines of weight 0 only");

    const Problem few = makeProblem(CrystalSystem::Triclinic, CorrectionCode::ZeroAndDisplacement, cell, cell, [](double) { return 0.0; }, 8);
    expectUnrefinable(few, "8 reflection line(s) cannot refine 8 parameter(s)", "8 triclinic lines, code 5");
}

// Lines that leave one refined quantity undetermined: the message names it
// and the indices that every line shares.
TEST(Refinement, SingularFitsNameTheUndeterminedQuantity) {
    struct Case {
        const char* name;
        CrystalSystem system;
        CellDimensions cell;
        bool (*keep)(const ObservedLine&);
        const char* message;
        const char* quantity;
    };
    const Case cases[] = {
        {"monoclinic, no line with both h and l", CrystalSystem::Monoclinic, {7.1, 8.3, 9.2, 90.0, 103.5, 90.0},
         [](const ObservedLine& r) { return r.l * r.h == 0; }, "beta cannot be refined: every line with a non-zero "
                                                                 "weight has l h = 0", "beta"},
        {"triclinic, no line with both k and l", CrystalSystem::Triclinic, {7.1, 8.3, 9.2, 95.0, 103.0, 88.0},
         [](const ObservedLine& r) { return r.k * r.l == 0; }, "alpha cannot be refined: every line with a non-zero "
                                                                 "weight has k l = 0", "alpha"},
        {"triclinic, no line with both h and k", CrystalSystem::Triclinic, {7.1, 8.3, 9.2, 95.0, 103.0, 88.0},
         [](const ObservedLine& r) { return r.h * r.k == 0; }, "gamma cannot be refined: every line with a non-zero "
                                                                 "weight has h k = 0", "gamma"},
        {"rhombohedral, only h00 lines", CrystalSystem::Rhombohedral, {5.13, 5.13, 5.13, 55.3, 55.3, 55.3},
         [](const ObservedLine& r) { return r.k == 0 && r.l == 0; },
         "alpha cannot be refined: every line with a non-zero weight has kl + lh + hk = 0", "alpha"},
        {"orthorhombic, no line with k", CrystalSystem::Orthorhombic, {4.76, 10.21, 5.98, 90, 90, 90},
         [](const ObservedLine& r) { return r.k == 0; }, "b cannot be refined: every line with a non-zero weight has "
                                                          "k = 0", "b"},
    };
    for (const Case& c : cases) {
        Problem p = makeProblem(c.system, CorrectionCode::None, c.cell, c.cell, [](double) { return 0.0; }, 100);
        std::erase_if(p.lines, [&](const ObservedLine& r) { return !c.keep(r); });
        const Result r = refine(p);
        ASSERT_TRUE(r.failure) << c.name;
        EXPECT_EQ(FailureKind::Unrefinable, r.failure->kind) << c.name;
        EXPECT_EQ("TEST.TRV: the normal equations are singular: " + std::string(c.message), r.failure->message)
            << c.name;
        EXPECT_EQ(c.quantity, r.failure->quantity) << c.name;
    }
}

// An instrumental column of exact zeros cannot come from real angles (sin 2theta
// and cos theta sin 2theta vanish only at 2-theta = 0, which is refused), so the
// message is checked on the normal matrix itself.
TEST(Refinement, SingularInstrumentalTermsAreNamed) {
    LineTable<Reflection> lines{};
    lines[1].weight = 1.0;
    Matrix9 a{};
    a[1][1] = 3.0;
    EXPECT_EQ("the zero error", describeSingularity(CrystalSystem::Cubic, CorrectionCode::ZeroError, 7, a, lines, 1).quantity);
    EXPECT_EQ("the specimen displacement", describeSingularity(CrystalSystem::Cubic, CorrectionCode::Displacement, 7, a, lines, 1).quantity);
    a[7][7] = 1.0;
    const SingularityReason both = describeSingularity(CrystalSystem::Cubic, CorrectionCode::ZeroAndDisplacement, 8, a, lines, 1);
    EXPECT_EQ("the specimen displacement", both.quantity);
    EXPECT_EQ("the specimen displacement cannot be refined: every line with a non-zero weight has a zero "
              "instrumental coefficient",
              both.text);
}

// A floating-point error in the table ends the run at that row: the rows
// before it are complete, the failing row has its table fields but not its
// Q values, and the rows after it are as the table found them. A known zero
// error of 7e153 degrees makes every Delta 2-theta about -7e153; the sum of
// their squares (about 4.9e307 each) overflows at the fourth row.
TEST(Refinement, AnOverflowInTheTableStopsAtItsRow) {
    const CellDimensions cell{5.431179, 5.431179, 5.431179, 90, 90, 90};
    Problem p = makeProblem(CrystalSystem::Cubic, CorrectionCode::KnownConstants, cell, cell, [](double) { return 0.0; });
    p.correction.constants.zeroError = 7e153;
    const Result r = refine(p);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(FailureKind::FloatingPoint, r.failure->kind);
    EXPECT_EQ(FloatingPointKind::Overflow, r.failure->floatingPoint);
    EXPECT_EQ(4, r.failure->reflection);
    EXPECT_EQ(0u, r.failure->step.find("the table row of line 4")) << r.failure->step;
    EXPECT_EQ(Stage::Constants, r.reached);
    EXPECT_EQ(3, r.rowsDone);
    ASSERT_GT(r.lines.size(), 6u);
    for (std::size_t i = 0; i < r.lines.size(); ++i) {
        const LineResult& row = r.lines[i];
        const std::string at = "row " + std::to_string(i + 1);
        EXPECT_EQ(p.lines[i].twoThetaObs + 7e153, row.twoThetaCor) << at;
        if (i < 4) {
            EXPECT_NE(0.0, row.twoThetaCalc) << at;
            EXPECT_NE(0.0, row.dCalc) << at;
        } else {
            EXPECT_EQ(0.0, row.twoThetaCalc) << at;
            EXPECT_EQ(0.0, row.deltaTwoTheta) << at;
            EXPECT_EQ(0, row.vcTimes1e5) << at;
            EXPECT_EQ(0.0, row.dCalc) << at;
            EXPECT_EQ(0.0, row.dDiff) << at;
        }
        if (i < 3) {
            EXPECT_NE(0.0, row.qCalc) << at;
            EXPECT_NE(0.0, row.residual) << at;
        } else {
            EXPECT_EQ(0.0, row.qCalc) << at;
            EXPECT_EQ(0.0, row.qCor) << at;
            EXPECT_EQ(0.0, row.residual) << at;
        }
    }
}

}  // namespace
}  // namespace cohencell
