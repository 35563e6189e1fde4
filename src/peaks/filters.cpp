// Savitzky-Golay filters, the width estimate and the SNIP background.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "steps.hpp"

namespace cohencell::peaks {

// Fits a polynomial of degree `order` to 2h+1 evenly spaced points by least squares and returns
// the weights that give its `derivative`-th derivative at the middle point. `derivative` must not
// exceed `order`, and `order` must be below 2h+1 or the normal matrix is singular. Positions are
// counted in points, so a derivative comes out per step, not per degree. With h = 2, order 2 and
// derivative 0 the weights are (-3, 12, 17, 12, -3)/35.
std::vector<double> savitzkyGolay(int h, int order, int derivative) {
    const int n = 2 * h + 1;
    Eigen::MatrixXd a(n, order + 1);
    for (int k = -h; k <= h; ++k)
        for (int j = 0; j <= order; ++j) a(k + h, j) = std::pow(static_cast<double>(k), j);
    // Row `derivative` of (A^T A)^-1 A^T gives the polynomial's coefficient
    // of k^d; the derivative at 0 is d! times it.
    const Eigen::MatrixXd solve = (a.transpose() * a).ldlt().solve(a.transpose());
    double factorial = 1.0;
    for (int i = 2; i <= derivative; ++i) factorial *= i;
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) w[static_cast<std::size_t>(k)] = factorial * solve(derivative, k);
    return w;
}

// weights[k + h] goes with y[i + k], unreversed, so a first-derivative filter keeps its sign. The
// weight count must be odd. Beyond the ends the end value is repeated: with five weights, y[0] is
// used three times at i = 0.
std::vector<double> applyFilter(const std::vector<double>& y, const std::vector<double>& weights) {
    const int n = static_cast<int>(y.size());
    const int h = static_cast<int>(weights.size()) / 2;
    std::vector<double> out(y.size(), 0.0);
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = -h; k <= h; ++k) s += weights[static_cast<std::size_t>(k + h)] * y[static_cast<std::size_t>(std::clamp(i + k, 0, n - 1))];
        out[static_cast<std::size_t>(i)] = s;
    }
    return out;
}

// Takes the median full width at half height of up to ten strong maxima, in the units of x;
// `fallback` comes back when there are too few points or no measurable peak.
double estimateWidth(const std::vector<double>& x, const std::vector<double>& y, double fallback) {
    const int n = static_cast<int>(y.size());
    if (n < 20) return fallback;
    const std::vector<double> smooth = applyFilter(y, savitzkyGolay(2, 2, 0));
    // A crude background: the running minimum over 2% of the points (at
    // least 15), which lies under every peak narrower than that.
    const int half = std::max(7, n / 100);
    std::vector<double> floor(y.size());
    for (int i = 0; i < n; ++i) {
        double m = smooth[static_cast<std::size_t>(i)];
        for (int k = std::max(0, i - half); k <= std::min(n - 1, i + half); ++k) m = std::min(m, smooth[static_cast<std::size_t>(k)]);
        floor[static_cast<std::size_t>(i)] = m;
    }
    // The strongest maxima, each the highest point within `half` of it and
    // clear of the counting noise.
    struct Top { int i; double net; };
    std::vector<Top> tops;
    for (int i = 1; i + 1 < n; ++i) {
        const double v = smooth[static_cast<std::size_t>(i)];
        bool highest = true;
        // On a flat top only the leftmost of the equal points passes, so a plateau counts once.
        for (int k = std::max(0, i - half); k <= std::min(n - 1, i + half) && highest; ++k)
            highest = smooth[static_cast<std::size_t>(k)] < v || k == i || (smooth[static_cast<std::size_t>(k)] == v && k > i);
        const double net = v - floor[static_cast<std::size_t>(i)];
        // Over a floor of 100 the net height must exceed 110; over a floor of 0, 20.
        if (highest && net > 10.0 * std::sqrt(std::max(floor[static_cast<std::size_t>(i)], 1.0)) + 10.0) tops.push_back({i, net});
    }
    std::sort(tops.begin(), tops.end(), [](const Top& a, const Top& b) { return a.net > b.net; });
    if (tops.size() > 10) tops.resize(10);
    std::vector<double> widths;
    for (const Top& t : tops) {
        const double base = floor[static_cast<std::size_t>(t.i)];
        const double level = base + t.net / 2.0;
        // Walk down each side to the half level; interpolate the crossing.
        const auto crossing = [&](int step) -> double {
            for (int k = t.i; k + step >= 0 && k + step < n && std::abs(k - t.i) <= half; k += step) {
                const double a = smooth[static_cast<std::size_t>(k)], b = smooth[static_cast<std::size_t>(k + step)];
                if (b <= level) {
                    // The walk starts above the level and stops at the first point not above it,
                    // so a > level >= b and the division is never by zero. With a = 60, b = 40 and
                    // level 50, f is 0.5.
                    const double f = (a - level) / (a - b);
                    return x[static_cast<std::size_t>(k)] + f * (x[static_cast<std::size_t>(k + step)] - x[static_cast<std::size_t>(k)]);
                }
            }
            // The half level was not reached before the end of the data or within the walk's
            // limit; such a peak gives no width.
            return std::numeric_limits<double>::quiet_NaN();
        };
        const double left = crossing(-1), right = crossing(1);
        if (!std::isnan(left) && !std::isnan(right)) widths.push_back(right - left);
    }
    if (widths.empty()) return fallback;
    std::sort(widths.begin(), widths.end());
    // For an even count this is the upper of the two middle widths.
    return widths[widths.size() / 2];
}

// Compresses the counts with a double logarithm of a square root, then lowers each point to the
// mean of its neighbours p points away wherever that is smaller, for p from 1 to `window`.
// Negative counts are taken as 0.
std::vector<double> snipBackground(const std::vector<double>& y, int window) {
    const int n = static_cast<int>(y.size());
    std::vector<double> v(y.size());
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = std::log(std::log(std::sqrt(std::max(y[static_cast<std::size_t>(i)], 0.0) + 1.0) + 1.0) + 1.0);
    std::vector<double> next(v);
    for (int p = 1; p <= window; ++p) {
        // Points nearer than p to an end are left as they are, so the first and last points are
        // never clipped.
        for (int i = p; i + p < n; ++i) {
            const double mean = 0.5 * (v[static_cast<std::size_t>(i - p)] + v[static_cast<std::size_t>(i + p)]);
            // Written to `next` so that each pass reads only the values of the pass before.
            next[static_cast<std::size_t>(i)] = std::min(v[static_cast<std::size_t>(i)], mean);
        }
        v = next;
    }
    std::vector<double> out(y.size());
    for (int i = 0; i < n; ++i) {
        // Undoes the two logarithms, which leaves sqrt(y + 1); the next line squares it and takes
        // off the 1.
        const double e = std::exp(std::exp(v[static_cast<std::size_t>(i)]) - 1.0) - 1.0;
        out[static_cast<std::size_t>(i)] = e * e - 1.0;
    }
    return out;
}

}  // namespace cohencell::peaks
