// findPeaks(): the road from a pattern to its fitted peaks.
//   1. the points of the range; the typical FWHM of the strongest peaks;
//   2. the SNIP background of the smoothed counts, its window the base of a
//      doublet: 3 FWHM plus the Kalpha1-Kalpha2 separation at the top of the
//      range;
//   3. the search (z >= kSearchLevel) and the Kalpha2 components set aside;
//   4. groups: peaks whose windows (3 FWHM beyond the doublet on each side)
//      overlap are fitted together, with a straight background of their own
//      started from the SNIP estimate;
//   5. a peak whose fitted height is not kAcceptLevel times its esd (or is
//      under --min-height) is taken out and its group fitted again;
//   6. the residuals of the fit searched once more at the same level (a
//      peak on the flank of another, hidden by it from the first search) and
//      the groups that gain a peak fitted again.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "steps.hpp"
#include "text.hpp"

namespace cohencell {

namespace {

// z of the second-derivative search: the level a point of pure background
// passes with probability 0.13 % (one-sided normal), so that a pattern of
// a few thousand independent widths gives a few candidates from noise,
// which the fitted-height test then removes.
constexpr double kSearchLevel = 3.0;
// Fitted height over its esd: a peak of pure noise reaches 5 with
// probability 3e-7 (normal), about once in a thousand patterns of 10 000
// points; the calibration on noise alone is in docs/peaks.md.
constexpr double kAcceptLevel = 5.0;
// Half-extent of a group's window beyond its outermost components, in FWHM.
constexpr double kWindowWidths = 3.0;
// The most peaks one least-squares group holds (27 parameters).
constexpr std::size_t kMaxGroupPeaks = 8;

using peaks::format;

struct Range {
    std::vector<double> x, y, v;
};

struct Group {
    double low = 0.0, high = 0.0;   // degrees: the window
    std::vector<peaks::PeakStart> starts;
};

int indexAtOrAfter(const std::vector<double>& x, double value) {
    return static_cast<int>(std::lower_bound(x.begin(), x.end(), value) - x.begin());
}

double upperComponent(double x1, const PeakSettings& s) {
    const double x2 = peaks::kAlpha2Position(x1, s);
    return std::isnan(x2) ? x1 : x2;
}


peaks::PeakStart startOf(const peaks::Candidate& c, const std::vector<double>& smooth, const std::vector<double>& base,
                         double width, const PeakSettings& settings) {
    peaks::PeakStart s;
    s.twoTheta = s.searched = c.twoTheta;
    s.fwhm = width;
    s.shoulder = c.shoulder;
    double net = smooth[static_cast<std::size_t>(c.index)] - base[static_cast<std::size_t>(c.index)];
    const double x2 = peaks::kAlpha2Position(c.twoTheta, settings);
    if (!std::isnan(x2)) net /= 1.0 + settings.ratio * peaks::pseudoVoigt(x2, c.twoTheta, width, 0.5);
    s.height = std::max(net, 1.0);
    return s;
}

// The profile of one peak (both components) at x; x2 is the K-alpha2
// position of x1 (NaN: none), worked out once for all the points.
double peakProfile(double x, double x1, double x2, double height, double w, double eta, const PeakSettings& settings) {
    double f = peaks::pseudoVoigt(x, x1, w, eta);
    if (!std::isnan(x2)) f += settings.ratio * peaks::pseudoVoigt(x, x2, w, eta);
    return height * f;
}

// The fit of all groups. Peaks whose windows overlap form a group; a chain
// of more than kMaxGroupPeaks is cut at its widest gaps, and each part is
// fitted to the counts less the current profile of every peak outside it
// (the neighbours' tails held), the parts in turn and twice over, so that
// each sees its neighbours as fitted.
struct Fitter {
    const Range& r;
    const std::vector<double>& snip;
    double width;
    PeakSettings settings;
    std::vector<peaks::GroupFit> fits;
    std::vector<std::pair<int, int>> spans;  // the points of each group

    struct Plan {
        std::vector<peaks::PeakStart> starts;
        int first = 0, last = 0;
    };

    std::vector<Plan> planOf(std::vector<peaks::PeakStart> all) const {
        std::sort(all.begin(), all.end(), [](const peaks::PeakStart& a, const peaks::PeakStart& b) { return a.twoTheta < b.twoTheta; });
        std::vector<std::vector<peaks::PeakStart>> chains;
        double reach = -1e300;
        for (const peaks::PeakStart& s : all) {
            const double low = s.twoTheta - kWindowWidths * width;
            if (chains.empty() || low > reach) chains.emplace_back();
            chains.back().push_back(s);
            reach = std::max(reach, upperComponent(s.twoTheta, settings) + kWindowWidths * width);
        }
        std::vector<std::vector<peaks::PeakStart>> parts;
        const auto split = [&](auto&& self, std::vector<peaks::PeakStart> chain) -> void {
            if (chain.size() <= kMaxGroupPeaks) {
                parts.push_back(std::move(chain));
                return;
            }
            std::size_t cut = 1;
            double gap = -1.0;
            for (std::size_t k = 1; k < chain.size(); ++k) {
                // Gaps near the middle first when they are alike: balanced parts.
                const double g = chain[k].twoTheta - upperComponent(chain[k - 1].twoTheta, settings);
                const double balance = 1.0 - 0.1 * std::fabs(2.0 * static_cast<double>(k) / static_cast<double>(chain.size()) - 1.0);
                if (g * balance > gap) {
                    gap = g * balance;
                    cut = k;
                }
            }
            self(self, std::vector<peaks::PeakStart>(chain.begin(), chain.begin() + static_cast<long>(cut)));
            self(self, std::vector<peaks::PeakStart>(chain.begin() + static_cast<long>(cut), chain.end()));
        };
        for (auto& c : chains) split(split, std::move(c));
        std::vector<Plan> plans;
        const int n = static_cast<int>(r.x.size());
        for (auto& part : parts) {
            Plan p;
            p.first = std::max(0, indexAtOrAfter(r.x, part.front().twoTheta - kWindowWidths * width));
            double high = 0.0;
            for (const peaks::PeakStart& s : part) high = std::max(high, upperComponent(s.twoTheta, settings));
            p.last = std::min(n - 1, indexAtOrAfter(r.x, high + kWindowWidths * width));
            p.starts = std::move(part);
            plans.push_back(std::move(p));
        }
        return plans;
    }

    // The summed profile of the given starts over the points first..last.
    void addProfile(std::vector<double>& m, const std::vector<peaks::PeakStart>& starts, double sign) const {
        for (const peaks::PeakStart& s : starts) {
            const double reachWidths = 60.0;  // where a Lorentzian tail falls below 1e-4 of its height
            const double x2 = peaks::kAlpha2Position(s.twoTheta, settings);
            const int from = std::max(0, indexAtOrAfter(r.x, s.twoTheta - reachWidths * s.fwhm));
            const int to = std::min(static_cast<int>(r.x.size()) - 1,
                                    indexAtOrAfter(r.x, (std::isnan(x2) ? s.twoTheta : x2) + reachWidths * s.fwhm));
            for (int i = from; i <= to; ++i)
                m[static_cast<std::size_t>(i)] += sign * peakProfile(r.x[static_cast<std::size_t>(i)], s.twoTheta, x2,
                                                                     s.height, s.fwhm, s.eta, settings);
        }
    }

    // Fits one group to `counts` (the counts less the other groups'
    // peaks), dropping failing peaks one at a time; updates its starts to
    // the fitted values.
    peaks::GroupFit fitPlan(Plan& g, const std::vector<double>& counts) const {
        peaks::GroupFit gf;
        for (int round = 0; round < 8 && !g.starts.empty(); ++round) {
            gf = peaks::fitGroup(r.x, counts, r.v, g.first, g.last, g.starts, snip[static_cast<std::size_t>(g.first)],
                                 snip[static_cast<std::size_t>(g.last)], width, settings);
            // The weakest peak that fails the tests goes; the rest are fitted again.
            int worst = -1;
            for (std::size_t k = 0; k < gf.peaks.size(); ++k) {
                const peaks::GroupPeak& p = gf.peaks[k];
                const bool fails = p.atWidthBound || !(p.significance >= kAcceptLevel) ||
                                   !(p.height.value >= settings.minHeight) ||
                                   !(p.twoTheta.value >= r.x[static_cast<std::size_t>(g.first)] &&
                                     p.twoTheta.value <= r.x[static_cast<std::size_t>(g.last)]);
                if (fails && (worst < 0 || p.significance < gf.peaks[static_cast<std::size_t>(worst)].significance))
                    worst = static_cast<int>(k);
            }
            // The next round, or the next pass, starts from these values.
            for (std::size_t k = 0; k < gf.peaks.size(); ++k) {
                if (gf.peaks[k].atWidthBound || !(gf.peaks[k].height.value > 0.0)) continue;
                g.starts[k].twoTheta = gf.peaks[k].twoTheta.value;
                g.starts[k].height = gf.peaks[k].height.value;
                g.starts[k].fwhm = gf.peaks[k].fwhm.value;
                g.starts[k].eta = gf.peaks[k].eta;
            }
            if (worst < 0) return gf;
            g.starts.erase(g.starts.begin() + worst);
            gf = {};
        }
        return gf;
    }

    void fitAll(const std::vector<peaks::PeakStart>& all) {
        std::vector<Plan> plans = planOf(all);
        // The profile of every peak as it stands; each group is fitted to
        // the counts less the others'.
        std::vector<double> others(r.y.size(), 0.0);
        for (const Plan& g : plans) addProfile(others, g.starts, 1.0);
        std::vector<double> counts(r.y);
        std::vector<peaks::GroupFit> result(plans.size());
        const bool cut = plans.size() > 1;
        for (int pass = 0; pass < (cut ? 2 : 1); ++pass) {
            for (std::size_t gi = 0; gi < plans.size(); ++gi) {
                Plan& g = plans[gi];
                addProfile(others, g.starts, -1.0);
                for (int i = g.first; i <= g.last; ++i)
                    counts[static_cast<std::size_t>(i)] = r.y[static_cast<std::size_t>(i)] - others[static_cast<std::size_t>(i)];
                result[gi] = fitPlan(g, counts);
                addProfile(others, g.starts, 1.0);
            }
        }
        fits.clear();
        spans.clear();
        for (std::size_t gi = 0; gi < plans.size(); ++gi) {
            peaks::GroupFit& gf = result[gi];
            if (gf.peaks.empty()) continue;
            const Plan& g = plans[gi];
            for (std::size_t k = 0; k < gf.peaks.size(); ++k) {
                peaks::GroupPeak& p = gf.peaks[k];
                const bool wild = std::fabs(p.twoTheta.value - g.starts[k].searched) > 2.0 * width;
                if (!gf.converged || wild) p.flag = PeakFlag::NotConverged;
                else if (p.twoTheta.value - 2.0 * p.fwhm.value < r.x.front() ||
                         upperComponent(p.twoTheta.value, settings) + 2.0 * p.fwhm.value > r.x.back())
                    p.flag = PeakFlag::Edge;
            }
            fits.push_back(gf);
            spans.push_back({g.first, g.last});
        }
    }

    std::vector<peaks::PeakStart> currentStarts() const {
        std::vector<peaks::PeakStart> out;
        for (const peaks::GroupFit& gf : fits)
            for (const peaks::GroupPeak& p : gf.peaks) {
                peaks::PeakStart s;
                s.twoTheta = s.searched = p.twoTheta.value;
                s.height = p.height.value;
                s.fwhm = p.fwhm.value;
                s.eta = p.eta;
                s.shoulder = p.flag == PeakFlag::Shoulder;
                out.push_back(s);
            }
        return out;
    }

    // The background: each group's line over its window (the group whose
    // window's middle is nearest where windows overlap), SNIP between them.
    std::vector<double> background() const {
        std::vector<double> b(snip);
        std::vector<double> nearest(r.x.size(), 1e300);
        for (std::size_t g = 0; g < fits.size(); ++g)
            for (int i = spans[g].first; i <= spans[g].second; ++i) {
                const double x = r.x[static_cast<std::size_t>(i)];
                const double distance = std::fabs(x - fits[g].centre);
                if (distance < nearest[static_cast<std::size_t>(i)]) {
                    nearest[static_cast<std::size_t>(i)] = distance;
                    b[static_cast<std::size_t>(i)] = peaks::groupBackground(fits[g], x);
                }
            }
        return b;
    }

    std::vector<double> profile() const {
        std::vector<double> m = background();
        addProfile(m, currentStarts(), 1.0);
        return m;
    }
};

}  // namespace

const std::vector<PeakFlagInfo>& peakFlagTable() {
    static const std::vector<PeakFlagInfo> table = {
        {PeakFlag::Fitted, "fitted", "fitted, with a maximum of its own in the smoothed pattern"},
        {PeakFlag::Shoulder, "shoulder", "fitted on the flank of a stronger peak, without a maximum of its own"},
        {PeakFlag::Edge, "edge", "within 2 FWHM of an end of the range: part of its profile lies outside it"},
        {PeakFlag::NotConverged, "not-converged",
         "the fit of its group did not converge, or left its width or position far from the search's"},
    };
    return table;
}

PeakFit findPeaks(const Pattern& pattern, const PeakSettings& settings) {
    if (!(settings.kAlpha1 > 0.0)) throw std::invalid_argument("no wavelength: the Kalpha1 wavelength must be positive");
    if (settings.kAlpha2 > 0.0 && !(settings.ratio > 0.0))
        throw std::invalid_argument("a Kalpha2 wavelength needs a positive Kalpha2/Kalpha1 intensity ratio");
    if (!(settings.rangeMin < settings.rangeMax)) throw std::invalid_argument("the range's start must lie below its end");

    PeakFit fit;
    fit.settings = settings;
    fit.searchLevel = kSearchLevel;
    fit.acceptLevel = kAcceptLevel;
    Range r;
    for (std::size_t i = 0; i < pattern.twoTheta.size(); ++i) {
        if (pattern.twoTheta[i] < settings.rangeMin || pattern.twoTheta[i] > settings.rangeMax) continue;
        r.x.push_back(pattern.twoTheta[i]);
        r.y.push_back(pattern.counts[i]);
        r.v.push_back(pattern.variance[i]);
    }
    const int n = static_cast<int>(r.x.size());
    if (n < 20)
        throw std::invalid_argument("the range holds " + std::to_string(n) + " points; the peak search needs 20 at least");
    const double step = (r.x.back() - r.x.front()) / (n - 1);
    double smallest = r.x[1] - r.x[0], largest = smallest;
    for (int i = 2; i < n; ++i) {
        smallest = std::min(smallest, r.x[static_cast<std::size_t>(i)] - r.x[static_cast<std::size_t>(i - 1)]);
        largest = std::max(largest, r.x[static_cast<std::size_t>(i)] - r.x[static_cast<std::size_t>(i - 1)]);
    }
    if (largest > 1.5 * smallest)
        fit.warnings.push_back(format("the steps of 2-theta run from %.5f to %.5f degrees; the filters take them as "
                                      "even (%.5f)",
                                      smallest, largest, step));

    // 1. Width.
    const double width = std::max(peaks::estimateWidth(r.x, r.y, 5.0 * step), 2.0 * step);
    fit.widthEstimate = width;
    const double widthPoints = width / step;
    if (widthPoints < 3.0)
        fit.warnings.push_back(format("the peaks are %.1f steps wide at half height; positions are best with 5 or "
                                      "more points across a peak",
                                      widthPoints));

    // 2. Background.
    double separation = 0.0;
    if (settings.kAlpha2 > 0.0) {
        for (int i = n - 1; i >= 0 && separation == 0.0; --i) {
            const double x2 = peaks::kAlpha2Position(r.x[static_cast<std::size_t>(i)], settings);
            if (!std::isnan(x2)) separation = x2 - r.x[static_cast<std::size_t>(i)];
        }
    }
    const int window = std::clamp(static_cast<int>(std::ceil((3.0 * width + separation) / step)), 2, std::max(2, n / 2));
    const int smoothHalf = std::max(1, static_cast<int>(std::lround(widthPoints / 4.0)));
    const std::vector<double> smooth = peaks::applyFilter(r.y, peaks::savitzkyGolay(smoothHalf, 2, 0));
    const std::vector<double> snip = peaks::snipBackground(smooth, window);
    fit.backgroundMethod =
        "SNIP (Ryan et al. 1988) in the LLS domain on counts smoothed by a quadratic Savitzky-Golay filter of " +
        std::to_string(2 * smoothHalf + 1) + " points; clipping window " + std::to_string(window) + " points (" +
        format("%.3f", window * step) + " deg = 3 FWHM" +
        (separation > 0.0 ? format(" + Kalpha2 separation %.3f", separation) : std::string()) +
        "); fitted as a straight line in each group";

    // 3. Search.
    const std::vector<peaks::Candidate> candidates =
        peaks::searchPeaks(r.x, r.y, r.v, widthPoints, kSearchLevel, settings);
    std::vector<peaks::PeakStart> starts;
    for (const peaks::Candidate& c : candidates) starts.push_back(startOf(c, smooth, snip, width, settings));

    // 4-5. Groups and their fits.
    Fitter fitter{r, snip, width, settings, {}, {}};
    fitter.fitAll(starts);

    // 6. The residuals' own peaks: the counts less the fitted profile,
    // searched as the counts were, away from the peaks already fitted.
    std::vector<double> leftOver(r.y.size());
    {
        const std::vector<double> profile = fitter.profile();
        for (int i = 0; i < n; ++i)
            leftOver[static_cast<std::size_t>(i)] = r.y[static_cast<std::size_t>(i)] - profile[static_cast<std::size_t>(i)];
    }
    std::vector<peaks::PeakStart> kept = fitter.currentStarts();
    bool added = false;
    const std::vector<double> zero(r.y.size(), 0.0);
    for (const peaks::Candidate& c : peaks::searchPeaks(r.x, leftOver, r.v, widthPoints, kSearchLevel, settings)) {
        bool near = false;
        for (const peaks::PeakStart& s : kept) near = near || std::fabs(s.twoTheta - c.twoTheta) < 0.5 * width;
        if (near) continue;
        peaks::PeakStart s = startOf(c, leftOver, zero, width, settings);
        s.shoulder = true;
        kept.push_back(s);
        added = true;
    }
    if (added) fitter.fitAll(kept);


    const std::vector<peaks::GroupFit>& fits = fitter.fits;
    const std::vector<std::pair<int, int>>& spans = fitter.spans;
    std::vector<double> background = fitter.background(), profile = fitter.profile();
    for (std::size_t g = 0; g < fits.size(); ++g) {
        FitGroup info;
        info.first = spans[g].first;
        info.last = spans[g].second;
        info.peaks = static_cast<int>(fits[g].peaks.size());
        info.reducedChiSquare = fits[g].reducedChiSquare;
        info.iterations = fits[g].iterations;
        info.converged = fits[g].converged;
        fit.groups.push_back(info);
        for (FittedPeak p : fits[g].peaks) {
            p.group = static_cast<int>(g) + 1;
            p.d = settings.kAlpha1 / (2.0 * std::sin(p.twoTheta.value * std::numbers::pi / 360.0));
            fit.peaks.push_back(p);
        }
    }
    std::stable_sort(fit.peaks.begin(), fit.peaks.end(),
                     [](const FittedPeak& a, const FittedPeak& b) { return a.twoTheta.value < b.twoTheta.value; });
    fit.twoTheta = r.x;
    fit.observed = r.y;
    fit.background = background;
    fit.profile = profile;
    return fit;
}

}  // namespace cohencell
