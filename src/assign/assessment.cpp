/*
 * Judges a finished assignment by four figures: two figures of merit taken from the outcome, the
 * drift of the cell worked out line by line, and a count of assigned peaks. Each figure that
 * misses its level adds a phrase to the reasons, and the verdict is doubtful as soon as there is
 * one. The summary gives the figures and levels either way, then the verdict.
 */
#include "assessment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace cohencell::assign {

namespace {

// The pattern must take exactly one double; a result longer than 63 characters is cut, not
// overrun.
std::string text(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// The largest |d(refined) / d(start) - 1| over the lines written with a weight.
double driftOf(const AssignOutcome& o) {
    const QuadraticForm start = quadraticForm(o.startCell);
    const QuadraticForm refined = quadraticForm(o.problem.trialCell);
    double largest = 0.0;
    for (const ObservedLine& l : o.problem.lines) {
        // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
        if (!(l.weight > 0.0)) continue;
        const MillerIndex m{l.h, l.k, l.l};
        // q goes as 1/d², so the root of q0/q1 is d(refined)/d(start): q0 = 0.25 and q1 = 0.2401
        // give 2.0408/2, a drift of 0.0204.
        const double q0 = qOf(start, m), q1 = qOf(refined, m);
        if (!(q0 > 0.0) || !(q1 > 0.0)) continue;
        largest = std::max(largest, std::fabs(std::sqrt(q0 / q1) - 1.0));
    }
    return largest;
}

}  // namespace

Assessment assess(const AssignOutcome& o) {
    Assessment a;
    a.m20Defined = o.merit.m20.defined;
    a.m20Lines = o.merit.m20.lines;
    a.m20 = o.merit.m20.value;
    a.fnDefined = o.merit.fN.defined;
    a.fnLines = o.merit.fN.lines;
    a.fn = o.merit.fN.value;
    a.drift = driftOf(o);
    for (const PeakAssignment& p : o.peaks) {
        a.assigned += p.status == PeakStatus::Assigned;
        a.considered += !p.kAlpha2 && p.status != PeakStatus::Standard;
    }
    a.driftLevel = std::accumulate(std::begin(kRelativeWindows), std::end(kRelativeWindows), 0.0);
    // The figures' names, M20 and F30 or fewer lines ("M" + a number made with
    // snprintf: GCC 12 warns, wrongly, of an overlap in the concatenation).
    char names[2][16];
    std::snprintf(names[0], sizeof names[0], "M%d", a.m20Lines);
    std::snprintf(names[1], sizeof names[1], "F%d", a.fnLines);
    const std::string m = names[0], f = names[1];
    // An undefined figure of merit gives no reason; only the summary mentions it.
    if (a.m20Defined && a.m20 < kDeWolffLevel)
        a.reasons.push_back(m + " = " + text("%.1f", a.m20) + " is below de Wolff's " + text("%.0f", kDeWolffLevel));
    if (a.fnDefined && a.fn < kSmithSnyderLevel)
        a.reasons.push_back(f + " = " + text("%.1f", a.fn) + " is below " + text("%.0f", kSmithSnyderLevel));
    if (a.drift > a.driftLevel)
        a.reasons.push_back("the cell moved " + text("%.2f", 100.0 * a.drift) + " % in d from the start cell, beyond the " +
                            text("%.2f", 100.0 * a.driftLevel) + " % the windows reach");
    // Doubling keeps the test in integers: 7 of 15 is doubtful (14 < 15), while 8 of 16, exactly
    // half, and 0 of 0 pass.
    if (2 * a.assigned < a.considered)
        a.reasons.push_back("only " + std::to_string(a.assigned) + " of " + std::to_string(a.considered) +
                            " peaks are assigned, fewer than half");
    // assignInto quotes the first reason whenever this is set, so it must never be true with an
    // empty list.
    a.doubtful = !a.reasons.empty();
    std::string figures;
    figures += a.m20Defined ? m + " = " + text("%.1f", a.m20) : "M20 undefined";
    figures += a.fnDefined ? ", " + f + " = " + text("%.1f", a.fn) : ", F_N undefined";
    figures += " (levels " + text("%.0f", kDeWolffLevel) + " and " + text("%.0f", kSmithSnyderLevel) + "), drift " +
               text("%.2f", 100.0 * a.drift) + " % in d (level " + text("%.2f", 100.0 * a.driftLevel) + " %), " +
               std::to_string(a.assigned) + " of " + std::to_string(a.considered) + " peaks assigned (level half)";
    if (!a.doubtful) {
        a.summary = figures + ": sound";
    } else {
        std::string why;
        for (std::size_t i = 0; i < a.reasons.size(); ++i) why += (i == 0 ? "" : "; ") + a.reasons[i];
        a.summary = figures + ": doubtful, " + why;
    }
    return a;
}

}  // namespace cohencell::assign
