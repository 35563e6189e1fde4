#include "singularity.hpp"

#include <cmath>
#include <cstdio>

#include "../refine/model.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

// The quantity carried by each slot, and the indices that leave its
// coefficient zero on every line. Slot 1 depends on how many of h, k, l the
// system merges into it; slot 4 on whether the three products are merged.
struct SlotMeaning {
    int slot;
    const char* quantity;
    const char* condition;
};

constexpr SlotMeaning kSlotMeanings[] = {
    {2, "b", "k = 0"},
    {3, "c", "l = 0"},
    {5, "beta", "l h = 0"},
    {6, "gamma", "h k = 0"},
};

const char* slot1Condition(const SystemRules& rules) {
    int merged = 0;
    for (const IndexProduct p : rules.slotTerms[1]) merged += p != IndexProduct::None ? 1 : 0;
    return merged == 1 ? "h = 0" : merged == 2 || rules.info.code == CrystalSystem::Hexagonal ? "h = k = 0" : "h = k = l = 0";
}

// True when some line with a non-zero weight has a non-zero coefficient in
// `slot`: its diagonal term is then 0 only because each (weight x coefficient)^2
// the sum adds is below the smallest double.
bool lostToUnderflow(int slot, const LineTable<Reflection>& lines, int lineCount, const CoefficientTable& rows) {
    for (int i = 1; i <= lineCount; ++i) {
        if (lines[i].weight != 0.0 && rows[i][slot] != 0.0) return true;
    }
    return false;
}

// The largest weight in size, of every line or (with `rows`) of the lines
// with a non-zero coefficient in `slot`.
double largestWeight(const LineTable<Reflection>& lines, int lineCount, int slot = 0,
                     const CoefficientTable* rows = nullptr) {
    double largest = 0.0;
    for (int i = 1; i <= lineCount; ++i) {
        if (rows == nullptr || (*rows)[i][slot] != 0.0) largest = std::fmax(largest, std::fabs(lines[i].weight));
    }
    return largest;
}

std::string shownWeight(double weight) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", weight);
    return buffer;
}

}  // namespace

SingularityReason describeSingularity(CrystalSystem system, CorrectionCode code, int workingSize, const Matrix9& a,
                                      const LineTable<Reflection>& lines, int lineCount,
                                      const CoefficientTable* coefficients) {
    bool anyWeight = false;
    for (int i = 1; i <= lineCount; ++i) anyWeight = anyWeight || lines[i].weight != 0.0;
    if (!anyWeight) return {"", "every line has weight 0, so no line takes part in the fit"};
    const SystemRules* rules = systemRules(system);
    const CorrectionRules* correction = correctionRules(code);
    for (int slot = 1; slot <= workingSize; ++slot) {
        if (!isActiveSlot(slot, system, code) || a[slot][slot] != 0.0) continue;
        std::string quantity;
        std::string condition;
        const bool underflow = coefficients != nullptr && lostToUnderflow(slot, lines, lineCount, *coefficients);
        if (slot == 1) {
            quantity = "a";
            condition = rules != nullptr ? slot1Condition(*rules) : "h = 0";
        } else if (slot == 4) {
            quantity = "alpha";
            const bool merged = rules != nullptr && rules->slotTerms[4][1] != IndexProduct::None;
            condition = merged ? "kl + lh + hk = 0" : "k l = 0";
        } else if (slot >= 7) {
            const bool displacement = correction != nullptr && correction->displacementSlot == slot;
            quantity = displacement ? "the specimen displacement" : "the zero error";
            condition = "a zero instrumental coefficient";
        } else {
            for (const SlotMeaning& m : kSlotMeanings) {
                if (m.slot == slot) {
                    quantity = m.quantity;
                    condition = m.condition;
                }
            }
        }
        if (underflow) {
            const std::string squares = ") that their squares, by which the lines enter the normal equations, are 0 in "
                                        "double precision; give weights on a scale near 1";
            const double fixing = largestWeight(lines, lineCount, slot, coefficients);
            if (fixing == largestWeight(lines, lineCount)) {
                return {quantity, quantity + " cannot be refined: the weights are so small (the largest in size is " +
                                      shownWeight(fixing) + squares};
            }
            // The other lines have ordinary weights but cannot fix it.
            return {quantity, quantity + " cannot be refined: every line with a non-zero weight has " + condition +
                                  " but lines whose weights are so small (the largest in size is " +
                                  shownWeight(fixing) + squares};
        }
        return {quantity, quantity + " cannot be refined: every line with a non-zero weight has " + condition};
    }
    return {"", "the indexed lines are not independent enough to determine the " +
                    std::to_string(cellParameterCount(system) + instrumentalTermCount(code)) +
                    " refined parameters"};
}

}  // namespace cohencell
