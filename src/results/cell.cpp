#include "cell.hpp"

#include <cmath>

namespace cohencell {

TransformedCell transformCell(double p1, double p2, double p3, double t1, double t2, double t3) {
    const double s1 = std::sin(t1), s2 = std::sin(t2), s3 = std::sin(t3);
    const double c1 = std::cos(t1), c2 = std::cos(t2), c3 = std::cos(t3);
    TransformedCell out;
    out.s = std::sqrt((1.0 - c1 * c1) + 2.0 * (c3 * (c1 * c2)) - c2 * c2 - c3 * c3);
    out.volume = (out.s * p1) * (p2 * p3);
    out.inverseVolume = 1.0 / out.volume;
    out.q1 = s1 / (out.s * p1);
    out.q2 = s2 / (out.s * p2);
    out.q3 = s3 / (out.s * p3);
    out.cosPhi1 = (c2 * c3 - c1) / (s2 * s3);
    out.cosPhi2 = (c3 * c1 - c2) / (s3 * s1);
    out.cosPhi3 = (c1 * c2 - c3) / (s1 * s2);
    return out;
}

ReciprocalCell trialReciprocalCell(CellDimensions& trial, double pi) {
    trial.alpha = trial.alpha * pi / 180.0;
    trial.beta = trial.beta * pi / 180.0;
    trial.gamma = trial.gamma * pi / 180.0;
    const TransformedCell t = transformCell(trial.a, trial.b, trial.c, trial.alpha, trial.beta, trial.gamma);
    return ReciprocalCell{t.q1, t.q2, t.q3, t.cosPhi1, t.cosPhi2, t.cosPhi3};
}

namespace {

// An arc cosine of exactly 0 (a cosine of exactly 1) is taken as pi.
double angleOf(double cosine, double pi) {
    const double angle = std::acos(cosine);
    return angle == 0.0 ? pi : angle;
}

}  // namespace

RefinedCell rebuildRefinedCell(const ParameterVector& trial, const ParameterVector& shifts, int workingSize,
                               std::int32_t crystalSystem, double trialGammaRadians, double pi) {
    RefinedCell r;
    ParameterVector& p = r.parameters;
    for (int k = 1; k <= workingSize; ++k) p[k] = trial[k] + shifts[k];
    ReciprocalCell& star = r.reciprocal;
    star.aStar = std::sqrt(p[1]);
    star.bStar = std::sqrt(p[2]);
    star.cStar = std::sqrt(p[3]);
    double cosAlphaStar = p[4] / ((star.bStar * star.cStar) * 2.0);
    double cosBetaStar = p[5] / ((star.cStar * star.aStar) * 2.0);
    double cosGammaStar = p[6] / ((star.aStar * star.bStar) * 2.0);
    // Slot 6 takes no part in a hexagonal fit: gamma* follows the trial gamma.
    if (crystalSystem == kHexagonal) cosGammaStar = -std::cos(trialGammaRadians);
    star.alphaStar = angleOf(cosAlphaStar, pi);
    star.betaStar = angleOf(cosBetaStar, pi);
    star.gammaStar = angleOf(cosGammaStar, pi);
    const TransformedCell direct =
        transformCell(star.aStar, star.bStar, star.cStar, star.alphaStar, star.betaStar, star.gammaStar);
    r.cell = CellDimensions{direct.q1, direct.q2, direct.q3, direct.cosPhi1, direct.cosPhi2, direct.cosPhi3};
    r.volume = direct.inverseVolume;
    return r;
}

void finishRefinedAngles(CellDimensions& cell, std::int32_t crystalSystem, double pi) {
    cell.alpha = angleOf(cell.alpha, pi) * 180.0 / pi;
    cell.beta = angleOf(cell.beta, pi) * 180.0 / pi;
    cell.gamma = angleOf(cell.gamma, pi) * 180.0 / pi;
    if (crystalSystem == kHexagonal) {
        cell.alpha = 90.0;
        cell.beta = 90.0;
    }
}

}  // namespace cohencell
