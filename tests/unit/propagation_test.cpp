// The standard errors of the refined cell against a finite-difference
// propagation of the parameter covariance. The covariance of the refined
// slots is v C (the variance factor times the cofactors); each derived
// quantity f (a, b, c, the angles, the volume) is differentiated numerically
// through the same rebuild of the cell from the slots, with the tied slots
// following their active slot, and sigma_f^2 = J Cov J'.
//
// Where the two differ, the difference is the method's own and is stated in
// the table with its reason:
//   - hexagonal axes: a and b are propagated with the derivative of
//     a = 1/sqrt(a*^2) (-a^3/2), while on hexagonal axes a = 2/(sqrt(3) a*)
//     gives -3a^3/8: the reported error is 4/3 of the strict one;
//   - rhombohedral axes: slot 1 stands for a*^2 = b*^2 = c*^2 and slot 4 for
//     all three cosine terms, but each length and angle is propagated with the
//     partial derivative of one slot alone, as in a triclinic cell.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "rules/tables.hpp"
#include "results/cell.hpp"

namespace cohencell {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kLambda = 1.540598;

// 1/d^2 from the reciprocal metric of a direct cell (independent of the engine).
double qOf(const CellDimensions& c, int h, int k, int l) {
    const double ca = std::cos(c.alpha * kPi / 180), cb = std::cos(c.beta * kPi / 180),
                 cg = std::cos(c.gamma * kPi / 180);
    const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    const double s11 = c.b * c.b * c.c * c.c * (1 - ca * ca), s22 = c.a * c.a * c.c * c.c * (1 - cb * cb),
                 s33 = c.a * c.a * c.b * c.b * (1 - cg * cg);
    const double s12 = c.a * c.b * c.c * c.c * (ca * cb - cg), s23 = c.a * c.a * c.b * c.c * (cb * cg - ca),
                 s13 = c.a * c.b * c.b * c.c * (cg * ca - cb);
    const double vol2 = c.a * c.a * c.b * c.b * c.c * c.c * v2;
    return (s11 * h * h + s22 * k * k + s33 * l * l + 2 * s12 * h * k + 2 * s23 * k * l + 2 * s13 * h * l) / vol2;
}

// Lines of a cell with a scatter of a few thousandths of a degree, so that
// the fit has a non-zero variance.
Problem noisyProblem(CrystalSystem system, const CellDimensions& cell) {
    Problem p;
    p.source = "FD.TRV";
    p.wavelength = kLambda;
    p.radius = 173.0;
    p.crystalSystem = system;
    p.trialCell = cell;
    p.correction.code = CorrectionCode::None;
    std::mt19937 random(12345);
    std::normal_distribution<double> scatter(0.0, 0.004);
    for (int h = -3; h <= 3; ++h) {
        for (int k = -3; k <= 3; ++k) {
            for (int l = 0; l <= 3; ++l) {
                if ((h == 0 && k == 0 && l == 0) || p.lines.size() >= 60) continue;
                const double s = kLambda * std::sqrt(qOf(cell, h, k, l)) / 2.0;
                if (s > 0.95) continue;
                ObservedLine line;
                line.h = h;
                line.k = k;
                line.l = l;
                line.twoThetaObs = 2.0 * std::asin(s) * 180.0 / kPi + scatter(random);
                line.weight = 1.0;
                p.lines.push_back(line);
            }
        }
    }
    return p;
}

// a, b, c, alpha, beta, gamma, volume of the cell rebuilt from the refined
// slots moved by `delta` (active slots only; tied slots follow).
std::array<double, 7> derived(const Problem& p, const Result& r, const ParameterVector& delta, bool tiesFollow) {
    const SystemRules& rules = *systemRules(p.crystalSystem);
    ParameterVector shifts = delta;
    for (int s = 1; s <= 6; ++s) {
        if (tiesFollow && rules.tiedTo[s] != 0) shifts[s] = shifts[rules.tiedTo[s]];
    }
    RefinedCell cell =
        rebuildRefinedCell(engineSlots(r.refinedParameters), shifts, r.workingSize, p.crystalSystem, p.trialCell.gamma * kPi / 180, kPi);
    finishRefinedAngles(cell, p.crystalSystem, kPi);
    return {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, cell.volume};
}

// sigma of each derived quantity by central differences; with `tiesFollow`
// false, a move of an active slot leaves the slots tied to it where they are
// (the partial derivative of that slot alone).
std::array<double, 7> strictErrors(const Problem& p, const Result& r, bool tiesFollow = true) {
    std::vector<int> active;
    for (int s = 1; s <= kSlots; ++s) {
        if (r.activeSlot[static_cast<std::size_t>(s - 1)]) active.push_back(s);
    }
    std::vector<std::array<double, 7>> jacobian;
    for (int s : active) {
        const double step = 1e-6 * std::fabs(r.refinedParameters[static_cast<std::size_t>(s - 1)]) + 1e-12;
        ParameterVector plus{}, minus{};  // slot s at index s, as the engine counts
        plus[s] = step;
        minus[s] = -step;
        const auto up = derived(p, r, plus, tiesFollow), down = derived(p, r, minus, tiesFollow);
        std::array<double, 7> column{};
        for (int q = 0; q < 7; ++q) column[q] = (up[q] - down[q]) / (2 * step);
        jacobian.push_back(column);
    }
    std::array<double, 7> sigma{};
    for (int q = 0; q < 7; ++q) {
        double variance = 0.0;
        for (std::size_t j = 0; j < active.size(); ++j) {
            for (std::size_t k = 0; k < active.size(); ++k) {
                variance += jacobian[j][q] * jacobian[k][q] * r.varianceFactor * r.cofactors[static_cast<std::size_t>(active[j] - 1)][static_cast<std::size_t>(active[k] - 1)];
            }
        }
        sigma[q] = std::sqrt(variance);
    }
    return sigma;
}

struct PropagationCase {
    const char* name;
    int system;
    CellDimensions cell;
    // reported / strict for a, b, c, alpha, beta, gamma, volume; 0: not refined
    // (both ~0); -1: not compared here (the volume test below)
    std::array<double, 7> ratio;
    bool partialDerivatives = false;  // compare with the one-slot partial derivatives
};

TEST(ErrorPropagation, AgreesWithFiniteDifferencesWhereTheMethodIsExact) {
    const double h = 4.0 / 3.0;
    const PropagationCase cases[] = {
        {"triclinic", 1, {7.1, 8.3, 9.2, 95.0, 103.0, 88.0}, {1, 1, 1, 1, 1, 1, -1}},
        {"monoclinic", 2, {7.1, 8.3, 9.2, 90.0, 103.5, 90.0}, {1, 1, 1, 0, 1, 0, -1}},
        {"orthorhombic", 3, {4.76, 10.21, 5.98, 90, 90, 90}, {1, 1, 1, 0, 0, 0, -1}},
        {"hexagonal", 4, {4.9134, 4.9134, 5.4052, 90, 90, 120}, {h, h, 1, 0, 0, 0, -1}},
        {"rhombohedral", 5, {5.13, 5.13, 5.13, 55.3, 55.3, 55.3}, {1, -1, -1, 1, -1, -1, -1}, true},
        {"tetragonal", 6, {3.2517, 3.2517, 4.9459, 90, 90, 90}, {1, 1, 1, 0, 0, 0, -1}},
        {"cubic", 7, {5.431179, 5.431179, 5.431179, 90, 90, 90}, {1, 1, 1, 0, 0, 0, 1}},
    };
    for (const PropagationCase& c : cases) {
        const Problem p = noisyProblem(CrystalSystem{c.system}, c.cell);
        const Result r = refine(p);
        ASSERT_FALSE(r.failure) << c.name << ": " << r.failure->message;
        const std::array<double, 7> strict = strictErrors(p, r, !c.partialDerivatives);
        const std::array<double, 7> reported = {r.cell->a.esd,    r.cell->b.esd,    r.cell->c.esd,
                                                r.cell->alpha.esd, r.cell->beta.esd, r.cell->gamma.esd,
                                                r.cell->volume.esd};
        const char* names[] = {"a", "b", "c", "alpha", "beta", "gamma", "volume"};
        for (int q = 0; q < 7; ++q) {
            if (c.ratio[q] < 0) continue;  // see the volume test below
            if (c.ratio[q] == 0) {
                EXPECT_LT(reported[q], 1e-9) << c.name << " " << names[q];
                EXPECT_LT(strict[q], 1e-9) << c.name << " " << names[q];
                continue;
            }
            EXPECT_NEAR(c.ratio[q], reported[q] / strict[q], 1e-4)
                << c.name << " " << names[q] << ": reported " << reported[q] << ", strict " << strict[q];
        }
    }
}

// The rhombohedral errors are those of the one-slot partial derivatives, and
// so well below the strict ones: with slot 1 moving a*, b* and c* together and
// slot 4 the three cosine terms, a and alpha are about 3 and 2.3 times as
// uncertain as reported for this cell.
TEST(ErrorPropagation, RhombohedralErrorsUnderstateTheStrictOnes) {
    const Problem p = noisyProblem(CrystalSystem::Rhombohedral, {5.13, 5.13, 5.13, 55.3, 55.3, 55.3});
    const Result r = refine(p);
    ASSERT_FALSE(r.failure);
    const std::array<double, 7> strict = strictErrors(p, r);
    EXPECT_NEAR(0.329, r.cell->a.esd / strict[0], 0.002);
    EXPECT_NEAR(0.436, r.cell->alpha.esd / strict[3], 0.002);
    // b and c take a's error, beta and gamma alpha's.
    EXPECT_EQ(r.cell->a.esd, r.cell->b.esd);
    EXPECT_EQ(r.cell->a.esd, r.cell->c.esd);
    EXPECT_EQ(r.cell->alpha.esd, r.cell->beta.esd);
    EXPECT_EQ(r.cell->alpha.esd, r.cell->gamma.esd);
}

// The volume error sums the propagated quadratic forms of the lengths and
// angles with the products of different slots counted once each way
// (f = 2 and no transposed term), so every covariance between two lengths
// enters twice. Where the derivative of each length involves one slot only
// (right angles), sigma_V^2 = 2 sigma_strict^2 - sigma_diagonal^2, the last
// the volume error of the three variances alone; a cubic cell, whose lengths
// are one quantity, has the strict error.
TEST(ErrorPropagation, VolumeErrorCountsTheLengthCovariancesTwice) {
    {
        const Problem p = noisyProblem(CrystalSystem::Orthorhombic, {4.76, 10.21, 5.98, 90, 90, 90});
        const Result r = refine(p);
        ASSERT_FALSE(r.failure);
        const std::array<double, 7> s = strictErrors(p, r);
        const double v = r.cell->volume.value;
        const double diagonal2 = v * v *
                                 (std::pow(s[0] / r.cell->a.value, 2) + std::pow(s[1] / r.cell->b.value, 2) +
                                  std::pow(s[2] / r.cell->c.value, 2));
        EXPECT_NEAR(std::sqrt(2 * s[6] * s[6] - diagonal2), r.cell->volume.esd, 1e-4 * r.cell->volume.esd);
    }
    {
        const Problem p = noisyProblem(CrystalSystem::Cubic, {5.431179, 5.431179, 5.431179, 90, 90, 90});
        const Result r = refine(p);
        ASSERT_FALSE(r.failure);
        EXPECT_NEAR(strictErrors(p, r)[6], r.cell->volume.esd, 1e-4 * r.cell->volume.esd);
    }
}

}  // namespace
}  // namespace cohencell
