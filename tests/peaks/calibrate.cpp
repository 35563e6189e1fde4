// The calibration of findPeaks() on simulated patterns (simulate.hpp): for
// each cell and peak height, `draws` patterns that differ only in their
// counting noise. It prints, for the resolved lines:
//   - found: the share of draws in which each line is found (within 0.3 FWHM),
//     over the lines 1 FWHM apart from the others and 20 sqrt(background) high;
//   - bias and error: the mean and the largest |found - true| position, of
//     the lines 1.5 FWHM apart (and of those above 1000 counts);
//   - z: the standard deviation of (found - true)/esd over every line and
//     draw (1 when the esds are the scatter), and the share of lines whose
//     own ratio esd / scatter lies within 30 % of 1;
//   - spurious: found peaks that are no line's Kalpha1 or Kalpha2 (within
//     0.5 FWHM), per pattern, and their largest height;
//   - at Ka2: found peaks at the Kalpha2 of a line and at no line's Kalpha1
//     (the Kalpha2 of a line hidden under another's), per pattern;
// and for patterns of background alone the peaks found per pattern.
// Usage: peaks_calibration [draws [cell]]   (docs/peaks.md quotes draws = 200;
// CALIBRATION_LINES=1 in the environment prints every line's figures too)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulate.hpp"

using namespace peaks_test;

namespace {

// Lines this far (in FWHM) from every other line's Kalpha1 and Kalpha2 are
// to be found; this far, to have their positions and esds tested.
constexpr double kFoundApart = 1.0;
constexpr double kAccuracyApart = 1.5;

struct LineStats {
    int found = 0;
    double sum = 0.0, sumSquares = 0.0, esdSum = 0.0, largest = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 50;
    std::printf("%-11s %8s %6s %7s %9s %9s %9s %6s %8s %9s %9s %9s\n", "cell", "height", "lines", "found", "bias",
                "max err", ">1000", "z sd", "in 30%", "spurious", "max h", "at Ka2");
    const std::string only = argc > 2 ? argv[2] : "";  // one cell, by name
    for (const Material& m : materials()) {
        if (!only.empty() && only != m.name) continue;
        for (double strongest : {1000.0, 10000.0, 100000.0}) {
            Simulation s;
            s.cell = m.cell;
            s.crystalSystem = m.crystalSystem;
            s.centring = m.centring;
            s.strongest = strongest;
            if (std::string_view(m.name) == "monoclinic") s.to = 100.0;
            const std::vector<TrueLine> lines = trueLines(s);
            const cohencell::PeakSettings radiation = radiationOf(s);
            std::vector<LineStats> stats(lines.size());
            std::vector<double> z;
            int spurious = 0, atKAlpha2 = 0;
            double spuriousHeight = 0.0;
            for (int d = 0; d < draws; ++d) {
                const cohencell::PeakFit fit = cohencell::findPeaks(simulatePattern(s, lines, 1000 + d), radiation);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const TrueLine& l = lines[i];
                    const cohencell::FittedPeak* best = nullptr;
                    for (const cohencell::FittedPeak& p : fit.peaks)
                        if (!best || std::fabs(p.twoTheta.value - l.twoTheta) < std::fabs(best->twoTheta.value - l.twoTheta))
                            best = &p;
                    if (!best || std::fabs(best->twoTheta.value - l.twoTheta) > 0.3 * l.fwhm) continue;
                    const double e = best->twoTheta.value - l.twoTheta;
                    LineStats& st = stats[i];
                    ++st.found;
                    st.sum += e;
                    st.sumSquares += e * e;
                    st.esdSum += best->twoTheta.esd;
                    st.largest = std::max(st.largest, std::fabs(e));
                    if (l.resolved(kAccuracyApart) && best->twoTheta.esd > 0.0) z.push_back(e / best->twoTheta.esd);
                }
                for (const cohencell::FittedPeak& p : fit.peaks) {
                    bool line = false, component = false;
                    for (const TrueLine& l : lines) {
                        line = line || std::fabs(p.twoTheta.value - l.twoTheta) < 0.5 * l.fwhm;
                        component = component || std::fabs(p.twoTheta.value - alpha2(l.twoTheta, radiation)) < 0.5 * l.fwhm;
                    }
                    if (!line && component) ++atKAlpha2;
                    if (!line && !component) {
                        ++spurious;
                        spuriousHeight = std::max(spuriousHeight, p.height.value);
                    }
                }
            }
            int resolved = 0, within = 0, tested = 0;
            double foundShare = 0.0, bias = 0.0, largest = 0.0, largestStrong = 0.0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (!lines[i].resolved(kFoundApart) || lines[i].height < 20.0 * std::sqrt(s.background0)) continue;
                const LineStats& st = stats[i];
                ++resolved;
                foundShare += static_cast<double>(st.found) / draws;
                if (st.found < 10 || !lines[i].resolved(kAccuracyApart)) continue;
                const double mean = st.sum / st.found;
                const double scatter = std::sqrt(std::max(st.sumSquares / st.found - mean * mean, 0.0) * st.found / (st.found - 1));
                const double esd = st.esdSum / st.found;
                bias = std::max(bias, std::fabs(mean));
                largest = std::max(largest, st.largest);
                if (lines[i].height > 1000.0) largestStrong = std::max(largestStrong, st.largest);
                if (std::getenv("CALIBRATION_LINES"))
                    std::printf("  line %.4f h %.0f found %d bias %.5f scatter %.5f esd %.5f max %.5f\n", lines[i].twoTheta,
                                lines[i].height, st.found, mean, scatter, esd, st.largest);
                ++tested;
                if (std::fabs(esd / scatter - 1.0) <= 0.3) ++within;
            }
            double zz = 0.0;
            for (double v : z) zz += v * v;
            std::printf("%-11s %8.0f %6d %6.1f%% %9.5f %9.5f %9.5f %6.3f %7.1f%% %9.3f %9.1f %9.3f\n", m.name, strongest, resolved,
                        100.0 * foundShare / std::max(resolved, 1), bias, largest, largestStrong, std::sqrt(zz / static_cast<double>(std::max<std::size_t>(z.size(), 1))),
                        100.0 * within / std::max(tested, 1), static_cast<double>(spurious) / draws, spuriousHeight,
                        static_cast<double>(atKAlpha2) / draws);
        }
    }
    // Background alone: 10 000 points of a sloping background, no line.
    Simulation s;
    s.cell = materials()[0].cell;
    s.from = 20.0;
    s.to = 120.0;
    s.step = 0.01;
    int found = 0;
    double largest = 0.0;
    const std::vector<TrueLine> none;
    for (int d = 0; d < draws; ++d) {
        const cohencell::PeakFit fit = cohencell::findPeaks(simulatePattern(s, none, 5000 + d), radiationOf(s));
        found += static_cast<int>(fit.peaks.size());
        for (const cohencell::FittedPeak& p : fit.peaks) largest = std::max(largest, p.height.value);
    }
    std::printf("background only (10 001 points, %d patterns): %.3f peaks per pattern, the highest %.1f counts\n", draws,
                static_cast<double>(found) / draws, largest);
    return 0;
}
