/*
 * Chooses a lattice centring from the indexed lines and generates the calculated lines for the
 * stick plot. impliedCentring tries the candidates in table order and returns the first that every
 * line obeys and that chance would rarely produce, with a sentence giving the reason. stickLines
 * takes a centring from its caller, implied or not, settles the range to draw and then asks the
 * generator for the lines in it.
 */
#include "page_lines.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cohencell::page {
namespace {

// The candidates, most restrictive first, with the fraction of the
// reflections of P that each keeps.
struct CentringCandidate {
    Centring centring;
    double kept;
    // Such a candidate is tried only when the problem's crystal system is Hexagonal.
    bool hexagonalAxesOnly;
};

constexpr CentringCandidate kCandidates[] = {
    {Centring::F, 0.25, false}, {Centring::R, 1.0 / 3.0, true}, {Centring::I, 0.5, false},
    {Centring::C, 0.5, false},  {Centring::A, 0.5, false},      {Centring::B, 0.5, false},
};


char letterOf(Centring c) {
    for (const CentringInfo& info : centringTable()) {
        if (info.centring == c) return info.letter;
    }
    return 'P';
}

const char* conditionOf(Centring c) {
    for (const CentringInfo& info : centringTable()) {
        if (info.centring == c) return info.condition;
    }
    // An empty string, not null, because callers append the result to a std::string.
    return "";
}

std::string chanceText(double p) {
    char text[32];
    // Below 0.001 three decimals would lose the digits, so the form changes: 0.015625 prints as
    // 0.016, but 0.25^10 as 9.5e-07.
    std::snprintf(text, sizeof text, p >= 0.001 ? "%.3f" : "%.1e", p);
    return text;
}

}  // namespace

ImpliedCentring impliedCentring(const Problem& problem) {
    const int n = static_cast<int>(problem.lines.size());
    ImpliedCentring implied;
    std::string obeyedButTooFew;
    for (const CentringCandidate& candidate : kCandidates) {
        if (candidate.hexagonalAxesOnly && problem.crystalSystem != CrystalSystem::Hexagonal) continue;
        // std::all_of is true for an empty range, so n > 0 keeps a problem without lines from
        // obeying everything; it ends as P.
        const bool all = n > 0 && std::all_of(problem.lines.begin(), problem.lines.end(), [&](const ObservedLine& l) {
                             return isAllowedByCentring(candidate.centring, MillerIndex{l.h, l.k, l.l});
                         });
        if (!all) continue;
        const double chance = std::pow(candidate.kept, n);
        const std::string letter(1, letterOf(candidate.centring));
        // For F, two lines give 0.0625 and are too few, while three give 0.0156 and are enough.
        // The first success returns, so F must stand before A, B and C, whose conditions F lines
        // also obey.
        if (chance <= kCentringChanceLevel) {
            implied.centring = candidate.centring;
            implied.rule = "Centring " + letter + " from the indices: all " + std::to_string(n) + " lines obey " +
                           conditionOf(candidate.centring) + ", which " + std::to_string(n) +
                           " lines of a primitive lattice would by chance with probability about " +
                           chanceText(chance) + " (at most " + chanceText(kCentringChanceLevel) + " to take it).";
            return implied;
        }
        // Only the first candidate turned down is kept for the sentence, which is the most
        // restrictive one.
        if (obeyedButTooFew.empty()) {
            obeyedButTooFew = letter + " (" + conditionOf(candidate.centring) + ", by chance with probability " +
                              chanceText(chance) + ")";
        }
    }
    implied.rule = obeyedButTooFew.empty()
                       ? "Centring P: no centring's condition holds for all " + std::to_string(n) + " indexed lines."
                       : "Centring P: the " + std::to_string(n) + " lines obey " + obeyedButTooFew +
                             ", too likely by chance (above " + chanceText(kCentringChanceLevel) + ") to take it.";
    return implied;
}

StickLines stickLines(const Problem& problem, const Result& result, Centring centring, double from, double to) {
    StickLines sticks;
    // An inverted range marks "nothing seen yet", so the first finite angle sets both ends. If it
    // is still inverted after the loop, the whole 0-180 is drawn.
    double low = 180.0, high = 0.0;
    if (to > from && std::isfinite(from) && std::isfinite(to)) {
        low = from;
        high = to;
    }
    for (const LineResult& line : result.lines) {
        if (!std::isfinite(line.twoThetaObs)) continue;
        low = std::min(low, line.twoThetaObs);
        high = std::max(high, line.twoThetaObs);
    }
    if (high < low) {
        low = 0.0;
        high = 180.0;
    }
    // The margin is cut at the ends of the scale: lines from 1.5 to 40 degrees give a range of 0
    // to 43.
    sticks.from = std::max(0.0, low - kStickMargin);
    sticks.to = std::min(180.0, high + kStickMargin);
    LineSettings settings = lineSettingsOf(problem, result, centring);
    settings.maxReflections = kMaxStickLines;
    try {
        for (const CalculatedLine& line : generateLinesToTwoTheta(settings, sticks.to)) {
            // The generator is given only an upper limit, so lines below the range are dropped
            // here.
            if (line.twoTheta >= sticks.from) sticks.lines.push_back(line);
        }
    } catch (const std::exception& e) {
        sticks.failure = e.what();
        // A failure leaves no lines but keeps the range, which was set before the try.
        sticks.lines.clear();
    }
    return sticks;
}

}  // namespace cohencell::page
