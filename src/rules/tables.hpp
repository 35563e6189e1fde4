// What each crystal-system code and each correction code implies, in one
// table each: the coefficient of every slot as a sum of index products, the
// slots that take part in the fit, the slots tied to them, the error copies
// that symmetry implies, and the texts. Code that depends on the system or
// the code reads these rows instead of testing raw numbers.
#pragma once

#include <array>
#include <cstdint>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// Index products of a coefficient row, formed in 32-bit integers.
enum class IndexProduct : std::uint8_t { None, HH, KK, LL, KL, LH, HK };

struct SystemRules {
    CrystalSystemInfo info;
    // Slot s (1-6) of a row is the sum of these products, in this order.
    std::array<std::array<IndexProduct, 3>, 7> slotTerms;
    // tiedTo[s]: the slot whose solved shift slot s takes (0: none).
    std::array<int, 7> tiedTo;
    bool copiesLengthVariances = false;  // lengths equal to a share its variance
    bool copiesAngleVariances = false;   // the three angles share alpha's variance
    bool mirrorsBCCovariance = false;    // Y(2,3) = Y(1,3)
    bool gammaFromTrial = false;         // slot 6 is not fitted: gamma* from the trial gamma
    bool anglesFixedRight = false;       // alpha and beta are reported as 90 exactly
    bool cellRefined = true;             // false for the reference cell
};

struct CorrectionRules {
    CorrectionCodeInfo info;
    bool knownCorrection;    // the typed constants correct every 2-theta before the fit
    bool refinesInstrument;  // instrumental terms are refined with the cell
    int zeroErrorSlot;       // slot of the zero-error term (0: not refined)
    int displacementSlot;    // slot of the displacement term in the fit (0: not refined)
    bool twoThetaCorFromQcor;  // the table's corrected 2-theta is recomputed from Qcor
};

// nullptr for a code outside the table.
const SystemRules* systemRules(CrystalSystem system);
const CorrectionRules* correctionRules(CorrectionCode code);

}  // namespace cohencell
