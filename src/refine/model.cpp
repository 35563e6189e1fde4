/*
 * Expresses a powder line as a sum over numbered slots: trialParameters gives the value of each
 * slot for a cell, coefficientRow the factor each slot has for one line, and the products over
 * slots 1-6 add up to 1/d^2. Which slots count, and which share a value, is read from the rule
 * tables by crystal system and correction code.
 */
#include "model.hpp"

#include <cmath>

#include "../fp_check.hpp"
#include "../rules/tables.hpp"

namespace cohencell {

void cyclicSuccessor(std::int32_t& n) {
    n = n + 1;
    if (n > 3) n = 1;
}

int cellParameterCount(CrystalSystem crystalSystem) {
    const SystemRules* rules = systemRules(crystalSystem);
    return rules == nullptr ? 0 : rules->info.cellParameters;
}

int instrumentalTermCount(CorrectionCode correctionCode) {
    const CorrectionRules* rules = correctionRules(correctionCode);
    return rules == nullptr ? 0 : rules->info.refinedTerms;
}

// j and k run one and two places ahead of i, in cyclic order: i = 1 pairs b* with c*, i = 2 pairs
// c* with a*, i = 3 pairs a* with b*, each with the cosine of the angle between them.
ParameterVector trialParameters(const ReciprocalCell& r) {
    ParameterVector p{};
    const double length[4] = {0.0, r.aStar, r.bStar, r.cStar};
    const double cosine[4] = {0.0, r.cosAlphaStar, r.cosBetaStar, r.cosGammaStar};
    for (int i = 1; i <= 3; ++i) p[i] = watched(length[i] * length[i]);
    std::int32_t j = 2;
    std::int32_t k = 3;
    for (int i = 1; i <= 3; ++i) {
        p[3 + i] = watched(2.0 * length[j] * length[k] * cosine[i]);
        cyclicSuccessor(j);
        cyclicSuccessor(k);
    }
    p[7] = p[8] = p[9] = 0.0;
    return p;
}

CoefficientRow coefficientRow(CrystalSystem system, CorrectionCode code, std::int32_t h, std::int32_t k,
                              std::int32_t l, double theta) {
    CoefficientRow x{};
    if (const SystemRules* rules = systemRules(system)) {
        static_assert(static_cast<int>(IndexProduct::HK) == 6, "products[] follows IndexProduct");
        const std::int32_t products[] = {0, h * h, k * k, l * l, k * l, l * h, h * k};
        for (int slot = 1; slot <= 6; ++slot) {
            for (const IndexProduct p : rules->slotTerms[slot]) {
                if (p != IndexProduct::None) x[slot] += static_cast<double>(products[static_cast<int>(p)]);
            }
        }
    }
    if (const CorrectionRules* rules = correctionRules(code)) {
        // Both terms carry sin 2-theta, computed once.
        if (rules->zeroErrorSlot != 0 || rules->displacementSlot != 0) {
            // theta is in radians. At theta = pi/6 the zero error term is sin 60 deg = 0.866 and
            // the displacement term 0.866 * 0.866 = 0.75.
            const double s = std::sin(2.0 * theta);
            if (rules->zeroErrorSlot != 0) x[rules->zeroErrorSlot] = s;
            if (rules->displacementSlot != 0) x[rules->displacementSlot] = std::cos(theta) * s;
        }
    }
    // Position 10, the residual, is still 0 here.
    return x;
}

bool isActiveSlot(int slot, CrystalSystem system, CorrectionCode code) {
    if (slot >= 1 && slot <= 6) {
        const SystemRules* rules = systemRules(system);
        return rules != nullptr && rules->info.activeCellSlot[static_cast<std::size_t>(slot - 1)];
    }
    // Instrumental terms fill slot 7 first, then 8; slot 9 is never active.
    const int terms = instrumentalTermCount(code);
    return (slot == 7 && terms >= 1) || (slot == 8 && terms >= 2);
}

// Copies the shift of each independent slot to those tied to it, so equal parameters stay equal;
// slots 7-9 are not touched.
void expandShifts(ParameterVector& shifts, CrystalSystem system) {
    const SystemRules* rules = systemRules(system);
    if (rules == nullptr) return;
    for (int slot = 1; slot <= 6; ++slot) {
        if (rules->tiedTo[slot] != 0) shifts[slot] = shifts[rules->tiedTo[slot]];
    }
}

}  // namespace cohencell
