/*
 * Computes both figures of merit from one list of indexed lines, sorted by observed Q so that the
 * first 20 or 30 are the lowest. For each figure it averages the misfit of those lines and lets
 * linesUpTo count the calculated lines up to the last of them. A figure with nothing to divide by
 * stays undefined, its value 0.
 */
#include "merit.hpp"

#include <algorithm>
#include <cmath>

namespace cohencell::assign {

namespace {

int linesUpTo(const std::vector<CalculatedLine>& calculated, double q) {
    // Lines of the same Q as the last indexed one count, up to the merge limit.
    const double limit = q * (1.0 + kEqualQRelative);
    return static_cast<int>(std::count_if(calculated.begin(), calculated.end(),
                                          [&](const CalculatedLine& l) { return l.q <= limit; }));
}

}  // namespace

FiguresOfMerit figuresOfMerit(std::vector<IndexedLine> indexed, const std::vector<CalculatedLine>& calculated) {
    std::sort(indexed.begin(), indexed.end(), [](const IndexedLine& a, const IndexedLine& b) { return a.qObs < b.qObs; });
    FiguresOfMerit f;
    const int n20 = std::min<int>(20, static_cast<int>(indexed.size()));
    if (n20 > 0) {
        double sum = 0.0;
        for (int i = 0; i < n20; ++i) sum += std::fabs(indexed[i].qObs - indexed[i].qCalc);
        DeWolff& m = f.m20;
        m.lines = n20;
        m.meanDeltaQ = sum / n20;
        // The larger Q of the last line sets the limit, so its own calculated line counts even
        // when it lies above the observed one.
        m.calculated = linesUpTo(calculated, std::max(indexed[n20 - 1].qObs, indexed[n20 - 1].qCalc));
        m.defined = m.meanDeltaQ > 0.0 && m.calculated > 0;
        // With Q 0.4 for the last line, a mean misfit of 0.0002 and 25 calculated lines this gives
        // 0.4 / (2 * 0.0002 * 25) = 40.
        if (m.defined) m.value = indexed[n20 - 1].qObs / (2.0 * m.meanDeltaQ * m.calculated);
    }
    const int n30 = std::min<int>(30, static_cast<int>(indexed.size()));
    if (n30 > 0) {
        double sum = 0.0;
        for (int i = 0; i < n30; ++i) sum += std::fabs(indexed[i].twoThetaObs - indexed[i].twoThetaCalc);
        SmithSnyder& s = f.fN;
        s.lines = n30;
        s.meanDeltaTwoTheta = sum / n30;
        s.possible = linesUpTo(calculated, std::max(indexed[n30 - 1].qObs, indexed[n30 - 1].qCalc));
        s.defined = s.meanDeltaTwoTheta > 0.0 && s.possible > 0;
        if (s.defined) s.value = (1.0 / s.meanDeltaTwoTheta) * (static_cast<double>(n30) / s.possible);
    }
    return f;
}

}  // namespace cohencell::assign
