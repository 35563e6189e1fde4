#include "model.hpp"

#include <cmath>

#include "../rules/tables.hpp"

namespace cohencell {

void cyclicSuccessor(std::int32_t& n) {
    n = n + 1;
    if (n > 3) n = 1;
}

int cellParameterCount(std::int32_t crystalSystem) {
    const SystemRules* rules = systemRules(crystalSystem);
    return rules == nullptr ? 0 : rules->info.cellParameters;
}

int instrumentalTermCount(std::int32_t correctionCode) {
    const CorrectionRules* rules = correctionRules(correctionCode);
    return rules == nullptr ? 0 : rules->info.refinedTerms;
}

ParameterVector trialParameters(const ReciprocalCell& r) {
    ParameterVector p{};
    const double length[4] = {0.0, r.aStar, r.bStar, r.cStar};
    const double cosine[4] = {0.0, r.cosAlphaStar, r.cosBetaStar, r.cosGammaStar};
    for (int i = 1; i <= 3; ++i) p[i] = length[i] * length[i];
    std::int32_t j = 2;
    std::int32_t k = 3;
    for (int i = 1; i <= 3; ++i) {
        p[3 + i] = 2.0 * length[j] * length[k] * cosine[i];
        cyclicSuccessor(j);
        cyclicSuccessor(k);
    }
    p[7] = p[8] = p[9] = 0.0;
    return p;
}

double instrumentalTerm(int term, double theta) {
    const double s = std::sin(2.0 * theta);
    return term == 1 ? s : std::cos(theta) * s;
}

namespace {

std::int32_t indexProduct(IndexProduct p, std::int32_t h, std::int32_t k, std::int32_t l) {
    switch (p) {
        case IndexProduct::HH: return h * h;
        case IndexProduct::KK: return k * k;
        case IndexProduct::LL: return l * l;
        case IndexProduct::KL: return k * l;
        case IndexProduct::LH: return l * h;
        case IndexProduct::HK: return h * k;
        case IndexProduct::None: break;
    }
    return 0;
}

}  // namespace

CoefficientRow coefficientRow(std::int32_t system, std::int32_t code, std::int32_t h, std::int32_t k,
                              std::int32_t l, double theta) {
    CoefficientRow x{};
    if (const SystemRules* rules = systemRules(system)) {
        for (int slot = 1; slot <= 6; ++slot) {
            for (const IndexProduct p : rules->slotTerms[slot]) {
                if (p != IndexProduct::None) x[slot] += static_cast<double>(indexProduct(p, h, k, l));
            }
        }
    }
    if (const CorrectionRules* rules = correctionRules(code)) {
        if (rules->zeroErrorSlot != 0) x[rules->zeroErrorSlot] = instrumentalTerm(1, theta);
        if (rules->displacementSlot != 0) x[rules->displacementSlot] = instrumentalTerm(2, theta);
    }
    return x;
}

bool isActiveSlot(int slot, std::int32_t system, std::int32_t code) {
    if (slot >= 1 && slot <= 6) {
        const SystemRules* rules = systemRules(system);
        return rules != nullptr && rules->info.activeCellSlot[slot];
    }
    const int terms = instrumentalTermCount(code);
    return (slot == 7 && terms >= 1) || (slot == 8 && terms >= 2);
}

void expandShifts(ParameterVector& shifts, std::int32_t system) {
    const SystemRules* rules = systemRules(system);
    if (rules == nullptr) return;
    for (int slot = 1; slot <= 6; ++slot) {
        if (rules->tiedTo[slot] != 0) shifts[slot] = shifts[rules->tiedTo[slot]];
    }
}

}  // namespace cohencell
