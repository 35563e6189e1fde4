// The tables of crystal systems and correction codes against the rows they
// produce: a tied slot takes no part in the fit and has a zero coefficient in
// every row of a system that refines its cell, and it is tied to a slot that
// does take part; each correction code puts its terms in the slots it fits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "cohencell/console.hpp"
#include "cohencell/lines.hpp"
#include "rules/tables.hpp"
#include "refine/model.hpp"

namespace cohencell {
namespace {

TEST(Tables, TiesAgreeWithActiveSlotsAndCoefficientRows) {
    for (const CrystalSystem system : kCrystalSystems) {
        const SystemRules* rules = systemRules(system);
        ASSERT_NE(nullptr, rules) << codeOf(system);
        int active = 0;
        for (int slot = 1; slot <= 6; ++slot) active += isActiveSlot(slot, system, CorrectionCode::None) ? 1 : 0;
        EXPECT_EQ(rules->info.cellParameters, active) << "system " << codeOf(system);
        for (int slot = 1; slot <= 6; ++slot) {
            const int tie = rules->tiedTo[slot];
            if (tie == 0) continue;
            EXPECT_FALSE(isActiveSlot(slot, system, CorrectionCode::None)) << "system " << codeOf(system) << " slot " << slot;
            if (rules->cellRefined) {
                EXPECT_TRUE(isActiveSlot(tie, system, CorrectionCode::None)) << "system " << codeOf(system);
            }
        }
        for (int h = -3; h <= 3; ++h) {
            for (int k = -3; k <= 3; ++k) {
                for (int l = -3; l <= 3; ++l) {
                    const CoefficientRow row = coefficientRow(system, CorrectionCode::None, h, k, l, 0.3);
                    for (int slot = 1; slot <= 6; ++slot) {
                        if (!rules->cellRefined || isActiveSlot(slot, system, CorrectionCode::None)) continue;
                        EXPECT_EQ(0.0, row[slot]) << "system " << codeOf(system) << " slot " << slot << " hkl " << h << k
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
    for (const CrystalSystem system : kCrystalSystems) {
        const CrystalSystemInfo* info = crystalSystemInfo(system);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(refinedOf[codeOf(system)], static_cast<int>(refinedCellParameters(system).size())) << codeOf(system);
        EXPECT_EQ(info->cellParameters, static_cast<int>(refinedCellParameters(system).size())) << codeOf(system);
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
    EXPECT_EQ(nullptr, crystalSystemInfo(CrystalSystem{9}));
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
                const CoefficientRow hex = coefficientRow(CrystalSystem::Hexagonal, CorrectionCode::None, h, k, l, 0.3);
                const double general = a2 * (h * h + k * k) + c2 * l * l + 2 * a2 * 0.5 * h * k;
                EXPECT_NEAR(general, hex[1] * a2 + hex[3] * c2, 1e-15);
                const CoefficientRow rho = coefficientRow(CrystalSystem::Rhombohedral, CorrectionCode::None, h, k, l, 0.3);
                const double generalRho = a2 * (h * h + k * k + l * l) + 2 * a2 * cosAlpha * (k * l + l * h + h * k);
                EXPECT_NEAR(generalRho, rho[1] * a2 + rho[4] * 2 * a2 * cosAlpha, 1e-15);
            }
        }
    }
}

TEST(Tables, CorrectionCodesPutTheirTermsInTheSlotsTheyFit) {
    const double theta = 0.4;
    for (const CorrectionCode code : kCorrectionCodes) {
        const CorrectionRules* rules = correctionRules(code);
        ASSERT_NE(nullptr, rules);
        EXPECT_EQ(refinementMode(code), rules->info.mode) << codeOf(code);
        const CoefficientRow row = coefficientRow(CrystalSystem::Cubic, code, 1, 1, 1, theta);
        int terms = 0;
        for (int slot = 7; slot <= 9; ++slot) {
            const bool active = isActiveSlot(slot, CrystalSystem::Cubic, code);
            terms += active ? 1 : 0;
            EXPECT_EQ(active, row[slot] != 0.0) << "code " << codeOf(code) << " slot " << slot;
        }
        EXPECT_EQ(rules->info.refinedTerms, terms) << codeOf(code);
        if (rules->zeroErrorSlot != 0) {
            EXPECT_EQ(std::sin(2 * theta), row[rules->zeroErrorSlot]);
        }
        if (rules->displacementSlot != 0) {
            EXPECT_EQ(std::cos(theta) * std::sin(2 * theta), row[rules->displacementSlot]);
        }
    }
}

// The numbers of the file and of --code map to the enumerators and back; a
// number outside the table has no code (the readers refuse it with it).
TEST(Tables, CodesConvertToTheirNumbersAndBack) {
    struct SystemCase {
        std::int32_t number;
        std::optional<CrystalSystem> system;
        const char* name;  // the table's name; "" for the reference cell and for none
    };
    const SystemCase systems[] = {
        {1, CrystalSystem::Triclinic, "Triclinic"},       {2, CrystalSystem::Monoclinic, "Monoclinic"},
        {3, CrystalSystem::Orthorhombic, "Orthorhombic"}, {4, CrystalSystem::Hexagonal, "Hexagonal"},
        {5, CrystalSystem::Rhombohedral, "Rhombohedral"}, {6, CrystalSystem::Tetragonal, "Tetragonal"},
        {7, CrystalSystem::Cubic, "Cubic"},               {8, CrystalSystem::Reference, ""},
        {0, std::nullopt, ""},                            {9, std::nullopt, ""},
        {-1, std::nullopt, ""},                           {2147483647, std::nullopt, ""},
    };
    for (const SystemCase& c : systems) {
        EXPECT_EQ(c.system, crystalSystemFromCode(c.number)) << c.number;
        if (!c.system) continue;
        EXPECT_EQ(c.number, codeOf(*c.system));
        EXPECT_STREQ(c.name, crystalSystemInfo(*c.system)->name) << c.number;
        EXPECT_EQ(*c.system, crystalSystemInfo(*c.system)->code);
    }
    struct CorrectionCase {
        std::int32_t number;
        std::optional<CorrectionCode> code;
        const char* reportText;
    };
    const CorrectionCase corrections[] = {
        {1, CorrectionCode::KnownConstants, ": 2Theta corrected for pre-determined zero error, etc"},
        {2, CorrectionCode::None, ": No correction to 2Theta"},
        {3, CorrectionCode::ZeroError, ": Zero error refined"},
        {4, CorrectionCode::Displacement, ": SSD refined"},
        {5, CorrectionCode::ZeroAndDisplacement, ": Zero + SSD refined"},
        {0, std::nullopt, ""},
        {6, std::nullopt, ""},
        {-2, std::nullopt, ""},
    };
    for (const CorrectionCase& c : corrections) {
        EXPECT_EQ(c.code, correctionCodeFromCode(c.number)) << c.number;
        if (!c.code) continue;
        EXPECT_EQ(c.number, codeOf(*c.code));
        EXPECT_STREQ(c.reportText, correctionCodeInfo(*c.code)->reportText) << c.number;
        EXPECT_EQ(*c.code, correctionCodeInfo(*c.code)->code);
    }
    EXPECT_EQ(nullptr, correctionCodeInfo(CorrectionCode{6}));
}

// A value outside the table that reaches refine() (a front end keeps the
// number as given) is refused with the number, as the file's reader says it.
TEST(Tables, RefineRefusesANumberOutsideTheTable) {
    Problem p;
    p.source = "P";
    p.crystalSystem = CrystalSystem{9};
    p.correction.code = CorrectionCode::None;
    EXPECT_EQ("P: crystal-system code must be 1 to 8, got 9", refine(p).failure->message);
    p.crystalSystem = CrystalSystem::Cubic;
    p.correction.code = CorrectionCode{0};
    EXPECT_EQ("P: correction code must be 1 to 5, got 0", refine(p).failure->message);
}

TEST(Tables, PiIsTheDoubleNearestToPi) {
    // The engine uses std::numbers::pi; the report's digits were first made
    // with 4 atan(1), the same double.
    volatile double one = 1.0;
    EXPECT_EQ(std::numbers::pi, 4.0 * std::atan(one));
}

}  // namespace
}  // namespace cohencell
