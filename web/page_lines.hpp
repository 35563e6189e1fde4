// The calculated lines of the page's stick plot: every allowed line of the
// refined cell over the observed range of 2-theta, with the absences of a
// lattice centring that the user chooses or that the indexed lines imply.
//
// The centring the lines imply. Of the centrings whose reflection conditions
// (International Tables Vol. A, Table 2.2.13.1) every indexed line obeys,
// the most restrictive is taken: F (it keeps 1/4 of the reflections), R on
// hexagonal axes (1/3), then I, C, A, B (1/2 each), else P. A line set of a
// primitive lattice obeys a condition by chance: n lines drawn at random
// from the reflections of P all obey one that keeps a fraction f with
// probability about f^n. A centring is taken only when f^n <= 0.05
// (kCentringChanceLevel): 3 lines or more for F and R, 5 or more for I, C, A
// and B. The lines of a pattern are not drawn at random (low-angle lines
// come first), so this is a rule of thumb for the picture only; the
// refinement itself never uses a centring.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::page {

inline constexpr double kCentringChanceLevel = 0.05;
// The most lines one plot draws (a cell typed ten times too large would give
// millions, which no one can tell apart at any zoom).
inline constexpr double kMaxStickLines = 20000.0;
// The plot runs this far (degrees of 2-theta) beyond the outermost lines.
inline constexpr double kStickMargin = 3.0;

struct ImpliedCentring {
    Centring centring = Centring::P;
    std::string rule;  // one sentence: which centring, why, with the numbers
};

// The centring the indexed lines of `problem` imply, by the rule above.
ImpliedCentring impliedCentring(const Problem& problem);

struct StickLines {
    double from = 0.0, to = 0.0;          // degrees of 2-theta: the range drawn
    std::vector<CalculatedLine> lines;    // by increasing 2-theta
    std::string failure;                  // why none could be generated (the generator's message)
};

// The allowed lines of the refined cell (lineSettingsOf) with the centring's
// absences over the observed range, widened to `from`-`to` (degrees; the
// peaks of a list the lines were assigned from) when to > from, with
// kStickMargin on each side.
StickLines stickLines(const Problem& problem, const Result& result, Centring centring, double from = 0.0,
                      double to = 0.0);

}  // namespace cohencell::page
