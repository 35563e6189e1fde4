// Coefficient rows of the observation model, active slots and tied shifts.
#include <gtest/gtest.h>

#include <cmath>

#include "refine/model.hpp"

namespace cohencell {
namespace {

// One reflection and the products of its indices expected in the row. Only the cell positions are
// listed; the test checks separately that the later ones are zero.
struct RowCase {
    int system;
    int h, k, l;
    std::array<double, 7> positions;  // 1..6 (element 0 unused)
};

TEST(CoefficientRow, CellPositionsForEachSystem) {
    // The systems differ in which products share a position. Position 1 holds h^2 + k^2 + l^2 for
    // cubic, so (-3 1 -1) gives 9 + 1 + 1 = 11, but h^2 + hk + k^2 for hexagonal, so (1 -1 0)
    // gives 1 - 1 + 1 = 1. The rhombohedral position 4 is hk + kl + lh, -1 for (1 -1 0). Triclinic
    // keeps all six apart: (1 2 3) gives the squares 1, 4, 9, then kl = 6, lh = 3, hk = 2.
    const RowCase cases[] = {
        {kCubic, 1, 1, 1, {0, 3, 0, 0, 0, 0, 0}},
        {kCubic, -3, 1, -1, {0, 11, 0, 0, 0, 0, 0}},
        {kHexagonal, 1, 1, 0, {0, 3, 0, 0, 0, 0, 0}},
        {kHexagonal, 1, -1, 0, {0, 1, 0, 0, 0, 0, 0}},
        {kHexagonal, 0, 0, 2, {0, 0, 0, 4, 0, 0, 0}},
        {kRhombohedral, 1, 1, 1, {0, 3, 0, 0, 3, 0, 0}},
        {kRhombohedral, 1, -1, 0, {0, 2, 0, 0, -1, 0, 0}},
        {kTetragonal, 2, 1, 3, {0, 5, 0, 9, 0, 0, 0}},
        {kOrthorhombic, 2, 1, 3, {0, 4, 1, 9, 0, 0, 0}},
        {kMonoclinic, 1, 0, -1, {0, 1, 0, 1, 0, -1, 0}},
        {kTriclinic, 1, 2, 3, {0, 1, 4, 9, 6, 3, 2}},
        {kReferenceCell, 1, 2, 3, {0, 14, 0, 0, 11, 0, 0}},
    };
    for (const auto& c : cases) {
        const CoefficientRow row = coefficientRow(c.system, 2, c.h, c.k, c.l, 0.3);
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(c.positions[j], row[j]) << "system " << c.system << " (" << c.h << c.k << c.l << ") position " << j;
        }
        // Correction code 2 refines no instrumental term, so nothing may appear after the cell
        // positions.
        for (int j = 7; j <= 10; ++j) EXPECT_EQ(0.0, row[j]);
    }
}

TEST(CoefficientRow, CubicRowIgnoresPermutationAndSign) {
    const CoefficientRow reference = coefficientRow(kCubic, 2, 3, 2, 1, 0.5);
    // Each triple has the same sum of squares, 9 + 4 + 1 = 14, and the same theta, so the whole
    // rows must compare equal.
    for (const auto& hkl : {std::array{1, 2, 3}, std::array{-2, 3, -1}, std::array{3, -1, 2}}) {
        EXPECT_EQ(reference, coefficientRow(kCubic, 2, hkl[0], hkl[1], hkl[2], 0.5));
    }
}

TEST(CoefficientRow, InstrumentalPositionsByCorrectionCode) {
    const double theta = 4.0 * std::atan(1.0) / 4.0;  // 2-theta = 90 degrees
    EXPECT_EQ(1.0, coefficientRow(kCubic, 3, 1, 0, 0, theta)[7]);
    EXPECT_NEAR(std::sqrt(0.5), coefficientRow(kCubic, 4, 1, 0, 0, theta)[7], 1e-15);
    const CoefficientRow both = coefficientRow(kCubic, 5, 1, 0, 0, theta);
    EXPECT_EQ(1.0, both[7]);
    EXPECT_NEAR(std::sqrt(0.5), both[8], 1e-15);
    for (int code : {1, 2}) {
        const CoefficientRow none = coefficientRow(kCubic, code, 1, 0, 0, theta);
        EXPECT_EQ(0.0, none[7] + none[8] + none[9]);
    }
}

TEST(ActiveSlots, CountsMatchTheParametersRefined) {
    for (int system = 1; system <= 8; ++system) {
        for (int code = 1; code <= 5; ++code) {
            int active = 0;
            for (int slot = 1; slot <= 9; ++slot) active += isActiveSlot(slot, system, code) ? 1 : 0;
            // Tied slots are not active: a system's active slots are its independent cell
            // parameters, plus the terms its code adds.
            EXPECT_EQ(cellParameterCount(system) + instrumentalTermCount(code), active)
                << "system " << system << " code " << code;
        }
    }
    // The totals alone would not show which slots are active, so a few are pinned: tetragonal slot
    // 2 is tied to slot 1, and slot 9 stays inactive even with the most parameters.
    EXPECT_FALSE(isActiveSlot(2, kTetragonal, 2));
    EXPECT_TRUE(isActiveSlot(3, kHexagonal, 2));
    EXPECT_TRUE(isActiveSlot(5, kMonoclinic, 2));
    EXPECT_FALSE(isActiveSlot(9, kTriclinic, 5));
}

TEST(TrialParameters, CubicCellOfFiveAngstrom) {
    // The last three values stand for cosines of 90 degrees that rounding leaves just off zero; 2
    // * 0.2 * 0.2 * 6.1e-17 is about 4.9e-18, within the tolerance.
    ReciprocalCell r{0.2, 0.2, 0.2, 6.1e-17, 6.1e-17, 6.1e-17};
    const ParameterVector p = trialParameters(r);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(0.04, p[i], 1e-17);
    for (int i = 4; i <= 6; ++i) EXPECT_NEAR(0.0, p[i], 1e-17);
    // slot 4 from (b*, c*, alpha*), slot 5 from (c*, a*, beta*), slot 6 from (a*, b*, gamma*)
    const ParameterVector q = trialParameters(ReciprocalCell{1.0, 2.0, 3.0, 0.1, 0.2, 0.3});
    EXPECT_DOUBLE_EQ(2.0 * 2.0 * 3.0 * 0.1, q[4]);
    EXPECT_DOUBLE_EQ(2.0 * 3.0 * 1.0 * 0.2, q[5]);
    EXPECT_DOUBLE_EQ(2.0 * 1.0 * 2.0 * 0.3, q[6]);
}

TEST(Shifts, TiedSlotsTakeTheirShifts) {
    auto expanded = [](int system) {
        // Each non-zero entry equals its own slot number, so a copied shift shows which slot it
        // came from. Slots 7 and 8 must come through unchanged in every system.
        ParameterVector s{0, 1, 0, 3, 4, 0, 0, 7, 8, 0};
        expandShifts(s, system);
        return s;
    };
    EXPECT_EQ((ParameterVector{0, 1, 1, 1, 4, 0, 0, 7, 8, 0}), expanded(kCubic));
    EXPECT_EQ((ParameterVector{0, 1, 1, 3, 4, 0, 0, 7, 8, 0}), expanded(kTetragonal));
    EXPECT_EQ((ParameterVector{0, 1, 1, 3, 4, 0, 0, 7, 8, 0}), expanded(kHexagonal));
    EXPECT_EQ((ParameterVector{0, 1, 1, 1, 4, 4, 4, 7, 8, 0}), expanded(kRhombohedral));
    EXPECT_EQ((ParameterVector{0, 1, 0, 3, 4, 0, 0, 7, 8, 0}), expanded(kOrthorhombic));
    // The successor runs 1, 2, 3 and back to 1, replacing its argument in place.
    std::int32_t n = 1;
    cyclicSuccessor(n);
    EXPECT_EQ(2, n);
    n = 3;
    cyclicSuccessor(n);
    EXPECT_EQ(1, n);
}

}  // namespace
}  // namespace cohencell
