// Direct and reciprocal cells.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "results/cell.hpp"

namespace cohencell {
namespace {

// Checks cell conversions against a round trip on random cells and against known cubic, hexagonal
// and refined-angle values, with tolerances close to double rounding. The conversions that take pi
// as an argument are given this one constant, so exact comparisons do not depend on two slightly
// different values of pi.
const double kPi = 4.0 * std::atan(1.0);

TEST(TransformCell, TwiceGivesTheCellBack) {
    std::mt19937 random(5);
    // Any three angles from 70 to 115 degrees close a real cell: their sum stays below 360 (at
    // most 345) and two together exceed the third (at least 140).
    std::uniform_real_distribution<double> length(2.0, 20.0), angle(70.0, 115.0);
    for (int trial = 0; trial < 50; ++trial) {
        const double a = length(random), b = length(random), c = length(random);
        const double al = angle(random) * kPi / 180, be = angle(random) * kPi / 180, ga = angle(random) * kPi / 180;
        const TransformedCell star = transformCell(a, b, c, al, be, ga);
        // The result holds cosines while the arguments are angles in radians, hence the arc
        // cosines.
        const TransformedCell back = transformCell(star.q1, star.q2, star.q3, std::acos(star.cosPhi1),
                                                   std::acos(star.cosPhi2), std::acos(star.cosPhi3));
        EXPECT_NEAR(a, back.q1, 1e-12 * a);
        EXPECT_NEAR(b, back.q2, 1e-12 * b);
        EXPECT_NEAR(c, back.q3, 1e-12 * c);
        EXPECT_NEAR(std::cos(al), back.cosPhi1, 1e-12);
        EXPECT_NEAR(std::cos(ga), back.cosPhi3, 1e-12);
        // The reciprocal of the reciprocal cell's volume is the direct volume, so the two fields
        // match crosswise.
        EXPECT_NEAR(star.volume, back.inverseVolume, 1e-10 * star.volume);
    }
}

TEST(TransformCell, CubicAndHexagonalTrialCells) {
    const CellRadians cubic = trialCellRadians(CellDimensions{5.0, 5.0, 5.0, 90.0, 90.0, 90.0}, kPi);
    const ReciprocalCell r = trialReciprocalCell(cubic);
    EXPECT_NEAR(0.2, r.aStar, 1e-16);
    // A tolerance of zero demands that 90 degrees becomes exactly kPi / 2.
    EXPECT_NEAR(kPi / 2, cubic.alpha, 0.0);
    // cos(pi/2) in doubles is 6.1e-17, not zero: the reciprocal cosines stay tiny and non-zero.
    EXPECT_NE(0.0, r.cosAlphaStar);
    EXPECT_LT(std::fabs(r.cosAlphaStar), 1e-15);

    const ReciprocalCell h = trialReciprocalCell(trialCellRadians(CellDimensions{4.9, 4.9, 5.4, 90.0, 90.0, 120.0}, kPi));
    EXPECT_NEAR(0.5, h.cosGammaStar, 1e-15);
    EXPECT_NEAR(2.0 / (4.9 * std::sqrt(3.0)), h.aStar, 1e-15);
}

TEST(RefinedCell, ArcCosineOfOneIsTakenAsPi) {
    RefinedCell cell;
    cell.cosAlpha = 1.0;
    cell.cosBeta = 0.5;
    cell.cosGamma = 0.0;
    finishRefinedAngles(cell, CrystalSystem::Triclinic, kPi);
    EXPECT_DOUBLE_EQ(180.0, cell.alpha);
    EXPECT_DOUBLE_EQ(60.0, cell.beta);
    EXPECT_DOUBLE_EQ(90.0, cell.gamma);
    RefinedCell hexagonal;
    // Cosines of 0.1 would give about 84.3 degrees; the exact 90 expected below shows that the
    // hexagonal system fixes alpha and beta whatever these hold.
    hexagonal.cosAlpha = 0.1;
    hexagonal.cosBeta = 0.1;
    hexagonal.cosGamma = -0.5;
    finishRefinedAngles(hexagonal, CrystalSystem::Hexagonal, kPi);
    EXPECT_EQ(90.0, hexagonal.alpha);
    EXPECT_EQ(90.0, hexagonal.beta);
    EXPECT_DOUBLE_EQ(120.0, hexagonal.gamma);
}

}  // namespace
}  // namespace cohencell
