/*
 * Turns a cell into its reciprocal and back with one routine, transformCell, and rebuilds the
 * refined direct cell from fitted quadratic-form coefficients. The trial path goes from degrees to
 * radians to reciprocal lengths and cosines. The refined path adds shifts to the trial
 * coefficients, reads reciprocal lengths and angles from the sums and transforms those back.
 * Direct angles stay cosines until finishRefinedAngles, which must follow rebuildRefinedCell.
 */
#include "cell.hpp"

#include <cmath>

#include "../fp_check.hpp"
#include "../rules/tables.hpp"

namespace cohencell {

TransformedCell transformCell(double p1, double p2, double p3, double t1, double t2, double t3) {
    const double s1 = std::sin(t1), s2 = std::sin(t2), s3 = std::sin(t3);
    const double c1 = std::cos(t1), c2 = std::cos(t2), c3 = std::cos(t3);
    TransformedCell out;
    // The volume of a cell with these angles and unit edges: 1 for three right angles, 0 for three
    // of 120 degrees, where the divisions below have a zero divisor.
    out.s = watched(std::sqrt((1.0 - c1 * c1) + 2.0 * (c3 * (c1 * c2)) - c2 * c2 - c3 * c3));
    out.volume = watched((out.s * p1) * (p2 * p3));
    out.inverseVolume = watchedQuotient(1.0, out.volume);
    out.q1 = watchedQuotient(s1, out.s * p1);
    out.q2 = watchedQuotient(s2, out.s * p2);
    out.q3 = watchedQuotient(s3, out.s * p3);
    // With t1 = t2 = 90 and t3 = 120 degrees, cosPhi3 is (0 + 0.5) / 1 = 0.5, an angle of 60
    // degrees.
    out.cosPhi1 = watchedQuotient(c2 * c3 - c1, s2 * s3);
    out.cosPhi2 = watchedQuotient(c3 * c1 - c2, s3 * s1);
    out.cosPhi3 = watchedQuotient(c1 * c2 - c3, s1 * s2);
    return out;
}

CellRadians trialCellRadians(const CellDimensions& trial, double pi) {
    return CellRadians{trial.a,
                       trial.b,
                       trial.c,
                       watched(trial.alpha * pi / 180.0),
                       watched(trial.beta * pi / 180.0),
                       watched(trial.gamma * pi / 180.0)};
}

ReciprocalCell trialReciprocalCell(const CellRadians& trial) {
    const TransformedCell t = transformCell(trial.a, trial.b, trial.c, trial.alpha, trial.beta, trial.gamma);
    return ReciprocalCell{t.q1, t.q2, t.q3, t.cosPhi1, t.cosPhi2, t.cosPhi3};
}

namespace {

// An arc cosine of exactly 0 (a cosine of exactly 1) is taken as pi.
double angleOf(double cosine, double pi) {
    const double angle = watched(std::acos(cosine));
    return angle == 0.0 ? pi : angle;
}

}  // namespace

RefinedCell rebuildRefinedCell(const ParameterVector& trial, const ParameterVector& shifts, int workingSize,
                               CrystalSystem crystalSystem, double trialGammaRadians, double pi) {
    RefinedCell r;
    ParameterVector& p = r.parameters;
    // Slots above workingSize stay 0, so an angle slot left out of the fit gives cosine 0, a right
    // angle.
    for (int k = 1; k <= workingSize; ++k) p[k] = watched(trial[k] + shifts[k]);
    r.aStar = watched(std::sqrt(p[1]));
    r.bStar = watched(std::sqrt(p[2]));
    r.cStar = watched(std::sqrt(p[3]));
    // Slot 4 holds 2 b* c* cos(alpha*): 0.02 with b* = 0.2 and c* = 0.1 gives 0.02 / 0.04 = 0.5.
    double cosAlphaStar = watchedQuotient(p[4], (r.bStar * r.cStar) * 2.0);
    double cosBetaStar = watchedQuotient(p[5], (r.cStar * r.aStar) * 2.0);
    double cosGammaStar = watchedQuotient(p[6], (r.aStar * r.bStar) * 2.0);
    const SystemRules* rules = systemRules(crystalSystem);
    // Slot 6 takes no part in a hexagonal fit: gamma* follows the trial gamma.
    if (rules != nullptr && rules->gammaFromTrial) cosGammaStar = -std::cos(trialGammaRadians);
    r.alphaStarRadians = angleOf(cosAlphaStar, pi);
    r.betaStarRadians = angleOf(cosBetaStar, pi);
    r.gammaStarRadians = angleOf(cosGammaStar, pi);
    const TransformedCell direct =
        transformCell(r.aStar, r.bStar, r.cStar, r.alphaStarRadians, r.betaStarRadians, r.gammaStarRadians);
    r.a = direct.q1;
    r.b = direct.q2;
    r.c = direct.q3;
    r.cosAlpha = direct.cosPhi1;
    r.cosBeta = direct.cosPhi2;
    r.cosGamma = direct.cosPhi3;
    // The transform was fed the reciprocal cell, so its inverse volume is the direct one.
    r.volume = direct.inverseVolume;
    return r;
}

void finishRefinedAngles(RefinedCell& cell, CrystalSystem crystalSystem, double pi) {
    cell.alpha = angleOf(cell.cosAlpha, pi) * 180.0 / pi;
    cell.beta = angleOf(cell.cosBeta, pi) * 180.0 / pi;
    cell.gamma = angleOf(cell.cosGamma, pi) * 180.0 / pi;
    const SystemRules* rules = systemRules(crystalSystem);
    // Sets exactly 90, free of arc cosine rounding; gamma keeps its computed value.
    if (rules != nullptr && rules->anglesFixedRight) {
        cell.alpha = 90.0;
        cell.beta = 90.0;
    }
}

}  // namespace cohencell
