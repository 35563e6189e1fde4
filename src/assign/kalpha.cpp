#include "kalpha.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The 2-theta (degrees) whose Kalpha2 line lies at `twoTheta`: sin(theta1) =
// sin(theta2) / ratio; the inverse of the Kalpha2 position, which rises with
// the angle.
double kAlpha1Of(double twoTheta, double ratio) {
    const double sine = std::sin(std::clamp(twoTheta, 0.0, 180.0) / 2.0 * kDegree) / ratio;
    return 2.0 * std::asin(std::min(sine, 1.0)) / kDegree;
}

}  // namespace

const KAlphaPair* kAlphaPairOf(double wavelength) { return kAlphaLinesOf(wavelength); }

std::vector<int> kAlpha2Partners(const std::vector<double>& twoTheta, const std::vector<double>& intensity,
                                 double wavelength, double tolerance) {
    const std::size_t n = twoTheta.size();
    std::vector<int> partnerOf(n, -1);
    const KAlphaPair* pair = kAlphaPairOf(wavelength);
    if (pair == nullptr) return partnerOf;
    const double ratio = pair->kAlpha2 / pair->kAlpha1;
    // By rising 2-theta, so that a peak is known to be a partner before it
    // could be taken as the Kalpha1 of a higher one.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return twoTheta[x] < twoTheta[y]; });
    std::vector<double> sorted(n);
    for (std::size_t at = 0; at < n; ++at) sorted[at] = twoTheta[order[at]];
    std::vector<double> missOf(n, 0.0);
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t j = order[at];
        // The Kalpha1 peaks whose Kalpha2 position can lie within the
        // tolerance of this peak: 2-theta between the Kalpha1 angles of the
        // two ends of that window (a little wider, so that rounding in the
        // inverse loses none; the test below decides), and below it in order.
        const double low = kAlpha1Of(twoTheta[j] - tolerance, ratio) - 1e-9;
        const double high = kAlpha1Of(twoTheta[j] + tolerance, ratio) + 1e-9;
        const auto first = static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), low) - sorted.begin());
        double nearest = tolerance;
        for (std::size_t before = first; before < at && sorted[before] <= high; ++before) {
            const std::size_t i = order[before];
            if (partnerOf[i] >= 0) continue;
            if (!std::isnan(intensity[i]) && !std::isnan(intensity[j]) && !(intensity[j] < intensity[i])) continue;
            const double sine = ratio * std::sin(twoTheta[i] / 2.0 * kDegree);
            if (sine >= 1.0) continue;
            const double alpha2 = 2.0 * std::asin(sine) / kDegree;
            const double miss = std::fabs(alpha2 - twoTheta[j]);
            // Nearer to the Kalpha2 position than to the Kalpha1 peak itself.
            if (miss <= nearest && twoTheta[j] - twoTheta[i] > (alpha2 - twoTheta[i]) / 2.0) {
                nearest = miss;
                partnerOf[j] = static_cast<int>(i);
                missOf[j] = miss;
            }
        }
    }
    // A peak has one Kalpha2: of the peaks taken for it, the nearest to its
    // position (the first in the list of equally near ones); the others are
    // peaks of their own.
    std::vector<int> keeper(n, -1);
    for (std::size_t j = 0; j < n; ++j) {
        if (partnerOf[j] < 0) continue;
        int& k = keeper[static_cast<std::size_t>(partnerOf[j])];
        if (k < 0 || missOf[j] < missOf[static_cast<std::size_t>(k)]) k = static_cast<int>(j);
    }
    for (std::size_t j = 0; j < n; ++j)
        if (partnerOf[j] >= 0 && keeper[static_cast<std::size_t>(partnerOf[j])] != static_cast<int>(j)) partnerOf[j] = -1;
    return partnerOf;
}

}  // namespace cohencell::assign
