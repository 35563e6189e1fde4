#include "kalpha.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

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
    std::vector<double> missOf(n, 0.0);
    for (std::size_t at = 0; at < n; ++at) {
        const std::size_t j = order[at];
        double nearest = tolerance;
        for (std::size_t before = 0; before < at; ++before) {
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
    // position; the others are peaks of their own.
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n && partnerOf[j] >= 0; ++k) {
            if (k == j || partnerOf[k] != partnerOf[j]) continue;
            if (missOf[k] < missOf[j] || (missOf[k] == missOf[j] && k < j)) partnerOf[j] = -1;
        }
    }
    return partnerOf;
}

}  // namespace cohencell::assign
