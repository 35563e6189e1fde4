#include "model.hpp"

#include <cmath>

namespace cohencell {

void cyclicSuccessor(std::int32_t& n) {
    n = n + 1;
    if (n > 3) n = 1;
}

int cellParameterCount(std::int32_t crystalSystem) {
    switch (crystalSystem) {
        case kTriclinic: return 6;
        case kMonoclinic: return 4;
        case kOrthorhombic: return 3;
        case kHexagonal:
        case kRhombohedral:
        case kTetragonal: return 2;
        case kCubic: return 1;
        default: return 0;
    }
}

int instrumentalTermCount(std::int32_t correctionCode) {
    switch (correctionCode) {
        case 3:
        case 4: return 1;
        case 5: return 2;
        default: return 0;
    }
}

ParameterVector trialParameters(const ReciprocalCell& r) {
    ParameterVector p{};
    const double length[4] = {0.0, r.aStar, r.bStar, r.cStar};
    const double cosine[4] = {0.0, r.alphaStar, r.betaStar, r.gammaStar};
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

CoefficientRow coefficientRow(std::int32_t system, std::int32_t code, std::int32_t h, std::int32_t k,
                              std::int32_t l, double theta) {
    CoefficientRow x{};
    x[1] = static_cast<double>(h * h);
    x[2] = static_cast<double>(k * k);
    x[3] = static_cast<double>(l * l);
    if (system == 1 || system == 5 || system == 8) x[4] = static_cast<double>(k * l);
    if (system == 1 || system == 2 || system == 5 || system == 8) x[5] = static_cast<double>(l * h);
    if (system == 1 || system == 4 || system == 5 || system == 8) x[6] = static_cast<double>(h * k);
    if (system >= 4) {
        x[1] += x[2];
        x[2] = 0.0;
        if (system == 4) {
            x[1] += x[6];
            x[6] = 0.0;
        } else if (system == 5 || system == 7 || system == 8) {
            x[1] += x[3];
            x[3] = 0.0;
            if (system != 7) {
                x[4] = x[4] + x[5] + x[6];
                x[5] = 0.0;
                x[6] = 0.0;
            }
        }
    }
    if (code == 3) {
        x[7] = instrumentalTerm(1, theta);
    } else if (code == 5) {
        x[7] = instrumentalTerm(1, theta);
        x[8] = instrumentalTerm(2, theta);
    } else if (code == 4) {
        x[7] = instrumentalTerm(2, theta);
    }
    return x;
}

bool isActiveSlot(int slot, std::int32_t system, std::int32_t code) {
    switch (slot) {
        case 1: return system >= 1 && system <= 7;
        case 2:
        case 3: return (system >= 1 && system <= 3) || (slot == 3 && (system == 4 || system == 6));
        case 4: return system == 1 || system == 5;
        case 5: return system == 1 || system == 2;
        case 6: return system == 1;
        case 7: return instrumentalTermCount(code) >= 1;
        case 8: return instrumentalTermCount(code) >= 2;
        default: return false;
    }
}

void expandShifts(ParameterVector& shifts, std::int32_t system) {
    if (system <= 3) return;
    if (system == 5 || system == 7) shifts[3] = shifts[1];
    shifts[2] = shifts[1];
    if (system == 5) {
        shifts[5] = shifts[4];
        shifts[6] = shifts[4];
    }
}

}  // namespace cohencell
