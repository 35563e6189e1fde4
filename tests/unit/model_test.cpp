// Coefficient rows of the observation model, active slots and tied shifts.
#include <gtest/gtest.h>

#include <cmath>

#include "refine/model.hpp"

namespace cohencell {
namespace {

// Pins down how one reflection becomes a row of the least-squares system and how a refined shift
// spreads over the cell. A table of cases drives coefficientRow, whose positions 1 to 6 hold index
// products and whose positions from 7 on hold instrumental terms. The remaining tests check that
// the slots counted as active agree with the parameter counts, that the starting vector comes from
// the reciprocal cell, and that expandShifts copies shifts into tied slots. Rows, parameters and
// shifts share one numbering from 1, so element 0 is a placeholder throughout.
struct RowCase {
    CrystalSystem system;
    int h, k, l;
    std::array<double, 7> positions;  // 1..6 (element 0 unused)
};

// Symmetry folds index products into the first position of a group. Hexagonal uses h^2 + hk + k^2,
// so (1 -1 0) gives 1 - 1 + 1 = 1. Rhombohedral puts h^2 + k^2 + l^2 in 1 and kl + hl + hk in 4.
// Triclinic keeps kl, hl and hk apart in 4, 5 and 6, so (1 2 3) gives 6, 3, 2.
TEST(CoefficientRow, CellPositionsForEachSystem) {
    const RowCase cases[] = {
        {CrystalSystem::Cubic, 1, 1, 1, {0, 3, 0, 0, 0, 0, 0}},
        {CrystalSystem::Cubic, -3, 1, -1, {0, 11, 0, 0, 0, 0, 0}},
        {CrystalSystem::Hexagonal, 1, 1, 0, {0, 3, 0, 0, 0, 0, 0}},
        {CrystalSystem::Hexagonal, 1, -1, 0, {0, 1, 0, 0, 0, 0, 0}},
        {CrystalSystem::Hexagonal, 0, 0, 2, {0, 0, 0, 4, 0, 0, 0}},
        {CrystalSystem::Rhombohedral, 1, 1, 1, {0, 3, 0, 0, 3, 0, 0}},
        {CrystalSystem::Rhombohedral, 1, -1, 0, {0, 2, 0, 0, -1, 0, 0}},
        {CrystalSystem::Tetragonal, 2, 1, 3, {0, 5, 0, 9, 0, 0, 0}},
        {CrystalSystem::Orthorhombic, 2, 1, 3, {0, 4, 1, 9, 0, 0, 0}},
        {CrystalSystem::Monoclinic, 1, 0, -1, {0, 1, 0, 1, 0, -1, 0}},
        {CrystalSystem::Triclinic, 1, 2, 3, {0, 1, 4, 9, 6, 3, 2}},
        {CrystalSystem::Reference, 1, 2, 3, {0, 14, 0, 0, 11, 0, 0}},
    };
    for (const auto& c : cases) {
        const CoefficientRow row = coefficientRow(c.system, CorrectionCode::None, c.h, c.k, c.l, 0.3);
        // The products are small integers, which a double holds exactly, so exact equality is
        // justified.
        for (int j = 1; j <= 6; ++j) {
            EXPECT_EQ(c.positions[j], row[j]) << "system " << codeOf(c.system) << " (" << c.h << c.k << c.l << ") position " << j;
        }
        for (int j = 7; j <= 10; ++j) EXPECT_EQ(0.0, row[j]);
    }
}

TEST(CoefficientRow, CubicRowIgnoresPermutationAndSign) {
    const CoefficientRow reference = coefficientRow(CrystalSystem::Cubic, CorrectionCode::None, 3, 2, 1, 0.5);
    for (const auto& hkl : {std::array{1, 2, 3}, std::array{-2, 3, -1}, std::array{3, -1, 2}}) {
        EXPECT_EQ(reference, coefficientRow(CrystalSystem::Cubic, CorrectionCode::None, hkl[0], hkl[1], hkl[2], 0.5));
    }
}

TEST(CoefficientRow, InstrumentalPositionsByCorrectionCode) {
    // Theta is pi/4 in radians, where sine and cosine are both sqrt(0.5).
    const double theta = 4.0 * std::atan(1.0) / 4.0;  // 2-theta = 90 degrees
    EXPECT_EQ(1.0, coefficientRow(CrystalSystem::Cubic, CorrectionCode::ZeroError, 1, 0, 0, theta)[7]);
    EXPECT_NEAR(std::sqrt(0.5), coefficientRow(CrystalSystem::Cubic, CorrectionCode::Displacement, 1, 0, 0, theta)[7], 1e-15);
    // A displacement term alone takes position 7; with a zero error present it moves on to 8.
    const CoefficientRow both = coefficientRow(CrystalSystem::Cubic, CorrectionCode::ZeroAndDisplacement, 1, 0, 0, theta);
    EXPECT_EQ(1.0, both[7]);
    EXPECT_NEAR(std::sqrt(0.5), both[8], 1e-15);
    for (const CorrectionCode code : {CorrectionCode::KnownConstants, CorrectionCode::None}) {
        const CoefficientRow none = coefficientRow(CrystalSystem::Cubic, code, 1, 0, 0, theta);
        EXPECT_EQ(0.0, none[7] + none[8] + none[9]);
    }
}

TEST(ActiveSlots, CountsMatchTheParametersRefined) {
    for (const CrystalSystem system : kCrystalSystems) {
        for (const CorrectionCode code : kCorrectionCodes) {
            int active = 0;
            for (int slot = 1; slot <= 9; ++slot) active += isActiveSlot(slot, system, code) ? 1 : 0;
            EXPECT_EQ(cellParameterCount(system) + instrumentalTermCount(code), active)
                << "system " << codeOf(system) << " code " << codeOf(code);
        }
    }
    // Slot 2 is tied to slot 1 here, so it is not refined on its own.
    EXPECT_FALSE(isActiveSlot(2, CrystalSystem::Tetragonal, CorrectionCode::None));
    EXPECT_TRUE(isActiveSlot(3, CrystalSystem::Hexagonal, CorrectionCode::None));
    EXPECT_TRUE(isActiveSlot(5, CrystalSystem::Monoclinic, CorrectionCode::None));
    EXPECT_FALSE(isActiveSlot(9, CrystalSystem::Triclinic, CorrectionCode::ZeroAndDisplacement));
}

TEST(TrialParameters, CubicCellOfFiveAngstrom) {
    // The cosines are about what cos(90 degrees) gives in double precision, not exactly 0; the
    // products, 2 * 0.2 * 0.2 * 6.1e-17 = 4.9e-18, stay within the tolerance.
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
    auto expanded = [](CrystalSystem system) {
        // Slots 2, 5 and 6 start at 0, so a nonzero value there afterwards was copied from another
        // slot; 7 and 8 must come through unchanged.
        ParameterVector s{0, 1, 0, 3, 4, 0, 0, 7, 8, 0};
        expandShifts(s, system);
        return s;
    };
    EXPECT_EQ((ParameterVector{0, 1, 1, 1, 4, 0, 0, 7, 8, 0}), expanded(CrystalSystem::Cubic));
    EXPECT_EQ((ParameterVector{0, 1, 1, 3, 4, 0, 0, 7, 8, 0}), expanded(CrystalSystem::Tetragonal));
    EXPECT_EQ((ParameterVector{0, 1, 1, 3, 4, 0, 0, 7, 8, 0}), expanded(CrystalSystem::Hexagonal));
    // Slots 2 and 3 follow slot 1, overwriting the 3, while 5 and 6 follow slot 4.
    EXPECT_EQ((ParameterVector{0, 1, 1, 1, 4, 4, 4, 7, 8, 0}), expanded(CrystalSystem::Rhombohedral));
    EXPECT_EQ((ParameterVector{0, 1, 0, 3, 4, 0, 0, 7, 8, 0}), expanded(CrystalSystem::Orthorhombic));
    std::int32_t n = 1;
    // The argument is changed in place, and 3 wraps round to 1, not 0, to match the numbering from
    // 1.
    cyclicSuccessor(n);
    EXPECT_EQ(2, n);
    n = 3;
    cyclicSuccessor(n);
    EXPECT_EQ(1, n);
}

}  // namespace
}  // namespace cohencell
