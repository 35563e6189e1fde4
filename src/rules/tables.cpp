/*
 * Holds what each crystal-system code and each correction code implies as rows of two compile-time
 * tables, and looks those rows up for the rest of the program. A code is turned into an index in
 * one place, rowOf, which answers nullptr outside the table; the accessors pass that on as
 * nullptr, an empty optional or an empty list. The tables are constant and the functions keep no
 * state, so calls may come in any order and the returned pointers stay valid for the whole run.
 */
#include "tables.hpp"

namespace cohencell {
namespace {

using P = IndexProduct;
using Q = CellParameter;
// Fills a slot that has no index products. Slot 0 is none in every system row because slots are
// counted from 1.
constexpr std::array<IndexProduct, 3> none{P::None, P::None, P::None};
// Pads a single product to the fixed width of three. A merged slot lists its products instead: for
// h = 1, k = 2 the hexagonal slot 1 (HH, KK, HK) sums to 1 + 4 + 2 = 7.
constexpr std::array<IndexProduct, 3> one(P p) { return {p, P::None, P::None}; }

// For refined and held, Q::A and 0.0 are only fillers for the target and angle fields, so they do
// not mean a tie to a.
constexpr CellParameterRule refined{ParameterRule::Refined, Q::A, 0.0};
constexpr CellParameterRule held{ParameterRule::Held, Q::A, 0.0};
// The argument names the parameter that is followed: tied(Q::A) at the second place of the
// hexagonal dimensions makes b follow a.
constexpr CellParameterRule tied(Q to) { return {ParameterRule::Tied, to, 0.0}; }
// The angle is in degrees, as in fixed(120) for the hexagonal gamma; here too Q::A is a filler.
constexpr CellParameterRule fixed(double degrees) { return {ParameterRule::Fixed, Q::A, degrees}; }

// Rows of 1/d^2 = sum over slots of coefficient x parameter. Where the system
// makes parameters equal, their products are merged into one slot: h^2 + k^2
// (a* = b*), + l^2 (a* = b* = c*), + hk for hexagonal axes (cos gamma* = 1/2),
// kl + lh + hk for rhombohedral axes (alpha* = beta* = gamma*). The cell
// dimensions say which the system refines, ties or fixes: the trial cell's
// warnings, the line generator's cell, the diagnosis and the CIF read them.
constexpr SystemRules kSystems[] = {
    {.info = {.code = CrystalSystem::Triclinic, .name = "Triclinic", .reportText = " Triclinic (1)", .cellParameters = 6,
              .activeCellSlot = {true, true, true, true, true, true},
              .dimensions = {refined, refined, refined, refined, refined, refined},
              .ratios = RatioKind::ABAndCB, .cifCellSetting = "triclinic", .cifCrystalSystem = "triclinic"},
     .slotTerms = {none, one(P::HH), one(P::KK), one(P::LL), one(P::KL), one(P::LH), one(P::HK)},
     .tiedTo = {0, 0, 0, 0, 0, 0, 0}},
    {.info = {.code = CrystalSystem::Monoclinic, .name = "Monoclinic", .reportText = " Monoclinic (2)", .cellParameters = 4,
              .activeCellSlot = {true, true, true, false, true, false},
              .dimensions = {refined, refined, refined, fixed(90), refined, fixed(90)},
              .ratios = RatioKind::ABAndCB, .cifCellSetting = "monoclinic", .cifCrystalSystem = "monoclinic"},
     .slotTerms = {none, one(P::HH), one(P::KK), one(P::LL), none, one(P::LH), none},
     .tiedTo = {0, 0, 0, 0, 0, 0, 0}},
    {.info = {.code = CrystalSystem::Orthorhombic, .name = "Orthorhombic", .reportText = " Orthorhombic (3)", .cellParameters = 3,
              .activeCellSlot = {true, true, true, false, false, false},
              .dimensions = {refined, refined, refined, fixed(90), fixed(90), fixed(90)},
              .ratios = RatioKind::ABAndCB, .cifCellSetting = "orthorhombic", .cifCrystalSystem = "orthorhombic"},
     .slotTerms = {none, one(P::HH), one(P::KK), one(P::LL), none, none, none},
     .tiedTo = {0, 0, 0, 0, 0, 0, 0}},
    // Hexagonal axes serve trigonal and hexagonal crystals alike: the CIF
    // knows the setting, not the crystal system.
    {.info = {.code = CrystalSystem::Hexagonal, .name = "Hexagonal", .reportText = " Hexagonal (4)", .cellParameters = 2,
              .activeCellSlot = {true, false, true, false, false, false},
              .dimensions = {refined, tied(Q::A), refined, fixed(90), fixed(90), fixed(120)},
              .ratios = RatioKind::CA, .cifCellSetting = "hexagonal", .cifCrystalSystem = "?"},
     .slotTerms = {none, {P::HH, P::KK, P::HK}, none, one(P::LL), none, none, none},
     .tiedTo = {0, 0, 1, 0, 0, 0, 0},
     .copiesLengthVariances = true, .mirrorsBCCovariance = true, .gammaFromTrial = true, .anglesFixedRight = true},
    {.info = {.code = CrystalSystem::Rhombohedral, .name = "Rhombohedral", .reportText = " Rhombohedral (5)", .cellParameters = 2,
              .activeCellSlot = {true, false, false, true, false, false},
              .dimensions = {refined, tied(Q::A), tied(Q::A), refined, tied(Q::Alpha), tied(Q::Alpha)},
              .ratios = RatioKind::None, .cifCellSetting = "rhombohedral", .cifCrystalSystem = "trigonal"},
     .slotTerms = {none, {P::HH, P::KK, P::LL}, none, none, {P::KL, P::LH, P::HK}, none, none},
     .tiedTo = {0, 0, 1, 1, 0, 4, 4},
     .copiesLengthVariances = true, .copiesAngleVariances = true},
    {.info = {.code = CrystalSystem::Tetragonal, .name = "Tetragonal", .reportText = " Tetragonal (6)", .cellParameters = 2,
              .activeCellSlot = {true, false, true, false, false, false},
              .dimensions = {refined, tied(Q::A), refined, fixed(90), fixed(90), fixed(90)},
              .ratios = RatioKind::CA, .cifCellSetting = "tetragonal", .cifCrystalSystem = "tetragonal"},
     .slotTerms = {none, {P::HH, P::KK, P::None}, none, one(P::LL), none, none, none},
     .tiedTo = {0, 0, 1, 0, 0, 0, 0},
     .copiesLengthVariances = true, .mirrorsBCCovariance = true},
    {.info = {.code = CrystalSystem::Cubic, .name = "Cubic", .reportText = " Cubic (7)", .cellParameters = 1,
              .activeCellSlot = {true, false, false, false, false, false},
              .dimensions = {refined, tied(Q::A), tied(Q::A), fixed(90), fixed(90), fixed(90)},
              .ratios = RatioKind::None, .cifCellSetting = "cubic", .cifCrystalSystem = "cubic"},
     .slotTerms = {none, {P::HH, P::KK, P::LL}, none, none, none, none, none},
     .tiedTo = {0, 0, 1, 1, 0, 0, 0},
     .copiesLengthVariances = true},
    // The reference cell is held at its trial values: its rows (as the
    // rhombohedral ones) serve only the trial 1/d^2.
    {.info = {.code = CrystalSystem::Reference, .name = "", .reportText = nullptr, .cellParameters = 0,
              .activeCellSlot = {false, false, false, false, false, false},
              .dimensions = {held, held, held, held, held, held},
              .ratios = RatioKind::None, .cifCellSetting = "?", .cifCrystalSystem = "?"},
     .slotTerms = {none, {P::HH, P::KK, P::LL}, none, none, {P::KL, P::LH, P::HK}, none, none},
     .tiedTo = {0, 0, 1, 0, 0, 0, 0},
     .copiesLengthVariances = true, .cellRefined = false},
};

// The rows are initialised by position, so their values must follow the member order of
// CorrectionRules and of its info. In each row the count of refined terms, the two refined flags
// and the nonzero slots have to agree. Instrumental terms follow the six cell slots: a single term
// takes slot 7, whichever it is, and when both are refined the zero error takes 7 and the
// displacement moves to 8.
constexpr CorrectionRules kCorrections[] = {
    {{CorrectionCode::KnownConstants, -1, ": 2Theta corrected for pre-determined zero error, etc",
      "correct 2-theta for a known zero error, specimen displacement and absorption", 0, false, false},
     true, false, 0, 0, false},
    {{CorrectionCode::None, 0, ": No correction to 2Theta", "no instrumental correction", 0, false, false}, false, false, 0, 0, true},
    {{CorrectionCode::ZeroError, 1, ": Zero error refined", "refine a zero error", 1, true, false}, false, true, 7, 0, true},
    {{CorrectionCode::Displacement, 4, ": SSD refined", "refine a specimen displacement", 1, false, true}, false, true, 0, 7, true},
    {{CorrectionCode::ZeroAndDisplacement, 2, ": Zero + SSD refined", "refine a zero error and a specimen displacement", 2, true, true}, false, true,
     7, 8, true},
};

// Row i of each table is code i + 1, so that a code finds its row directly.
template <typename Row, std::size_t N>
constexpr bool numberedFromOne(const Row (&rows)[N]) {
    // Works for both tables because each row type keeps its code in info.code; N is deduced from
    // the array, so an added row is checked too.
    for (std::size_t i = 0; i < N; ++i) {
        if (codeOf(rows[i].info.code) != static_cast<std::int32_t>(i + 1)) return false;
    }
    return true;
}
// Stops the build when a row is inserted or moved out of code order; without it rowOf would
// silently return the row of another code.
static_assert(numberedFromOne(kSystems) && numberedFromOne(kCorrections));

// The range test comes before the subtraction, so 0, negative codes and codes above N never form
// an index. With the eight system rows, code 8 gives rows[7] and code 9 gives nullptr.
template <typename Row, std::size_t N>
const Row* rowOf(const Row (&rows)[N], std::int32_t code) {
    return code >= 1 && code <= static_cast<std::int32_t>(N) ? &rows[code - 1] : nullptr;
}

}  // namespace

// An enum value cast from an unchecked integer is still range-tested here, so callers must be
// ready for nullptr.
const SystemRules* systemRules(CrystalSystem system) { return rowOf(kSystems, codeOf(system)); }

const CorrectionRules* correctionRules(CorrectionCode code) { return rowOf(kCorrections, codeOf(code)); }

// Points into the table row itself, so the caller must not free it. The null test has to precede
// taking the address of info; the CIF writer relies on the nullptr to fall back to the reference
// cell.
const CrystalSystemInfo* crystalSystemInfo(CrystalSystem system) {
    const SystemRules* s = systemRules(system);
    return s == nullptr ? nullptr : &s->info;
}

// Uses the lookup purely as a range test, and casts only after it has passed. Codes 1 to 8 are
// accepted, the reference cell included.
std::optional<CrystalSystem> crystalSystemFromCode(std::int32_t code) {
    if (rowOf(kSystems, code) == nullptr) return std::nullopt;
    return static_cast<CrystalSystem>(code);
}

// The same test against the correction table, which accepts codes 1 to 5.
std::optional<CorrectionCode> correctionCodeFromCode(std::int32_t code) {
    if (rowOf(kCorrections, code) == nullptr) return std::nullopt;
    return static_cast<CorrectionCode>(code);
}

// The enumerator's number is the index, so the names must stay in the enum's order. There is no
// range check: p must be one of the six parameters.
const char* cellParameterName(CellParameter p) {
    static constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    return kNames[static_cast<int>(p)];
}

// Relies on the same order as cellParameterName; the two arrays must change together if the enum
// does. The same precondition on p holds.
double cellParameterValue(const CellDimensions& cell, CellParameter p) {
    const double values[] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
    return values[static_cast<int>(p)];
}

// Parameters come out in the order of kCellParameters, and an unknown system gives an empty list
// rather than an error.
std::vector<CellParameter> refinedCellParameters(CrystalSystem system) {
    std::vector<CellParameter> out;
    const CrystalSystemInfo* info = crystalSystemInfo(system);
    if (info == nullptr) return out;
    for (const CellParameter p : kCellParameters)
        if (info->refines(p)) out.push_back(p);
    return out;
}

// Returns nullptr for an unknown code, which the CIF writer takes as the sign to leave out the
// correction items.
const CorrectionCodeInfo* correctionCodeInfo(CorrectionCode code) {
    const CorrectionRules* c = correctionRules(code);
    return c == nullptr ? nullptr : &c->info;
}

}  // namespace cohencell
