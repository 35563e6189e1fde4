/*
 * Builds the rows of the line table from the residual pass and gathers the sums behind its closing
 * statistics. buildTableRow runs once per line and updates the shared RunningSums, which
 * closingSums then reduces to the printed figures. clearTableRow resets a row but leaves those
 * sums as they are.
 */
#include "dspacing.hpp"

#include <cmath>
#include <limits>

#include "../fp_check.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

// Truncation toward zero into 32 bits; a value beyond the range cannot be
// shown in its 7-character column anyway, so it is held at the limit.
std::int32_t truncateToInt32(double value) {
    constexpr double kLimit = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (value >= kLimit) return std::numeric_limits<std::int32_t>::max();
    // The lower limit is the negated maximum, so both signs are held at the same magnitude.
    if (value <= -kLimit) return -std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void buildTableRow(const Reflection& reflection, const ResidualLine& residual, double dObs,
                   CorrectionCode correctionCode, double pi, RunningSums& sums, LineResult& row) {
    const CorrectionRules* rules = correctionRules(correctionCode);
    // An unknown code counts as one whose corrected angle comes from Qcor.
    const bool fromQcor = rules == nullptr || rules->twoThetaCorFromQcor;
    row.h = reflection.h;
    row.k = reflection.k;
    row.l = reflection.l;
    row.twoThetaObs = reflection.twoThetaObs;
    row.twoThetaCor = fromQcor ? residual.twoThetaCorRadians * 180.0 / pi : reflection.twoThetaCor;
    // thetaCalc is theta, not 2-theta, hence 360 where the line above has 180: 0.25 radians gives
    // 28.65 degrees.
    row.twoThetaCalc = residual.thetaCalc * 360.0 / pi;
    row.deltaTwoTheta = row.twoThetaCalc - row.twoThetaCor;
    // Undoes the sign of vc, giving 100000 (Qcalc - Qcor). The row shows it truncated while the
    // sum takes it whole: 2.7 prints as 2 but adds 2.7.
    const double misfit = -residual.vc;
    row.vcTimes1e5 = truncateToInt32(misfit);
    row.dObs = dObs;
    row.dCalc = residual.dCalc;
    row.dDiff = residual.dDiff;
    sums.sumDelta = watched(sums.sumDelta + row.deltaTwoTheta);
    sums.sumDeltaSquared = watched(sums.sumDeltaSquared + row.deltaTwoTheta * row.deltaTwoTheta);
    sums.sumVcTimes1e5 = watched(sums.sumVcTimes1e5 + misfit);
}

void clearTableRow(const Reflection& reflection, LineResult& row) {
    const LineResult before;
    row.twoThetaCor = reflection.twoThetaCor;
    row.twoThetaCalc = before.twoThetaCalc;
    row.deltaTwoTheta = before.deltaTwoTheta;
    row.vcTimes1e5 = before.vcTimes1e5;
    row.dCalc = before.dCalc;
    row.dDiff = before.dDiff;
}

ResidualSums closingSums(const RunningSums& sums, int lineCount) {
    ResidualSums stats;
    stats.sumDelta = sums.sumDelta;
    stats.sumVcTimes1e5 = sums.sumVcTimes1e5;
    // Misfits of 0.01, -0.01 and 0.02 give sqrt(0.0006 / 2) = 0.0173.
    const int denominator = lineCount - 1;
    if (denominator <= 0) {
        stats.sdDefined = false;
    } else {
        stats.sdDelta = std::sqrt(sums.sumDeltaSquared / static_cast<double>(denominator));
    }
    return stats;
}

}  // namespace cohencell
