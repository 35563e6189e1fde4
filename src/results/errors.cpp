/*
 * Compares each observed line with the refined model and carries the uncertainty of the fit over
 * to the reported cell. residualLine yields the per-line misfit, and varianceFactor scales a
 * weighted sum of squares by the degrees of freedom and the determinant. propagateCellErrors
 * combines that factor with the cofactor matrix and a derivative matrix to get the errors of
 * lengths, angles, instrumental slots and volume. axialRatios then needs only lengths and their
 * errors.
 */
#include "errors.hpp"

#include <cmath>

#include "../fp_check.hpp"
#include "../rules/tables.hpp"

namespace cohencell {

ResidualLine residualLine(const ResidualInputs& in, const CoefficientRow& t, double qObs, double qTrial,
                          double dObs) {
    const ParameterVector& p = *in.refined;
    const ParameterVector& dp = *in.shifts;
    const double lambda = in.wavelength;
    ResidualLine out;
    double q = 0.0;
    // Slots 1-6 are the cell part of the model; the instrumental slots 7-9 are taken off the
    // observed side below.
    for (int j = 1; j <= 6; ++j) q = q + t[j] * p[j];
    out.qCalc = watched(q);
    const SystemRules* system = systemRules(in.crystalSystem);
    // When the system's cell is not refined, d comes from the trial Q, while qCalc and the
    // residual still use the sum above.
    const bool cellRefined = system == nullptr || system->cellRefined;
    out.dCalc = watchedQuotient(1.0, cellRefined ? std::sqrt(out.qCalc) : std::sqrt(qTrial));
    // Bragg's law: wavelength 1.5 with d = 1.5 gives sin(theta) = 0.5, or 30 degrees. A wavelength
    // above 2d has no angle, and asin returns NaN.
    out.thetaCalc = watched(std::asin(watchedQuotient(lambda, 2.0 * out.dCalc)));
    out.qCor = watched(qObs - (t[7] * dp[7] + t[8] * dp[8] + t[9] * dp[9]));
    out.residual = watched(out.qCalc - out.qCor);
    const CorrectionRules* rules = correctionRules(in.correctionCode);
    // For other codes twoThetaCorRadians stays 0, and buildTableRow uses the reflection's own
    // corrected angle.
    if (rules != nullptr && rules->twoThetaCorFromQcor) {
        out.twoThetaCorRadians = watched(2.0 * std::asin(std::sqrt(out.qCor) * lambda / 2.0));
    }
    out.vc = watched(-(out.residual * 100000.0));
    out.dDiff = watched(out.dCalc - dObs);
    return out;
}

// Dividing by det here lets the propagation work with plain cofactors, since an inverse matrix
// element is cofactor / det. A sum of 0.0006 with 3 degrees of freedom and det 0.5 gives 0.0002 /
// 0.5 = 0.0004. The degrees of freedom must be above zero.
double varianceFactor(double weightedSum, int degreesOfFreedom, double det) {
    const double s2 = weightedSum / static_cast<double>(degreesOfFreedom);
    return watchedQuotient(s2, det);
}

CellErrors propagateCellErrors(const PropagationInputs& in) {
    // Row i stands for a reported quantity (1-3 lengths, 4-6 angles, 7-9 instrumental slots) and
    // column j for a fitted slot. Rows 1-6 stay zero if the cell is not refined, so their errors
    // come out as 0.
    Matrix9 w{};
    std::array<double, 7> x{};  // a, b, c, R1, R2, R3
    const SystemRules* rules = systemRules(in.crystalSystem);
    if (rules != nullptr && rules->cellRefined) {
        const double a = in.a, b = in.b, c = in.c;
        const double ca = in.cosAlpha, cb = in.cosBeta, cg = in.cosGamma;
        const double sa = watched(std::sqrt(1.0 - ca * ca));
        const double sb = watched(std::sqrt(1.0 - cb * cb));
        const double sg = watched(std::sqrt(1.0 - cg * cg));
        x[1] = a;
        x[2] = b;
        x[3] = c;

        // For a right-angled cell a = p1^(-1/2), whose derivative is -a^3 / 2: a = 4 gives -32.
        // The terms with cosines vanish there.
        w[1][1] = -(a * a * a) / 2.0;
        w[1][2] = -(a * (b * b) * (cg * cg)) / 2.0;
        w[1][3] = -(a * (c * c) * (cb * cb)) / 2.0;
        w[1][4] = -(a * b * c * cb * cg) / 2.0;
        w[1][5] = -((a * a) * c * cb) / 2.0;
        w[1][6] = -((a * a) * b * cg) / 2.0;

        w[2][1] = -((a * a) * b * (cg * cg)) / 2.0;
        w[2][2] = -(b * b * b) / 2.0;
        w[2][3] = -(b * (c * c) * (ca * ca)) / 2.0;
        w[2][4] = -((b * b) * c * ca) / 2.0;
        w[2][5] = -(a * b * c * ca * cg) / 2.0;
        w[2][6] = -(a * (b * b) * cg) / 2.0;

        w[3][1] = -((a * a) * c * (cb * cb)) / 2.0;
        w[3][2] = -((b * b) * c * (ca * ca)) / 2.0;
        w[3][3] = -(c * c * c) / 2.0;
        w[3][4] = -(b * (c * c) * ca) / 2.0;
        w[3][5] = -(a * (c * c) * cb) / 2.0;
        w[3][6] = -(a * b * c * ca * cb) / 2.0;

        w[4][1] = watchedQuotient(-((a * a) * ((cg - ca * cb) * cb + (cb - ca * cg) * cg)), 2.0 * sa);
        w[4][2] = -((b * b) * sa * ca) / 2.0;
        w[4][3] = -((c * c) * sa * ca) / 2.0;
        w[4][4] = -(b * c * sa) / 2.0;
        w[4][5] = -(a * c * sa * cg) / 2.0;
        w[4][6] = -(a * b * sa * cb) / 2.0;

        w[5][1] = -((a * a) * sb * cb) / 2.0;
        w[5][2] = watchedQuotient(-((b * b) * ((ca - cb * cg) * cg + (cg - cb * ca) * ca)), 2.0 * sb);
        w[5][3] = -((c * c) * sb * cb) / 2.0;
        w[5][4] = -(b * c * sb * cg) / 2.0;
        w[5][5] = -(a * c * sb) / 2.0;
        w[5][6] = -(a * b * sb * ca) / 2.0;

        w[6][1] = -((a * a) * sg * cg) / 2.0;
        w[6][2] = -((b * b) * sg * cg) / 2.0;
        w[6][3] = watchedQuotient(-((c * c) * ((cb - cg * ca) * ca + (ca - cg * cb) * cb)), 2.0 * sg);
        w[6][4] = -(b * c * sg * cb) / 2.0;
        w[6][5] = -(a * c * sg * ca) / 2.0;
        w[6][6] = -(a * b * sg) / 2.0;

        // R_I: reciprocal of the derivative of ln V with respect to angle I.
        const double s2 = (1.0 - ca * ca) + 2.0 * ca * cb * cg - cb * cb - cg * cg;
        x[4] = watchedQuotient(s2, (ca - cb * cg) * sa);
        x[5] = watchedQuotient(s2, (cb - cg * ca) * sb);
        x[6] = watchedQuotient(s2, (cg - ca * cb) * sg);
        for (int i = 1; i <= 6; ++i) watchValues(std::span(w[i]).subspan(1, 6));
    }
    // The instrumental slots are reported as fitted, so their variances pass through unchanged.
    w[7][7] = w[8][8] = w[9][9] = 1.0;

    const Matrix9& cov = *in.cofactors;
    const int m = in.workingSize;
    Matrix9 y{};
    for (int i = 1; i <= m; ++i) {
        for (int j = i; j <= m; ++j) {
            double sum = 0.0;
            for (int k = 1; k <= m; ++k) {
                for (int l = k; l <= m; ++l) {
                    // Only one triangle of cov is read. For a diagonal element the factor 2 stands
                    // in for the mirrored term: weights 1 and 1 with cofactors 1, 0.5 and 1 give 1
                    // + 2 x 0.5 + 1 = 3.
                    const double f = k == l ? 1.0 : 2.0;
                    sum = sum + f * w[i][k] * w[j][l] * cov[k][l];
                }
            }
            y[i][j] = watched(sum);  // before the copies below overwrite some
        }
    }

    // Lengths (and, rhombohedral, angles) that the system makes equal share one variance.
    if (rules != nullptr && rules->copiesLengthVariances) {
        const double lengths[4] = {0.0, in.a, in.b, in.c};
        for (int i = 1; i <= 3; ++i) {
            for (int j = i; j <= 3; ++j) {
                // The match is exact, so it relies on equal lengths being identical to the last
                // bit. With a = b but a different c, only columns 1 and 2 are overwritten.
                // Covariances get the variance too, because equal lengths move together.
                if (lengths[j] == in.a) y[i][j] = y[1][1];
                if (rules->copiesAngleVariances) y[i + 3][j + 3] = y[4][4];
            }
        }
        // With a and b equivalent, b varies with c just as a does.
        if (rules->mirrorsBCCovariance) y[2][3] = y[1][3];
    }

    std::array<double, kSlots + 1> sigma{};
    // Slots beyond the working size keep an error of 0.
    for (int k = 1; k <= m; ++k) sigma[k] = watched(std::sqrt(y[k][k] * in.varianceFactor));
    // rebuildRefinedCell takes gamma* from the trial gamma in this case, so the fit gives gamma no
    // error.
    if (rules != nullptr && rules->gammaFromTrial) sigma[6] = 0.0;
    CellErrors out;
    out.a = sigma[1];
    out.b = sigma[2];
    out.c = sigma[3];
    out.alphaRadians = sigma[4];
    out.betaRadians = sigma[5];
    out.gammaRadians = sigma[6];
    for (int k = 7; k <= kSlots; ++k) out.instrumental[k] = sigma[k];

    double sum = 0.0;
    // Near a right angle R becomes huge and the angle has no first-order effect on the volume, so
    // its terms are dropped. The lower bound also drops entries of x left at 0.
    auto usable = [](double v) {
        const double magnitude = std::fabs(v);
        return !(magnitude > 1e10 || magnitude < 1e-10);
    };
    for (int i = 1; i <= 6; ++i) {
        for (int j = i; j <= 6; ++j) {
            if (!usable(x[i]) || !usable(x[j])) continue;
            const double f = i == j ? 1.0 : 2.0;
            // Each length is its own divisor, as V is proportional to it. In a cubic cell the
            // weights add up to nine equal terms y[1][1] / a^2, so the relative error of V is
            // three times that of a.
            sum = sum + f * y[i][j] / (x[i] * x[j]);
        }
    }
    // The absolute value keeps a negative sum from turning the root into NaN.
    out.volume = watched(in.volume * std::sqrt(std::fabs(in.varianceFactor * sum)));
    return out;
}

AxialRatios axialRatios(double a, double b, double c, double sa, double sb, double sc, CrystalSystem system) {
    AxialRatios r;
    const SystemRules* rules = systemRules(system);
    // An unknown system, or one with no ratio to report, leaves all six fields at 0.
    const RatioKind kind = rules == nullptr ? RatioKind::None : rules->info.ratios;
    if (kind == RatioKind::ABAndCB) {
        r.aOverB = watchedQuotient(a, b);
        r.cOverB = watchedQuotient(c, b);
        const double ea = watchedQuotient(sa, a), eb = watchedQuotient(sb, b), ec = watchedQuotient(sc, c);
        // Relative errors add in quadrature, with no covariance between the lengths: a = 8 and b =
        // 4 with errors 0.024 and 0.016 give 2 x sqrt(0.003^2 + 0.004^2) = 0.01.
        r.sdAOverB = watched(r.aOverB * std::sqrt(ea * ea + eb * eb));
        r.sdCOverB = watched(r.cOverB * std::sqrt(ec * ec + eb * eb));
    } else if (kind == RatioKind::CA) {
        r.cOverA = watchedQuotient(c, a);
        const double ea = watchedQuotient(sa, a), ec = watchedQuotient(sc, c);
        r.sdCOverA = watched(r.cOverA * std::sqrt(ec * ec + ea * ea));
    }
    return r;
}

}  // namespace cohencell
