/*
 * Holds two constant tables, one row for each crystal-system code 1 to 8 and one for each
 * correction code 1 to 5, and finds a row by its code. The info lookups go through the rule
 * lookups, so the description and the rules of a code come from the same row. A result points into
 * a table that lives as long as the program, or is null for a code without a row, so callers never
 * free it and need no set-up call.
 */
#include "tables.hpp"

namespace cohencell {
namespace {

using P = IndexProduct;
// A slot without products. It also fills index 0 of each system row, because slots are numbered
// from 1.
constexpr std::array<IndexProduct, 3> none{P::None, P::None, P::None};
// Pads a single product to the fixed width of three, which merged slots such as HH, KK, LL in the
// cubic row fill completely.
constexpr std::array<IndexProduct, 3> one(P p) { return {p, P::None, P::None}; }

// Rows of 1/d^2 = sum over slots of coefficient x parameter. Where the system
// makes parameters equal, their products are merged into one slot: h^2 + k^2
// (a* = b*), + l^2 (a* = b* = c*), + hk for hexagonal axes (cos gamma* = 1/2),
// kl + lh + hk for rhombohedral axes (alpha* = beta* = gamma*).
constexpr SystemRules kSystems[] = {
    {{1, "Triclinic", " Triclinic (1)", 6, {false, true, true, true, true, true, true},
      "a b c alpha beta gamma", RatioKind::ABAndCB},
     {none, one(P::HH), one(P::KK), one(P::LL), one(P::KL), one(P::LH), one(P::HK)},
     {0, 0, 0, 0, 0, 0, 0}, false, false, false, false, false, true},
    {{2, "Monoclinic", " Monoclinic (2)", 4, {false, true, true, true, false, true, false},
      "a b c beta", RatioKind::ABAndCB},
     {none, one(P::HH), one(P::KK), one(P::LL), none, one(P::LH), none},
     {0, 0, 0, 0, 0, 0, 0}, false, false, false, false, false, true},
    {{3, "Orthorhombic", " Orthorhombic (3)", 3, {false, true, true, true, false, false, false},
      "a b c", RatioKind::ABAndCB},
     {none, one(P::HH), one(P::KK), one(P::LL), none, none, none},
     {0, 0, 0, 0, 0, 0, 0}, false, false, false, false, false, true},
    {{4, "Hexagonal", " Hexagonal (4)", 2, {false, true, false, true, false, false, false}, "a c", RatioKind::CA},
     {none, {P::HH, P::KK, P::HK}, none, one(P::LL), none, none, none},
     {0, 0, 1, 0, 0, 0, 0}, true, false, true, true, true, true},
    {{5, "Rhombohedral", " Rhombohedral (5)", 2, {false, true, false, false, true, false, false}, "a alpha",
      RatioKind::None},
     {none, {P::HH, P::KK, P::LL}, none, none, {P::KL, P::LH, P::HK}, none, none},
     {0, 0, 1, 1, 0, 4, 4}, true, true, false, false, false, true},
    {{6, "Tetragonal", " Tetragonal (6)", 2, {false, true, false, true, false, false, false}, "a c", RatioKind::CA},
     {none, {P::HH, P::KK, P::None}, none, one(P::LL), none, none, none},
     {0, 0, 1, 0, 0, 0, 0}, true, false, true, false, false, true},
    {{7, "Cubic", " Cubic (7)", 1, {false, true, false, false, false, false, false}, "a", RatioKind::None},
     {none, {P::HH, P::KK, P::LL}, none, none, none, none, none},
     {0, 0, 1, 1, 0, 0, 0}, true, false, false, false, false, true},
    // The reference cell is held at its trial values: its rows (as the
    // rhombohedral ones) serve only the trial 1/d^2.
    {{8, "", nullptr, 0, {false, false, false, false, false, false, false}, "", RatioKind::None},
     {none, {P::HH, P::KK, P::LL}, none, none, {P::KL, P::LH, P::HK}, none, none},
     {0, 0, 1, 0, 0, 0, 0}, true, false, false, false, false, false},
};

// Rows are filled by position, so values must follow the field order of CorrectionRules.
// Instrumental terms take the slots after the six of the cell: a single one sits in slot 7, be it
// the zero error (code 3) or the displacement (code 4), and code 5 uses 7 and 8.
constexpr CorrectionRules kCorrections[] = {
    {{1, -1, ": 2Theta corrected for pre-determined zero error, etc",
      "correct 2-theta for a known zero error, specimen displacement and absorption", 0, false, false},
     true, false, 0, 0, false},
    {{2, 0, ": No correction to 2Theta", "no instrumental correction", 0, false, false}, false, false, 0, 0, true},
    {{3, 1, ": Zero error refined", "refine a zero error", 1, true, false}, false, true, 7, 0, true},
    {{4, 4, ": SSD refined", "refine a specimen displacement", 1, false, true}, false, true, 0, 7, true},
    {{5, 2, ": Zero + SSD refined", "refine a zero error and a specimen displacement", 2, true, true}, false, true,
     7, 8, true},
};

}  // namespace

const SystemRules* systemRules(std::int32_t code) {
    // The stored code is compared, not the position, so rows need not stand in code order. The
    // loop variable must stay a reference: the address of a copy would dangle after the return.
    for (const SystemRules& s : kSystems) {
        if (s.info.code == code) return &s;
    }
    return nullptr;
}

const CorrectionRules* correctionRules(std::int32_t code) {
    for (const CorrectionRules& c : kCorrections) {
        if (c.info.code == code) return &c;
    }
    // Codes such as 0 or 6 end here, so callers must test before they dereference.
    return nullptr;
}

const CrystalSystemInfo* crystalSystemInfo(std::int32_t code) {
    const SystemRules* s = systemRules(code);
    // The null test comes first because info is a member of the row, and without a row there is no
    // member to point to.
    return s == nullptr ? nullptr : &s->info;
}

const CorrectionCodeInfo* correctionCodeInfo(std::int32_t code) {
    const CorrectionRules* c = correctionRules(code);
    return c == nullptr ? nullptr : &c->info;
}

}  // namespace cohencell
