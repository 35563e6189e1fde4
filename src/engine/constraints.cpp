#include "constraints.hpp"

#include <cmath>
#include <cctype>
#include <cstdio>

#include "../records.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

enum class Quantity { A, B, C, Alpha, Beta, Gamma };

constexpr const char* kNames[] = {"a", "b", "c", "alpha", "beta", "gamma"};

double valueOf(const CellDimensions& cell, Quantity q) {
    const double values[] = {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma};
    return values[static_cast<int>(q)];
}

const char* nameOf(Quantity q) { return kNames[static_cast<int>(q)]; }

// What the fit does with a quantity that breaks its constraint.
enum class Effect {
    Tied,        // its slot is tied to the reference's: the trial difference stays in the refined value
    KeptAngle,   // its slot takes no part: the refined cell keeps an angle near the trial's
    HiddenAngle, // as KeptAngle, but the report prints 90 (hexagonal alpha and beta)
    HexGamma,    // builds gamma* on hexagonal axes: a and b scale by sin 120 / sin gamma
};

struct Constraint {
    Quantity quantity;
    bool toQuantity;     // equal to `reference`, else to `value`
    Quantity reference;
    double value;        // degrees
    Effect effect;
};

struct SystemConstraints {
    std::int32_t code;
    std::vector<Constraint> rules;
};

Constraint equal(Quantity q, Quantity to) { return {q, true, to, 0.0, Effect::Tied}; }
Constraint fixed(Quantity q, double value, Effect effect) { return {q, false, Quantity::A, value, effect}; }

const std::vector<SystemConstraints>& constraintTable() {
    using Q = Quantity;
    static const std::vector<SystemConstraints> table = {
        {kMonoclinic, {fixed(Q::Alpha, 90, Effect::KeptAngle), fixed(Q::Gamma, 90, Effect::KeptAngle)}},
        {kOrthorhombic,
         {fixed(Q::Alpha, 90, Effect::KeptAngle), fixed(Q::Beta, 90, Effect::KeptAngle),
          fixed(Q::Gamma, 90, Effect::KeptAngle)}},
        {kHexagonal,
         {equal(Q::B, Q::A), fixed(Q::Alpha, 90, Effect::HiddenAngle), fixed(Q::Beta, 90, Effect::HiddenAngle),
          fixed(Q::Gamma, 120, Effect::HexGamma)}},
        {kRhombohedral, {equal(Q::B, Q::A), equal(Q::C, Q::A), equal(Q::Beta, Q::Alpha), equal(Q::Gamma, Q::Alpha)}},
        {kTetragonal,
         {equal(Q::B, Q::A), fixed(Q::Alpha, 90, Effect::KeptAngle), fixed(Q::Beta, 90, Effect::KeptAngle),
          fixed(Q::Gamma, 90, Effect::KeptAngle)}},
        {kCubic,
         {equal(Q::B, Q::A), equal(Q::C, Q::A), fixed(Q::Alpha, 90, Effect::KeptAngle),
          fixed(Q::Beta, 90, Effect::KeptAngle), fixed(Q::Gamma, 90, Effect::KeptAngle)}},
    };
    return table;
}

std::string shortest(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

std::string fixedText(double value, int decimals) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

std::string article(const std::string& word) {
    return (word[0] == 'o' || word[0] == 'a' || word[0] == 'e' || word[0] == 'i' || word[0] == 'u') ? "an " : "a ";
}

std::string consequence(const Constraint& c, const CellDimensions& trial) {
    const std::string name = nameOf(c.quantity);
    const std::string value = shortest(valueOf(trial, c.quantity));
    switch (c.effect) {
        case Effect::Tied: {
            const std::string ref = shortest(valueOf(trial, c.reference));
            return name + " is not refined on its own but moves with " + nameOf(c.reference) + ", so the refined " +
                   name + " will carry the trial's " + value + " - " + ref + " difference, and the volume with it";
        }
        case Effect::KeptAngle:
            return name + " is not refined, so the refined cell keeps " + name + " near the trial's " + value +
                   " and the refined lengths and the volume are computed with it";
        case Effect::HiddenAngle:
            return name + " is not refined: the report prints 90, but the refined lengths and the volume are "
                   "computed with the trial's " + value;
        case Effect::HexGamma: {
            const double pi = 4.0 * std::atan(1.0);
            const double sine = std::sin(valueOf(trial, c.quantity) * pi / 180.0);
            if (!(std::fabs(sine) > 1e-12)) return "gamma = " + value + " builds no cell on hexagonal axes";
            const double factor = std::sin(120.0 * pi / 180.0) / sine;
            if (fixedText(factor, 4) == "1.0000") {
                return "gamma = " + value + " on hexagonal axes: the cell is built at " + value +
                       ", which has the same lengths and volume as the 120 degrees the lines are fitted on, but "
                       "the report gives gamma = " + value + " for the axes at 120 degrees";
            }
            const std::string how = valueOf(trial, c.quantity) == 90.0 ? "sqrt(3)/2 = " + fixedText(factor, 4)
                                                                       : fixedText(factor, 4) + " (sin 120 / sin gamma)";
            return "gamma = " + value + " on hexagonal axes: the lines are fitted on axes at 120 degrees but the cell "
                   "is built at " + value + ", so a and b come out wrong by a factor " + how + ", and the volume "
                   "with them";
        }
    }
    return {};
}

}  // namespace

std::vector<std::string> trialCellWarnings(const Problem& p) {
    std::vector<std::string> out;
    const SystemRules* rules = systemRules(p.crystalSystem);
    if (rules == nullptr) return out;
    std::string system = rules->info.name;
    for (char& ch : system) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string where = p.source.empty() ? std::string("trial cell") : p.source;
    if (!p.source.empty() && p.trialCellLine > 0) where += " line " + std::to_string(p.trialCellLine);
    for (const SystemConstraints& s : constraintTable()) {
        if (s.code != p.crystalSystem) continue;
        for (const Constraint& c : s.rules) {
            const double have = valueOf(p.trialCell, c.quantity);
            const double want = c.toQuantity ? valueOf(p.trialCell, c.reference) : c.value;
            if (have == want) continue;
            const std::string name = nameOf(c.quantity);
            const std::string target = c.toQuantity ? std::string(nameOf(c.reference)) : shortest(c.value);
            const std::string fix = c.toQuantity ? shortest(want) : shortest(c.value);
            out.push_back(where + ": the trial " + name + " = " + shortest(have) + " breaks the " + system +
                          " constraint " + name + " = " + target + (c.toQuantity ? " (" + shortest(want) + ")" : "") +
                          "; " + consequence(c, p.trialCell) + "; give the trial " + name + " = " + fix + " for " +
                          article(system) + system + " cell");
        }
    }
    return out;
}

}  // namespace cohencell
