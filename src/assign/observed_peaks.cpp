/*
 * Converts the positions of a peak list to 2-theta at the run's wavelength, then merges repeats.
 * One pass over the list either appends a peak to three parallel vectors (the peak, its file
 * record, its place in the file) or notes it as unable to diffract. The merge works on a sorted
 * index, so the vectors themselves stay in file order, and it filters all three with one mask.
 * What was converted, left out or merged is told in warnings; a list with lines of which none can
 * diffract ends in an exception.
 */
#include "observed_peaks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>

#include "peak_text.hpp"

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

double rounded(double twoTheta) { return std::round(twoTheta * 1e5) / 1e5; }

std::string fixed(double value, int decimals) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// "a, b, c and 4 more" of the first kPeaksNamed items.
std::string namedFew(const std::vector<std::string>& items) {
    // Seven items give "a, b, c and 4 more", three give "a, b and c": the last comma turns into
    // "and" when nothing is left to count.
    std::string out;
    const std::size_t shown = std::min<std::size_t>(items.size(), kPeaksNamed);
    for (std::size_t i = 0; i < shown; ++i)
        out += (i == 0 ? "" : (i + 1 == shown && items.size() == shown ? " and " : ", ")) + items[i];
    if (items.size() > shown) out += " and " + std::to_string(items.size() - shown) + " more";
    return out;
}

// The esd of a peak's 2-theta (degrees) at the run's wavelength. An esd in
// d goes through the derivative of Bragg's law, d(2-theta) = -2 tan(theta)
// dd / d (radians); an esd of 2-theta at the file's own wavelength through
// its d the same way (dd / d = cot(theta') d(theta')). NaN when none is given.
double twoThetaEsdOf(const Peak& p, PositionKind kind, double statedWavelength, double twoTheta) {
    if (std::isnan(p.positionEsd)) return kNoValue;
    const double esd = std::fabs(p.positionEsd);
    // The tangent is taken at the run's angle. At 2-theta = 60 degrees, an esd of 0.1 % in d gives
    // 2 x 0.5774 x 0.001 rad, about 0.066 degrees.
    const double tangent = std::tan(twoTheta / 2.0 * kDegree);
    if (kind == PositionKind::DSpacing) return 2.0 * tangent * (esd / p.position) / kDegree;
    // NaN here means that the position was not converted, so its esd holds as it stands.
    if (std::isnan(statedWavelength)) return esd;
    const double relative = (esd / 2.0 * kDegree) / std::tan(p.position / 2.0 * kDegree);  // dd / d
    return 2.0 * tangent * relative / kDegree;
}

}  // namespace

std::string peakLabel(const Peak& peak, int number) {
    if (peak.sourceLine > 0) return "line " + std::to_string(peak.sourceLine);
    if (peak.sourceRow > 0) return "row " + std::to_string(peak.sourceRow);
    return "peak " + std::to_string(number);
}

ObservedList observedPeaks(const PeakList& list, double wavelength, double statedWavelength, double tolerance,
                           const std::string& file) {
    ObservedList out;
    // Wavelengths within 1e-7 A count as equal; such a list keeps its 2-theta unrounded. A list of
    // d ignores the stated wavelength.
    const bool otherWavelength = list.kind == PositionKind::TwoTheta && !std::isnan(statedWavelength) &&
                                 std::fabs(statedWavelength - wavelength) > 1e-7;
    if (otherWavelength)
        out.warnings.push_back(file + ": its 2-theta are for the wavelength it states, " + formatNumber(statedWavelength) +
                               " A; they are taken to " + formatNumber(wavelength) +
                               " A through their d (Bragg's law at each wavelength)");
    std::vector<std::string> cannot;
    const std::string limit = "d <= lambda/2 = " + fixed(wavelength / 2.0, 5) + " A";
    int number = 0;
    for (const Peak& p : list.peaks) {
        // Counted before any line is skipped, so a number stays the peak's place in the file.
        ++number;
        const std::string label = peakLabel(p, number);
        double twoTheta = kNoValue;
        // d stays NaN for a 2-theta outside 0-180 degrees, which sends that peak to the last
        // branch below.
        double d = list.kind == PositionKind::DSpacing ? p.position : kNoValue;
        if (otherWavelength && p.position > 0.0 && p.position < 180.0)
            d = statedWavelength / (2.0 * std::sin(p.position / 2.0 * kDegree));
        if (!std::isnan(d)) {
            // With d equal to the wavelength the sine is 0.5 and 2-theta 60 degrees. A zero or
            // negative d fails the test on d, and a sine of exactly 1 is refused too.
            const double sine = wavelength / (2.0 * d);
            if (d > 0.0 && sine < 1.0) twoTheta = rounded(2.0 * std::asin(sine) / kDegree);
            else cannot.push_back(label + " (d = " + formatNumber(d) + " A)");
        } else if (list.kind == PositionKind::TwoTheta && !otherWavelength && p.position > 0.0 && p.position < 180.0) {
            twoTheta = p.position;
        } else {
            cannot.push_back(label + " (2-theta " + formatNumber(p.position) + ")");
        }
        // Skipping here keeps the three vectors in step and NaN out of the sort below, whose
        // comparison needs ordered values.
        if (std::isnan(twoTheta)) continue;
        ObservedPeak o;
        o.twoTheta = twoTheta;
        o.intensity = p.intensity;
        o.sourceLine = p.sourceLine;
        o.twoThetaEsd = twoThetaEsdOf(p, list.kind, otherWavelength ? statedWavelength : kNoValue, twoTheta);
        out.peaks.push_back(o);
        out.source.push_back(p);
        out.number.push_back(number);
    }
    // An empty list has nothing in `cannot` and so comes back empty, without an exception.
    if (!cannot.empty() && out.peaks.empty())
        throw std::runtime_error(file + ": none of its " + std::to_string(cannot.size()) + " lines can diffract at " +
                                 formatNumber(wavelength) + " A (" + limit + ", or 2-theta outside 0-180 degrees): " +
                                 namedFew(cannot));
    if (!cannot.empty())
        out.warnings.push_back(file + ": " + std::to_string(cannot.size()) + " of its " + std::to_string(list.peaks.size()) +
                               " lines cannot diffract at " + formatNumber(wavelength) + " A (" + limit +
                               ", or 2-theta outside 0-180 degrees) and are left out: " + namedFew(cannot));

    // Duplicates: in order of 2-theta, each peak within the limit of the
    // first of its run joins that run; the first in file order stays.
    const double within = kDuplicateFraction * tolerance;
    std::vector<std::size_t> order(out.peaks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return out.peaks[x].twoTheta < out.peaks[y].twoTheta; });
    std::vector<bool> drop(out.peaks.size(), false);
    std::vector<std::string> merged;
    // The limit is measured from the run's first peak, so close peaks cannot chain. With a limit
    // of 0.005 degrees, 20.000 and 20.004 merge while 20.008 starts a new run.
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i + 1;
        while (j < order.size() && out.peaks[order[j]].twoTheta - out.peaks[order[i]].twoTheta <= within) ++j;
        if (j - i > 1) {
            // The minimum is over indices, not angles: the smallest index is the earliest in the
            // file.
            const std::size_t keep = *std::min_element(order.begin() + static_cast<std::ptrdiff_t>(i),
                                                       order.begin() + static_cast<std::ptrdiff_t>(j));
            for (std::size_t m = i; m < j; ++m) {
                const std::size_t p = order[m];
                if (p == keep) continue;
                drop[p] = true;
                merged.push_back(peakLabel(out.source[p], out.number[p]) + " into " +
                                 peakLabel(out.source[keep], out.number[keep]) + " (" + fixed(out.peaks[p].twoTheta, 4) +
                                 " and " + fixed(out.peaks[keep].twoTheta, 4) + " deg)");
            }
        }
        i = j;
    }
    if (!merged.empty()) {
        out.warnings.push_back(file + ": " + std::to_string(merged.size()) + " duplicate peak" +
                               (merged.size() > 1 ? "s" : "") + " merged (2-theta within " + fixed(within, 4) +
                               " deg, a tenth of the tolerance, are one peak listed twice): " + namedFew(merged));
        // The kept peaks keep their old numbers, so gaps remain where a peak was merged.
        ObservedList kept;
        kept.warnings = std::move(out.warnings);
        for (std::size_t i = 0; i < out.peaks.size(); ++i) {
            if (drop[i]) continue;
            kept.peaks.push_back(out.peaks[i]);
            kept.source.push_back(out.source[i]);
            kept.number.push_back(out.number[i]);
        }
        return kept;
    }
    return out;
}

}  // namespace cohencell::assign
