// The tables of crystal systems and correction codes against the rows they
// produce: a tied slot takes no part in the fit and has a zero coefficient in
// every row of a system that refines its cell, and it is tied to a slot that
// does take part; each correction code puts its terms in the slots it fits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "cohencell/console.hpp"
#include "cohencell/lines.hpp"
#include "rules/tables.hpp"
#include "refine/model.hpp"

namespace cohencell {
namespace {

TEST(Tables, TiesAgreeWithActiveSlotsAndCoefficientRows) {
    for (std::int32_t system = 1; system <= 8; ++system) {
        const SystemRules* rules = systemRules(system);
        ASSERT_NE(nullptr, rules) << system;
        int active = 0;
        for (int slot = 1; slot <= 6; ++slot) active += isActiveSlot(slot, system, 2) ? 1 : 0;
        EXPECT_EQ(rules->info.cellParameters, active) << "system " << system;
        for (int slot = 1; slot <= 6; ++slot) {
            const int tie = rules->tiedTo[slot];
            if (tie == 0) continue;
            EXPECT_FALSE(isActiveSlot(slot, system, 2)) << "system " << system << " slot " << slot;
            if (rules->cellRefined) {
                EXPECT_TRUE(isActiveSlot(tie, system, 2)) << "system " << system;
            }
        }
        for (int h = -3; h <= 3; ++h) {
            for (int k = -3; k <= 3; ++k) {
                for (int l = -3; l <= 3; ++l) {
                    const CoefficientRow row = coefficientRow(system, 2, h, k, l, 0.3);
                    for (int slot = 1; slot <= 6; ++slot) {
                        if (!rules->cellRefined || isActiveSlot(slot, system, 2)) continue;
                        EXPECT_EQ(0.0, row[slot]) << "system " << system << " slot " << slot << " hkl " << h << k
                                                  << l;
                    }
                }
            }
        }
    }
}

// The cell dimensions a system refines are as many as the parameters its fit
// refines, and the cell the line generator builds from a typed cell obeys
// every tie and fixed angle of the table.
TEST(Tables, DimensionsAgreeWithTheFitAndTheLineGeneratorsCell) {
    const CellDimensions typed{4.1, 5.2, 6.3, 81.0, 97.0, 104.0};
    const int refinedOf[] = {0, 6, 4, 3, 2, 2, 2, 1, 0};
    for (std::int32_t system = 1; system <= 8; ++system) {
        const CrystalSystemInfo* info = crystalSystemInfo(system);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(refinedOf[system], static_cast<int>(refinedCellParameters(system).size())) << system;
        EXPECT_EQ(info->cellParameters, static_cast<int>(refinedCellParameters(system).size())) << system;
        const CellDimensions cell = constrainedCell(typed, system);
        for (const CellParameter p : kCellParameters) {
            const CellParameterRule& r = info->rule(p);
            const double value = cellParameterValue(cell, p);
            switch (r.rule) {
                case ParameterRule::Tied: EXPECT_EQ(cellParameterValue(typed, r.tiedTo), value); break;
                case ParameterRule::Fixed: EXPECT_EQ(r.fixedDegrees, value); break;
                default: EXPECT_EQ(cellParameterValue(typed, p), value); break;
            }
        }
    }
    EXPECT_EQ(nullptr, crystalSystemInfo(9));
}

TEST(Tables, SystemRowsAreTheQuadraticFormOfTheirMetric) {
    // 1/d^2 of the tied parameters: hexagonal a* = b*, gamma* = 60 deg;
    // rhombohedral a* = b* = c*, alpha* = beta* = gamma*. With slot values
    // p1 = a*^2 and p4 = 2 a*^2 cos(alpha*), the row gives p1 (h^2 + k^2 + l^2)
    // + p4 (kl + lh + hk), which the general form must equal.
    const double a2 = 0.04, c2 = 0.03, cosAlpha = 0.2;
    for (int h = -2; h <= 2; ++h) {
        for (int k = -2; k <= 2; ++k) {
            for (int l = -2; l <= 2; ++l) {
                const CoefficientRow hex = coefficientRow(kHexagonal, 2, h, k, l, 0.3);
                const double general = a2 * (h * h + k * k) + c2 * l * l + 2 * a2 * 0.5 * h * k;
                EXPECT_NEAR(general, hex[1] * a2 + hex[3] * c2, 1e-15);
                const CoefficientRow rho = coefficientRow(kRhombohedral, 2, h, k, l, 0.3);
                const double generalRho = a2 * (h * h + k * k + l * l) + 2 * a2 * cosAlpha * (k * l + l * h + h * k);
                EXPECT_NEAR(generalRho, rho[1] * a2 + rho[4] * 2 * a2 * cosAlpha, 1e-15);
            }
        }
    }
}

TEST(Tables, CorrectionCodesPutTheirTermsInTheSlotsTheyFit) {
    const double theta = 0.4;
    for (std::int32_t code = 1; code <= 5; ++code) {
        const CorrectionRules* rules = correctionRules(code);
        ASSERT_NE(nullptr, rules);
        EXPECT_EQ(refinementMode(code), rules->info.mode) << code;
        const CoefficientRow row = coefficientRow(kCubic, code, 1, 1, 1, theta);
        int terms = 0;
        for (int slot = 7; slot <= 9; ++slot) {
            const bool active = isActiveSlot(slot, kCubic, code);
            terms += active ? 1 : 0;
            EXPECT_EQ(active, row[slot] != 0.0) << "code " << code << " slot " << slot;
        }
        EXPECT_EQ(rules->info.refinedTerms, terms) << code;
        if (rules->zeroErrorSlot != 0) {
            EXPECT_EQ(std::sin(2 * theta), row[rules->zeroErrorSlot]);
        }
        if (rules->displacementSlot != 0) {
            EXPECT_EQ(std::cos(theta) * std::sin(2 * theta), row[rules->displacementSlot]);
        }
    }
}

TEST(Tables, PiIsTheDoubleNearestToPi) {
    // The engine uses std::numbers::pi; the report's digits were first made
    // with 4 atan(1), the same double.
    volatile double one = 1.0;
    EXPECT_EQ(std::numbers::pi, 4.0 * std::atan(one));
}

}  // namespace
}  // namespace cohencell
