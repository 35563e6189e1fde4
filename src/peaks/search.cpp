// The peak search: a peak is a minimum of the smoothed second derivative
// that stands out of the counting noise. The second derivative is a
// Savitzky-Golay filter (quadratic over about one FWHM of points), a linear
// sum of the counts, so its variance is the sum of the squared weights times
// the counts' variances, and z = -y''/esd(y'') is a normal deviate where
// there is no peak. A slowly varying background has almost no curvature and
// needs no subtracting first.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "steps.hpp"

namespace cohencell::peaks {

double kAlpha2Position(double twoTheta1, const PeakSettings& r) {
    if (!(r.kAlpha2 > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double sine = r.kAlpha2 / r.kAlpha1 * std::sin(twoTheta1 * std::numbers::pi / 360.0);
    if (!(sine < 1.0)) return std::numeric_limits<double>::quiet_NaN();
    return 360.0 / std::numbers::pi * std::asin(sine);
}

std::vector<Candidate> searchPeaks(const std::vector<double>& x, const std::vector<double>& y,
                                   const std::vector<double>& variance, double widthPoints, double level,
                                   const PeakSettings& radiation) {
    const int n = static_cast<int>(y.size());
    const int h = std::clamp(static_cast<int>(std::lround(0.5 * widthPoints)), 2, 60);
    const std::vector<double> w2 = savitzkyGolay(h, 2, 2);
    const std::vector<double> smooth = applyFilter(y, savitzkyGolay(std::max(1, h / 2), 2, 0));
    std::vector<double> z(y.size(), 0.0), curvature(y.size(), 0.0);
    for (int i = h; i + h < n; ++i) {
        double d2 = 0.0, var = 0.0;
        for (int k = -h; k <= h; ++k) {
            const double c = w2[static_cast<std::size_t>(k + h)];
            d2 += c * y[static_cast<std::size_t>(i + k)];
            var += c * c * std::max(variance[static_cast<std::size_t>(i + k)], 1.0);
        }
        curvature[static_cast<std::size_t>(i)] = -d2;
        z[static_cast<std::size_t>(i)] = -d2 / std::sqrt(var);
    }
    // Local maxima of z over +-h/2 points (a wiggle of the noise on the
    // flank of one minimum is not a second peak).
    const int reach = std::max(1, h / 2);
    std::vector<Candidate> found;
    for (int i = h; i + h < n; ++i) {
        const double zi = z[static_cast<std::size_t>(i)];
        if (!(zi >= level)) continue;
        bool highest = true;
        for (int k = std::max(0, i - reach); k <= std::min(n - 1, i + reach) && highest; ++k)
            if (k != i) highest = z[static_cast<std::size_t>(k)] < zi || (z[static_cast<std::size_t>(k)] == zi && k > i);
        if (!highest) continue;
        Candidate c;
        c.index = i;
        c.twoTheta = x[static_cast<std::size_t>(i)];
        c.z = zi;
        c.curvature = curvature[static_cast<std::size_t>(i)];
        // A shoulder: no maximum of the smoothed counts within h points.
        c.shoulder = true;
        for (int k = std::max(1, i - h); k <= std::min(n - 2, i + h) && c.shoulder; ++k)
            c.shoulder = !(smooth[static_cast<std::size_t>(k)] >= smooth[static_cast<std::size_t>(k - 1)] &&
                           smooth[static_cast<std::size_t>(k)] >= smooth[static_cast<std::size_t>(k + 1)]);
        found.push_back(c);
    }
    if (!(radiation.kAlpha2 > 0.0)) return found;
    // Kalpha2 components: a candidate within half a width of the Kalpha2
    // position of a stronger one, with no more curvature than 1.5 times the
    // ratio of that one's, belongs to its doublet.
    const double step = (x.back() - x.front()) / (n - 1);
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return found[a].curvature > found[b].curvature; });
    std::vector<bool> dropped(found.size(), false);
    for (std::size_t s : order) {
        if (dropped[s]) continue;
        const double alpha2 = kAlpha2Position(found[s].twoTheta, radiation);
        if (std::isnan(alpha2)) continue;
        for (std::size_t c = 0; c < found.size(); ++c) {
            if (c == s || dropped[c] || found[c].curvature > found[s].curvature) continue;
            if (std::fabs(found[c].twoTheta - alpha2) <= 0.5 * widthPoints * step &&
                found[c].curvature <= 1.5 * radiation.ratio * found[s].curvature)
                dropped[c] = true;
        }
    }
    std::vector<Candidate> kept;
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!dropped[i]) kept.push_back(found[i]);
    return kept;
}

}  // namespace cohencell::peaks
