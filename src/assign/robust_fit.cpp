#include "robust_fit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cohencell::assign {

namespace {

// 1.4826 times the median absolute deviation estimates the standard
// deviation of normally distributed misfits.
constexpr double kMadToSigma = 1.4826;

Problem withWeights(const Problem& all, const std::vector<bool>& in) {
    Problem p = all;
    for (std::size_t i = 0; i < p.lines.size(); ++i) p.lines[i].weight = in[i] ? 1.0 : 0.0;
    return p;
}

Problem keptOnly(const Problem& all, const std::vector<bool>& in) {
    Problem p = all;
    p.lines.clear();
    for (std::size_t i = 0; i < all.lines.size(); ++i)
        if (in[i]) p.lines.push_back(all.lines[i]);
    return p;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    const double upper = v[mid];
    if (v.size() % 2 == 1) return upper;
    return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2.0;
}

// The misfit of every line (weight 0 ones too) against the cell refined
// from the lines `in`; nothing when that refinement fails.
std::optional<std::vector<double>> misfits(const Problem& all, const std::vector<bool>& in) {
    const Result r = refine(withWeights(all, in));
    if (r.failure || r.lines.size() != all.lines.size()) return std::nullopt;
    std::vector<double> m;
    for (const LineResult& l : r.lines) m.push_back(std::fabs(l.deltaTwoTheta));
    return m;
}

// The robust standard deviation of the misfits of the lines `in`.
double robustSigma(const std::vector<double>& misfit, const std::vector<bool>& in) {
    std::vector<double> of;
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i]) of.push_back(misfit[i]);
    return kMadToSigma * median(of);
}

}  // namespace

RobustFit robustFit(const Problem& problem, double tolerance) {
    const std::size_t n = problem.lines.size();
    std::vector<bool> in(n, true);
    std::vector<int> dropped(n, 0);
    Result first = refine(problem);
    const int needed = first.parameters + 2;  // lines that leave the misfits a spread to judge by
    // Every line is dropped at most twice, so this ends.
    for (std::size_t round = 0; !first.failure && round < 3 * n + 1; ++round) {
        const auto count = static_cast<int>(std::count(in.begin(), in.end(), true));
        // The deleted residual of each line; the largest is the suspect.
        std::size_t suspect = n;
        double worst = 0.0;
        std::vector<double> suspectFree;
        if (count - 1 >= needed) {
            for (std::size_t i = 0; i < n; ++i) {
                if (!in[i] || dropped[i] >= 2) continue;
                std::vector<bool> without = in;
                without[i] = false;
                const auto m = misfits(problem, without);
                if (m && (*m)[i] > worst) {
                    worst = (*m)[i];
                    suspect = i;
                    suspectFree = *m;
                }
            }
        }
        if (suspect < n) {
            std::vector<bool> others = in;
            others[suspect] = false;
            if (worst > std::max(kOutlierFactor * robustSigma(suspectFree, others), tolerance)) {
                in[suspect] = false;
                ++dropped[suspect];
                continue;
            }
        }
        // No outlier left: the dropped lines that this cell explains come back.
        const auto m = misfits(problem, in);
        if (!m) break;
        const double limit = std::max(kOutlierFactor * robustSigma(*m, in), tolerance);
        bool back = false;
        for (std::size_t i = 0; i < n; ++i)
            if (!in[i] && dropped[i] < 2 && (*m)[i] <= limit) in[i] = back = true;
        if (!back) break;
    }
    RobustFit fit;
    fit.kept = in;
    fit.problem = keptOnly(problem, in);
    fit.result = std::count(in.begin(), in.end(), false) == 0 ? first : refine(fit.problem);
    return fit;
}

}  // namespace cohencell::assign
