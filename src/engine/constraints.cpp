#include "constraints.hpp"

#include <cmath>
#include <cctype>
#include <cstdio>
#include <numbers>

#include "../input/correction.hpp"
#include "../input/read_warnings.hpp"
#include "../labels.hpp"
#include "../records.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

using Quantity = CellParameter;

double valueOf(const CellDimensions& cell, Quantity q) { return cellParameterValue(cell, q); }

const char* nameOf(Quantity q) { return cellParameterName(q); }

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

// The constraints of a system, from its dimensions in the crystal-system
// table, in the order a, b, c, alpha, beta, gamma; what a fixed angle does
// follows from how the fit treats its slot.
std::vector<Constraint> constraintsOf(const SystemRules& rules) {
    std::vector<Constraint> out;
    for (const CellParameter q : kCellParameters) {
        const CellParameterRule& r = rules.info.rule(q);
        if (r.rule == ParameterRule::Tied) out.push_back({q, true, r.tiedTo, 0.0, Effect::Tied});
        if (r.rule != ParameterRule::Fixed) continue;
        Effect effect = Effect::KeptAngle;
        if (rules.anglesFixedRight && (q == Quantity::Alpha || q == Quantity::Beta)) effect = Effect::HiddenAngle;
        if (rules.gammaFromTrial && q == Quantity::Gamma) effect = Effect::HexGamma;
        out.push_back({q, false, Quantity::A, r.fixedDegrees, effect});
    }
    return out;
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
    {
        for (const Constraint& c : constraintsOf(*rules)) {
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

namespace {

// "T.TRV line 7: reflection 3 (3 1 1)", or without the place.
std::string reflectionOf(const Problem& p, std::size_t index, bool place) {
    const ObservedLine& r = p.lines[index];
    const std::string where = place ? fileLineLabel(p.source, r.sourceLine) : std::string();
    return (where.empty() ? std::string() : where + ": ") + "reflection " + std::to_string(index + 1) + " (" +
           std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l) + ")";
}

bool diffractedAngle(double twoTheta) { return twoTheta > 0.0 && twoTheta < 180.0; }

// The fit takes a line's 1/d^2 = (2 sin theta / lambda)^2 and nothing else
// from its angle, so any 2-theta stands for the one between 0 and 180 with the
// same sin^2 theta. Both in degrees; theta as the refinement forms it.
double sameSineSquared(double twoTheta, double pi) {
    const double theta = twoTheta / 2.0 * pi / 180.0;
    return 2.0 * std::asin(std::fabs(std::sin(theta))) * 180.0 / pi;
}

std::string fittedAs(double corrected, double weight, double pi) {
    const std::string as = shortest(sameSineSquared(corrected, pi));
    std::string text = as == shortest(corrected)
                           ? "the refinement takes it as the back-reflection limit d = lambda / 2"
                           : "the refinement takes its 1/d^2 from sin^2 theta, as for a line at 2-theta " + as;
    return text + (weight != 0.0 ? ", and fits the cell to that" : " (its weight 0 keeps it out of the fit)");
}

constexpr const char* kOutside = "outside the 0 to 180 degrees of any diffracted line";

// The observed 2-theta is checked as typed: it is a measured angle, so a
// value outside 0 to 180 is a slip of the keyboard whatever the correction
// code; one warning per line. Code 1 then moves every line by the same known
// constants before the fit, so its corrected values are checked too, in one
// warning about the constants (the first line moved out of range is named,
// the others counted). The instrumental terms of codes 3 to 5 are known only
// after the fit and correct no angle before it. A corrected 2-theta of
// exactly 0, or one that is not finite, ends the refinement with its own
// message.
void angleWarnings(const Problem& p, NamedReflections& out, std::string& moved) {
    const double pi = std::numbers::pi;
    KnownCorrection known;
    const CorrectionRules* rules = correctionRules(p.correction.code);
    known.apply = rules != nullptr && rules->knownCorrection;
    known.constants = p.correction.constants;
    known.radius = p.radius;
    known.pi = pi;
    int movedMore = 0;
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        const ObservedLine& in = p.lines[i];
        if (!known.apply && diffractedAngle(in.twoThetaObs)) continue;  // nothing moves it
        Reflection line;
        line.twoThetaObs = in.twoThetaObs;
        line.twoThetaCor = in.twoThetaObs;
        InstrumentCoefficients unused;
        correctTwoTheta(known, line, unused);
        const double cor = line.twoThetaCor;
        if (cor == 0.0 || !std::isfinite(cor)) continue;
        if (!diffractedAngle(in.twoThetaObs)) {
            out.add(reflectionOf(p, i, true) + " is read with 2-theta " + shortest(in.twoThetaObs) + ", " + kOutside +
                    "; " + fittedAs(cor, in.weight, pi) + "; give the observed 2-theta in degrees, between 0 and 180");
        } else if (!diffractedAngle(cor) && !moved.empty()) {
            ++movedMore;
        } else if (!diffractedAngle(cor)) {
            const std::string where = fileLineLabel(p.source, in.sourceLine);
            moved = (where.empty() ? std::string() : where + ": ") + "the known correction of code 1 moves " +
                    reflectionOf(p, i, false) + " from 2-theta " + shortest(in.twoThetaObs) + " to " + shortest(cor) +
                    ", " + kOutside + "; " + fittedAs(cor, in.weight, pi);
        }
    }
    if (moved.empty()) return;
    if (movedMore > 0) moved += "; it moves " + std::to_string(movedMore) + " more reflection(s) out of that range";
    moved += "; check the zero error, SSD and mu given for code 1";
}

// A line's equation is multiplied by its weight w, so the normal equations
// add w^2 times the products of its coefficients (accumulateLine), and the
// weighted residual sum adds w r^2 (residualPass). Below 2^-511 the square is
// under the smallest normal double (2^-1022), at 2^512 and above it overflows.
constexpr double kSmallestWeight = 0x1p-511;
constexpr double kLargestWeight = 0x1p512;

void weightWarnings(const Problem& p, NamedReflections& out) {
    // The texts are formed only for a weight that is warned about.
    constexpr const char* square = ", whose square, the line's weight in the normal equations, ";
    constexpr const char* fix = "; give weights on a scale near 1";
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        const double w = p.lines[i].weight;
        const double size = std::fabs(w);
        if (w >= 0.0 && size < kLargestWeight && (size == 0.0 || size >= kSmallestWeight)) continue;
        const std::string has = reflectionOf(p, i, true) + " has the weight " + shortest(w);
        if (w < 0.0) {
            out.add(has + ": the normal equations take its square, so the fit counts it as " +
                    shortest(std::fabs(w)) + ", but the weighted residual sum takes it as it is and subtracts the "
                    "line's squared residual, so the standard errors come out too small, or the run fails on "
                    "them when the sum turns negative, and cohencell-diagnose gives the line's residual the wrong sign; give the weight as a positive "
                    "number");
        }
        if (size >= kLargestWeight) {
            out.add(has + square + "is beyond the largest double (about 1.8e308): the sums of the normal "
                    "equations overflow" + fix);
        } else if (size != 0.0 && size < kSmallestWeight) {
            const bool zero = size * size == 0.0;  // below half the smallest subnormal, 2^-1075
            out.add(has + square + (zero ? "is 0 in double precision: the line takes no part in the fit, as if its "
                                           "weight were 0"
                                         : "is below 2.2e-308, where double precision keeps only some of its "
                                           "digits: the line takes part with a weight rounded off") + fix);
        }
    }
}

}  // namespace

std::vector<std::string> observationWarnings(const Problem& p) {
    std::vector<std::string> out;
    NamedReflections angles("with 2-theta outside 0 to 180 degrees");
    std::string moved;
    angleWarnings(p, angles, moved);
    angles.appendTo(out, p.source);
    if (!moved.empty()) out.push_back(moved);
    NamedReflections weights("with a negative weight or one whose square leaves the range of double precision");
    weightWarnings(p, weights);
    weights.appendTo(out, p.source);
    return out;
}

std::string farFromTrialWarning(const Problem& p, const Result& r) {
    if (r.failure || !r.cell) return {};
    const SystemRules* rules = systemRules(p.crystalSystem);
    if (rules == nullptr) return {};
    std::string parts;
    bool far = false, allNano = true, allPico = true, allTheta = true;
    for (const CellParameter q : {CellParameter::A, CellParameter::B, CellParameter::C}) {
        if (!rules->info.refines(q)) continue;
        const double trial = cellParameterValue(p.trialCell, q);
        const double refined = cellParameterValue(
            CellDimensions{r.cell->a.value, r.cell->b.value, r.cell->c.value, 0.0, 0.0, 0.0}, q);
        if (!(trial > 0.0) || !std::isfinite(trial)) return {};
        const double ratio = refined / trial;
        const bool off = std::fabs(ratio - 1.0) > kFarFromTrial;
        far = far || off;
        allNano = allNano && ratio > 0.095 && ratio < 0.105;
        allPico = allPico && ratio > 95.0 && ratio < 105.0;
        allTheta = allTheta && ratio > 1.35 && ratio < 2.05;
        if (!off) continue;
        char text[160];
        std::snprintf(text, sizeof text, "%s%s = %.6g A against a trial %.6g A, %.3g times", parts.empty() ? "" : "; ",
                      cellParameterName(q), refined, trial, ratio);
        parts += text;
    }
    if (!far) return {};
    char cause[200];
    if (allNano) {
        std::snprintf(cause, sizeof cause,
                      "the wavelength %.10g looks like nanometres: in Angstrom it is %.10g", p.wavelength,
                      p.wavelength * 10.0);
    } else if (allPico) {
        std::snprintf(cause, sizeof cause,
                      "the wavelength %.10g looks like picometres: in Angstrom it is %.10g", p.wavelength,
                      p.wavelength / 100.0);
    } else if (allTheta) {
        std::snprintf(cause, sizeof cause,
                      "the 2-theta column may hold theta: a line at theta read as 2-theta gives a d 1.4 to 2 times "
                      "too large");
    } else {
        std::snprintf(cause, sizeof cause, "check the wavelength, the crystal-system code and the indices");
    }
    return (p.source.empty() ? std::string() : p.source + ": ") + "the refined cell is far from the trial cell (" +
           parts + "), more than the " + shortest(100.0 * kFarFromTrial) +
           " % a trial cell of the phase can be off by; " + cause;
}

std::string weightZeroWarning(const Problem& p, const Result& r) {
    if (r.failure || r.degreesOfFreedom <= 0) return {};
    // A weight whose square underflows to 0 leaves its line out of the fit as
    // a weight of 0 does.
    int zero = 0, vanishing = 0;
    for (const ObservedLine& line : p.lines) {
        zero += line.weight == 0.0 ? 1 : 0;
        vanishing += line.weight != 0.0 && line.weight * line.weight == 0.0 ? 1 : 0;
    }
    zero += vanishing;
    if (zero == 0) return {};
    // The variance of unit weight is the weighted residual sum over the
    // degrees of freedom, all lines less the refined parameters; the lines of
    // weight 0 add nothing to the sum, so the variances shrink by (D - N) / D.
    const int lines = static_cast<int>(p.lines.size());
    const int dof = r.degreesOfFreedom;
    const int left = dof - zero;
    std::string text = (p.source.empty() ? std::string() : p.source + ": ") + std::to_string(zero) +
                       " reflection(s) of weight 0" +
                       (vanishing > 0 ? " (or of a weight whose square is 0 in double precision)" : "") +
                       " count in the degrees of freedom, " + std::to_string(dof) + " = " +
                       std::to_string(lines) + " lines less " + std::to_string(lines - dof) +
                       " refined parameter(s), though they take no part in the fit, whose " +
                       std::to_string(lines - zero) + " line(s) leave ";
    text += left > 0 ? std::to_string(left) + ": the standard errors come out smaller than those lines give, by the "
                           "square root of " + std::to_string(left) + "/" + std::to_string(dof)
                     : "none: the standard errors rest on no scatter of those lines at all";
    return text + "; leave the lines of weight 0 out of the file for the standard errors of the lines in the fit";
}

}  // namespace cohencell
