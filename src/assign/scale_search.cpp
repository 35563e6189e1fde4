#include "scale_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <numeric>

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

std::string text(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

double qOf2Theta(double twoTheta, double wavelength) {
    return qOfTwoTheta(std::clamp(twoTheta, 0.0, 180.0), wavelength);
}

// The lines of the trial cell split for the c/a axis: Q = qa + qc / r^2,
// qc the part of l (hexagonal and tetragonal axes have no cross term in l).
struct SearchLines {
    std::vector<double> qa, qc;  // 1/A^2 per line of the trial cell
};

// The lines' Q for one ratio r, sorted, with the line each came from and
// half the logarithm of each (the sweep works in t = ln(scale)).
struct SortedLines {
    std::vector<double> q, halfLog;
    std::vector<int> line;
};

SortedLines sortedFor(const SearchLines& lines, double ratio) {
    const std::size_t n = lines.qa.size();
    std::vector<double> q(n);
    for (std::size_t j = 0; j < n; ++j) q[j] = lines.qa[j] + lines.qc[j] / (ratio * ratio);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return q[static_cast<std::size_t>(x)] < q[static_cast<std::size_t>(y)]; });
    SortedLines out;
    out.q.reserve(n);
    out.halfLog.reserve(n);
    for (int j : order) {
        out.q.push_back(q[static_cast<std::size_t>(j)]);
        out.halfLog.push_back(0.5 * std::log(q[static_cast<std::size_t>(j)]));
    }
    out.line = std::move(order);
    return out;
}

struct Evaluation {
    int matched = 0;
    double sum = 0.0;                 // of |d2theta| over the matched peaks, degrees
    std::vector<int> lineOf;          // per searched peak: the line matched (index of the trial lines), -1 none
    double mean() const { return matched > 0 ? sum / matched : 0.0; }
};

struct Candidate {
    Evaluation e;
    double t = 0.0, logRatio = 0.0, zero = 0.0;
};

// Better by the stated order: more peaks, then a smaller mean misfit, then
// nearer the trial (the scale and ratio, then the zero offset).
bool better(const Candidate& x, const Candidate& y) {
    if (x.e.matched != y.e.matched) return x.e.matched > y.e.matched;
    const double mx = x.e.mean(), my = y.e.mean();
    if (std::fabs(mx - my) > 1e-9) return mx < my;
    const double nx = std::fabs(x.t) + std::fabs(x.logRatio), ny = std::fabs(y.t) + std::fabs(y.logRatio);
    if (std::fabs(nx - ny) > 1e-12) return nx < ny;
    return std::fabs(x.zero) < std::fabs(y.zero);
}

class Search {
public:
    Search(const std::vector<double>& twoTheta, const SearchSettings& s, bool scaled)
        : twoTheta_(twoTheta), s_(s), scaled_(scaled) {
        tMin_ = scaled ? std::log(1.0 - kSearchScaleRange) : 0.0;
        tMax_ = scaled ? std::log(1.0 + kSearchScaleRange) : 0.0;
    }

    // Every searched peak against the lines of `sorted` scaled by e^t.
    Evaluation evaluate(const SortedLines& sorted, double zero, double t) const {
        Evaluation e;
        e.lineOf.assign(twoTheta_.size(), -1);
        const double factor = std::exp(2.0 * t);  // line Q e^(-2t) against the peak's Q: the peak's Q e^(2t) against line Q
        for (std::size_t i = 0; i < twoTheta_.size(); ++i) {
            const double peak = twoTheta_[i] + zero;
            const double target = qOf2Theta(peak, s_.wavelength) * factor;
            const auto at = static_cast<std::size_t>(std::lower_bound(sorted.q.begin(), sorted.q.end(), target) - sorted.q.begin());
            double nearest = s_.tolerance;
            int line = -1;
            for (std::size_t j = at > 0 ? at - 1 : 0; j < std::min(sorted.q.size(), at + 1); ++j) {
                const double miss = std::fabs(twoThetaOfQ(sorted.q[j] / factor, s_.wavelength) - peak);
                if (miss <= nearest) {
                    nearest = miss;
                    line = sorted.line[j];
                }
            }
            if (line < 0) continue;
            ++e.matched;
            e.sum += nearest;
            e.lineOf[i] = line;
        }
        return e;
    }

    // The window of each peak in Q for one zero offset, and half the
    // logarithm of its ends.
    struct Windows {
        std::vector<double> lo, hi, halfLogLo, halfLogHi;
    };

    Windows windows(double zero) const {
        Windows w;
        for (const double t : twoTheta_) {
            const double lo = qOf2Theta(t + zero - s_.tolerance, s_.wavelength);
            const double hi = qOf2Theta(t + zero + s_.tolerance, s_.wavelength);
            w.lo.push_back(lo);
            w.hi.push_back(hi);
            w.halfLogLo.push_back(lo > 0.0 ? 0.5 * std::log(lo) : -std::numeric_limits<double>::infinity());
            w.halfLogHi.push_back(hi > 0.0 ? 0.5 * std::log(hi) : -std::numeric_limits<double>::infinity());
        }
        return w;
    }

    // The intervals of t in which each peak matches a line, merged per peak
    // (a flat list, each peak's in rising order); their total length over
    // the range's is what a random scale matches.
    struct Interval {
        double start, end;
        int peak;
    };

    void intervals(const SortedLines& sorted, const Windows& w, std::vector<Interval>& out) const {
        out.clear();
        const double grow = std::exp(2.0 * tMax_), shrink = std::exp(2.0 * tMin_);
        for (std::size_t i = 0; i < twoTheta_.size(); ++i) {
            if (!(w.hi[i] > 0.0)) continue;
            // A line of trial Q_j lies in the window for e^(-2t) Q_j in [lo, hi]:
            // t from ln(Q_j / hi) / 2 to ln(Q_j / lo) / 2.
            const std::size_t mark = out.size();
            auto j = static_cast<std::size_t>(std::lower_bound(sorted.q.begin(), sorted.q.end(), w.lo[i] * shrink) - sorted.q.begin());
            for (; j < sorted.q.size() && sorted.q[j] <= w.hi[i] * grow; ++j) {
                const double start = std::max(tMin_, sorted.halfLog[j] - w.halfLogHi[i]);
                const double end = std::min(tMax_, sorted.halfLog[j] - w.halfLogLo[i]);
                if (!(start <= end)) continue;
                if (out.size() > mark && start <= out.back().end) out.back().end = std::max(out.back().end, end);
                else out.push_back({start, end, static_cast<int>(i)});
            }
        }
    }

    double chanceMean(const SortedLines& sorted, double zero) const {
        if (!(tMax_ > tMin_)) return 0.0;
        std::vector<Interval> list;
        intervals(sorted, windows(zero), list);
        double mu = 0.0;
        for (const Interval& v : list) mu += (v.end - v.start) / (tMax_ - tMin_);
        return mu;
    }

    // The sweep over t for one zero offset and ratio, on bins of t narrow
    // enough that every peak's interval holds the centres of three or more:
    // a bin counts a peak when its centre lies in one of the peak's
    // intervals, so each bin's count is the number of peaks matched at its
    // centre. The middle of each run of bins with the most peaks (and no
    // fewer than the best so far) is evaluated; the best kept.
    void sweep(const SortedLines& sorted, const Windows& w, double zero, double logRatio, Candidate& best,
               std::vector<int>& counts) const {
        if (!scaled_) {
            Candidate c{evaluate(sorted, zero, 0.0), 0.0, logRatio, zero};
            if (better(c, best)) best = std::move(c);
            return;
        }
        const int bins = binCount();
        counts.assign(static_cast<std::size_t>(bins) + 1, 0);
        const double grow = std::exp(2.0 * tMax_), shrink = std::exp(2.0 * tMin_);
        int peaksWith = 0;
        for (std::size_t i = 0; i < twoTheta_.size(); ++i) {
            if (!(w.hi[i] > 0.0)) continue;
            int last = -1;  // the last bin this peak counts in
            auto j = static_cast<std::size_t>(std::lower_bound(sorted.q.begin(), sorted.q.end(), w.lo[i] * shrink) - sorted.q.begin());
            for (; j < sorted.q.size() && sorted.q[j] <= w.hi[i] * grow; ++j) {
                const double start = sorted.halfLog[j] - w.halfLogHi[i], end = sorted.halfLog[j] - w.halfLogLo[i];
                int first = std::max(static_cast<int>(std::ceil((start - tMin_) / binWidth_ - 0.5)), 0);
                const int stop = std::min(static_cast<int>(std::floor((end - tMin_) / binWidth_ - 0.5)), bins - 1);
                first = std::max(first, last + 1);
                if (first > stop) continue;
                ++counts[static_cast<std::size_t>(first)];
                --counts[static_cast<std::size_t>(stop) + 1];
                if (last < 0) ++peaksWith;
                last = stop;
            }
        }
        if (peaksWith < best.e.matched || peaksWith == 0) return;
        // The count at each bin's centre, its largest value, and the middle
        // of each run of bins that reach it.
        int most = 0;
        for (int b = 0, covered = 0; b < bins; ++b) {
            covered += counts[static_cast<std::size_t>(b)];
            counts[static_cast<std::size_t>(b)] = covered;
            most = std::max(most, covered);
        }
        if (most < std::max(best.e.matched, 1)) return;
        std::vector<int> middles;
        for (int b = 0; b < bins;) {
            if (counts[static_cast<std::size_t>(b)] != most) {
                ++b;
                continue;
            }
            int end = b;
            while (end + 1 < bins && counts[static_cast<std::size_t>(end) + 1] == most) ++end;
            middles.push_back((b + end) / 2);
            b = end + 1;
        }
        for (const int b : middles) {
            const double t = tMin_ + (b + 0.5) * binWidth_;
            Candidate c{evaluate(sorted, zero, t), t, logRatio, zero};
            if (better(c, best)) best = std::move(c);
        }
    }

    // Bins of t that move no searched peak by more than a quarter of the
    // tolerance, so that an interval (half a tolerance either way) spans
    // three or more of their centres.
    void setBinWidth(double tanMax) {
        binWidth_ = (s_.tolerance / 4.0) / (2.0 * tanMax / kDegree);
        binWidth_ = std::max(binWidth_, (tMax_ - tMin_) / kMaxScaleBins);
    }
    int binCount() const { return std::max(1, static_cast<int>(std::ceil((tMax_ - tMin_) / binWidth_))); }

private:
    const std::vector<double>& twoTheta_;
    const SearchSettings& s_;
    bool scaled_;
    double tMin_, tMax_;
    double binWidth_ = 1.0;
};

CellDimensions scaledCell(const CellDimensions& trial, double scale, double ratio, CrystalSystem system) {
    CellDimensions c = trial;
    c.a *= scale;
    c.b *= scale;
    c.c *= scale * ratio;
    return constrainedCell(c, system);
}

}  // namespace

ScaleSearch searchScale(const std::vector<double>& twoTheta, const std::vector<bool>& skip, const SearchSettings& s) {
    ScaleSearch out;
    out.cell = s.trialCell;
    const CrystalSystemInfo* info = crystalSystemInfo(s.crystalSystem);
    const bool scaled = info != nullptr && info->cellParameters > 0;
    const bool withRatio = s.crystalSystem == CrystalSystem::Hexagonal || s.crystalSystem == CrystalSystem::Tetragonal;
    const int minimum = (info != nullptr ? info->cellParameters : 0) + 2;

    // The lowest peaks in angle, partners left out.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < twoTheta.size(); ++i)
        if ((i >= skip.size() || !skip[i]) && twoTheta[i] > 0.0 && twoTheta[i] < 180.0) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return twoTheta[x] < twoTheta[y]; });
    if (order.size() > static_cast<std::size_t>(kSearchPeaks)) order.resize(kSearchPeaks);
    std::vector<double> peaks;
    for (std::size_t i : order) peaks.push_back(twoTheta[i]);
    out.peaksSearched = static_cast<int>(peaks.size());
    if (out.peaksSearched < minimum) {
        out.reason = "no search: " + std::to_string(out.peaksSearched) + " peaks, fewer than the " +
                     std::to_string(minimum) + " it needs";
        return out;
    }

    // The trial cell's lines far enough for every scale, ratio and offset.
    LineSettings ls;
    ls.cell = s.trialCell;
    ls.wavelength = s.wavelength;
    ls.centring = s.centring;
    ls.allowed = s.allowed;
    const double widest = (1.0 + kSearchScaleRange) * (1.0 + (withRatio ? kSearchRatioRange : 0.0));
    const double qTop = qOf2Theta(peaks.back() + kSearchZeroRange + s.tolerance, s.wavelength) * widest * widest;
    const std::vector<CalculatedLine> lines = generateLines(ls, std::min(qTop, 4.0 / (s.wavelength * s.wavelength)));
    SearchLines split;
    const QuadraticForm form = quadraticForm(s.trialCell);
    for (const CalculatedLine& l : lines) {
        const double qc = withRatio ? form.cc * (static_cast<double>(l.hkl.l) * l.hkl.l) : 0.0;
        split.qa.push_back(l.q - qc);
        split.qc.push_back(qc);
    }
    if (lines.empty()) {
        out.reason = "no search: the trial cell has no line up to the last peak searched";
        return out;
    }

    Search search(peaks, s, scaled);
    // The grids: steps that move no line of the peaks searched by more than
    // a quarter of the tolerance between neighbours' middles.
    const double zeroStep = std::max(s.tolerance / 2.0, 2.0 * kSearchZeroRange / (kMaxZeroSteps - 1));
    out.zeroSteps = 2 * static_cast<int>(std::floor(kSearchZeroRange / zeroStep + 1e-9)) + 1;
    const double tanMax = std::tan(std::min(peaks.back() + kSearchZeroRange + s.tolerance, 179.0) / 2.0 * kDegree);
    search.setBinWidth(tanMax);
    const double ratioSpan = std::log(1.0 + kSearchRatioRange);
    double ratioStep = (s.tolerance / 2.0) / (2.0 * tanMax / kDegree);
    out.ratioSteps = 1;
    if (withRatio) {
        ratioStep = std::max(ratioStep, 2.0 * ratioSpan / (kMaxRatioSteps - 1));
        out.ratioSteps = 2 * static_cast<int>(std::floor(ratioSpan / ratioStep + 1e-9)) + 1;
    }

    const SortedLines atTrialRatio = sortedFor(split, 1.0);
    out.matchedAtTrial = search.evaluate(atTrialRatio, 0.0, 0.0).matched;
    // Too dense to tell scales apart: a random scale matches most peaks.
    const double densityMean =
        scaled ? search.chanceMean(atTrialRatio, 0.0) : 0.0;
    if (2.0 * densityMean + 2.0 > out.peaksSearched) {
        out.ran = false;
        out.chanceMean = densityMean;
        out.reason = "no search: the lines of the trial cell lie so densely that a scale drawn at random matches " +
                     text("%.1f", densityMean) + " of the " + std::to_string(out.peaksSearched) +
                     " lowest peaks, so no scale stands out";
        return out;
    }
    out.ran = true;

    Candidate best;
    best.e.matched = -1;
    const int zeroHalf = out.zeroSteps / 2, ratioHalf = out.ratioSteps / 2;
    std::vector<Search::Windows> windowsOf;
    for (int zi = -zeroHalf; zi <= zeroHalf; ++zi) windowsOf.push_back(search.windows(zi * zeroStep));
    std::vector<int> counts;
    for (int ri = -ratioHalf; ri <= ratioHalf; ++ri) {
        const double logRatio = ri * ratioStep;
        const SortedLines sorted = ri == 0 ? atTrialRatio : sortedFor(split, std::exp(logRatio));
        for (int zi = -zeroHalf; zi <= zeroHalf; ++zi)
            search.sweep(sorted, windowsOf[static_cast<std::size_t>(zi + zeroHalf)], zi * zeroStep, logRatio, best, counts);
    }
    if (best.e.matched < 0) best = Candidate{search.evaluate(atTrialRatio, 0.0, 0.0), 0.0, 0.0, 0.0};

    out.matched = best.e.matched;
    out.scale = std::exp(best.t);
    out.ratio = std::exp(best.logRatio);
    out.zeroOffset = best.zero;
    out.meanMisfit = best.e.mean();
    out.cell = scaledCell(s.trialCell, out.scale, out.ratio, s.crystalSystem);
    const SortedLines bestLines = sortedFor(split, out.ratio);
    if (scaled) {
        out.chanceMean = search.chanceMean(bestLines, best.zero);
    } else {
        // The reference cell: the fraction of the zero grid at which each peak matches.
        double hits = 0.0;
        for (int zi = -zeroHalf; zi <= zeroHalf; ++zi) hits += search.evaluate(bestLines, zi * zeroStep, 0.0).matched;
        out.chanceMean = hits / out.zeroSteps;
    }

    // Does the trial's first window reach every peak the candidate matches?
    int missed = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const int line = best.e.lineOf[i];
        if (line < 0) continue;
        const double q = lines[static_cast<std::size_t>(line)].q;
        const double lineTwoTheta = twoThetaOfQ(q, s.wavelength);
        const double d = s.wavelength / (2.0 * std::sin(peaks[i] / 2.0 * kDegree));
        const bool reached = std::fabs(lineTwoTheta - peaks[i]) <= s.tolerance ||
                             std::fabs(1.0 / std::sqrt(q) - d) <= s.firstWindow * d;
        missed += reached ? 0 : 1;
    }

    const std::string found =
        (scaled ? "lengths x " + text("%.4f", out.scale) + (withRatio ? ", c/a x " + text("%.4f", out.ratio) : std::string()) + ", "
                : std::string()) +
        "zero offset " + text("%+.3f", out.zeroOffset) + " deg match " + std::to_string(out.matched) + " of the " +
        std::to_string(out.peaksSearched) + " lowest peaks (mean |d2theta| " + text("%.4f", out.meanMisfit) +
        " deg; the trial cell " + std::to_string(out.matchedAtTrial) + ", a random scale " + text("%.1f", out.chanceMean) +
        ")";
    // Half of the peaks searched; for the reference cell, whose peaks (an
    // internal standard's) are a few among the sample's, half of its own
    // lines in their range.
    int half = (out.peaksSearched + 1) / 2;
    if (!scaled) {
        int inRange = 0;
        for (const CalculatedLine& l : lines)
            inRange += l.twoTheta >= peaks.front() - kSearchZeroRange - s.tolerance &&
                       l.twoTheta <= peaks.back() + kSearchZeroRange + s.tolerance;
        half = (inRange + 1) / 2;
    }
    const int needed = std::max(minimum, half);
    if (out.matched < needed) {
        out.reason = found + ": fewer than the " + std::to_string(needed) + " needed, the trial cell is kept";
    } else if (out.matched < 2.0 * out.chanceMean + 2.0) {
        out.reason = found + ": fewer than twice the random scale's and two, the trial cell is kept";
    } else if (out.matched <= out.matchedAtTrial) {
        out.reason = found + ": no more than the trial cell, which is kept";
    } else if (missed == 0) {
        out.reason = found + ": the trial cell's first window (" + text("%.1f", 100.0 * s.firstWindow) +
                     " % of d) reaches all of them, so the steps start from the trial cell";
    } else {
        out.adopted = true;
        out.reason = found + ": " + std::to_string(missed) + " of them beyond the trial cell's first window (" +
                     text("%.1f", 100.0 * s.firstWindow) + " % of d), so the steps start from this cell" +
                     (out.zeroOffset != 0.0 ? " and offset" : "");
    }
    return out;
}

}  // namespace cohencell::assign
