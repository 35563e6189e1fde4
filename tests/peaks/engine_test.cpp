// The steps of the peak fit on their own, and findPeaks() on simulated
// patterns whose truth is known (simulate.hpp).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "simulate.hpp"
#include "steps.hpp"

namespace {

using namespace peaks_test;
using cohencell::FittedPeak;
using cohencell::PeakFit;
using cohencell::PeakFlag;

// Savitzky & Golay (1964), Anal. Chem. 36, 1627, tables I and VII: the
// 5-point quadratic smoothing weights (-3 12 17 12 -3)/35 and second
// derivative weights (2 -1 -2 -1 2)/7.
TEST(SavitzkyGolay, FivePointQuadraticWeightsAreTheTabulatedOnes) {
    const std::vector<double> smooth = cohencell::peaks::savitzkyGolay(2, 2, 0);
    const std::vector<double> second = cohencell::peaks::savitzkyGolay(2, 2, 2);
    const double s[] = {-3, 12, 17, 12, -3}, d[] = {2, -1, -2, -1, 2};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(smooth[static_cast<std::size_t>(k)], s[k] / 35.0, 1e-12) << k;
        EXPECT_NEAR(second[static_cast<std::size_t>(k)], d[k] / 7.0, 1e-12) << k;
    }
}

TEST(KAlpha2, PositionFollowsBraggsLawForBothWavelengths) {
    // d from Kalpha1, then 2-theta of Kalpha2 at that d.
    cohencell::PeakSettings r;
    r.kAlpha1 = 1.5405929;
    r.kAlpha2 = 1.5444274;
    for (double twoTheta : {20.0, 60.0, 100.0, 150.0}) {
        const double d = r.kAlpha1 / (2.0 * std::sin(twoTheta * std::numbers::pi / 360.0));
        const double expected = 2.0 * std::asin(r.kAlpha2 / (2.0 * d)) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(cohencell::peaks::kAlpha2Position(twoTheta, r), expected, 1e-10) << twoTheta;
    }
    EXPECT_TRUE(std::isnan(cohencell::peaks::kAlpha2Position(179.9, r)));
}

TEST(PseudoVoigt, AreaIsTheIntegralOfTheShape) {
    for (double eta : {0.0, 0.3, 1.0}) {
        const double w = 0.1;
        double sum = 0.0;
        const double h = 1e-4;
        for (double x = -2000.0 * w; x <= 2000.0 * w; x += h) sum += cohencell::peaks::pseudoVoigt(x, 0.0, w, eta) * h;
        // The Lorentzian 1/(1 + (2x/w)^2) beyond +-X holds w^2/(2X) = w/4000
        // of area (X = 2000 w).
        EXPECT_NEAR(sum + eta * w / 4000.0, cohencell::peaks::pseudoVoigtArea(w, eta), 1e-6 * w) << eta;
    }
}

TEST(Snip, FollowsASlopingBackgroundUnderAPeak) {
    std::vector<double> y;
    for (int i = 0; i < 400; ++i) {
        const double x = i * 0.01;
        y.push_back(500.0 - 50.0 * x + 20000.0 * std::exp(-std::log(2.0) * std::pow((x - 2.0) / 0.05, 2)));
    }
    const std::vector<double> b = cohencell::peaks::snipBackground(y, 30);
    for (int i = 50; i < 350; ++i) EXPECT_NEAR(b[static_cast<std::size_t>(i)], 500.0 - 50.0 * i * 0.01, 5.0) << i;
}

// A simulated pattern and the peaks found in it, matched line by line.
struct Outcome {
    std::vector<TrueLine> lines;
    PeakFit fit;
    // For each line, the nearest peak within 0.3 FWHM, or nullptr.
    std::vector<const FittedPeak*> match;
    std::vector<const FittedPeak*> spurious;  // peaks that are no line's Kalpha1 or Kalpha2
};

Outcome run(const Simulation& s, std::uint64_t noiseSeed, cohencell::PeakSettings settings) {
    Outcome o;
    o.lines = trueLines(s);
    o.fit = cohencell::findPeaks(simulatePattern(s, o.lines, noiseSeed), settings);
    const cohencell::PeakSettings r = radiationOf(s);
    for (const TrueLine& l : o.lines) {
        const FittedPeak* best = nullptr;
        for (const FittedPeak& p : o.fit.peaks)
            if (std::fabs(p.twoTheta.value - l.twoTheta) <= 0.3 * l.fwhm &&
                (!best || std::fabs(p.twoTheta.value - l.twoTheta) < std::fabs(best->twoTheta.value - l.twoTheta)))
                best = &p;
        o.match.push_back(best);
    }
    for (const FittedPeak& p : o.fit.peaks) {
        bool real = false;
        for (const TrueLine& l : o.lines)
            real = real || std::fabs(p.twoTheta.value - l.twoTheta) < 0.5 * l.fwhm ||
                   (s.kAlpha2 && std::fabs(p.twoTheta.value - alpha2(l.twoTheta, r)) < 0.5 * l.fwhm);
        if (!real) o.spurious.push_back(&p);
    }
    return o;
}

Simulation simulationOf(const Material& m, double strongest) {
    Simulation s;
    s.cell = m.cell;
    s.crystalSystem = m.crystalSystem;
    s.centring = m.centring;
    s.strongest = strongest;
    if (std::string_view(m.name) == "monoclinic") s.to = 100.0;  // beyond, the lines crowd into one another
    return s;
}

struct CellCase {
    const Material* material;
    double strongest;  // counts
};

void PrintTo(const CellCase& c, std::ostream* os) { *os << c.material->name << ", strongest line " << c.strongest; }

class SimulatedCells : public testing::TestWithParam<CellCase> {};

// Every line 1 FWHM clear of the others and 20 sqrt(background) high is
// found; those 1.5 FWHM clear and above 1000 counts lie within 0.003 deg;
// nothing else is found.
TEST_P(SimulatedCells, FindsEveryResolvedLineAtItsPositionAndNothingElse) {
    const Simulation s = simulationOf(*GetParam().material, GetParam().strongest);
    const Outcome o = run(s, 7, radiationOf(s));
    int tested = 0;
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
        const TrueLine& l = o.lines[i];
        if (!l.resolved(1.0) || l.height < 20.0 * std::sqrt(s.background0)) continue;
        ++tested;
        ASSERT_NE(o.match[i], nullptr) << "line at " << l.twoTheta << " (height " << l.height << ") not found";
        if (l.height > 1000.0 && l.resolved(1.5)) {
            EXPECT_NEAR(o.match[i]->twoTheta.value, l.twoTheta, 0.003) << "height " << l.height;
        }
    }
    EXPECT_GT(tested, 0);
    for (const FittedPeak* p : o.spurious)
        ADD_FAILURE() << "spurious peak at " << p->twoTheta.value << ", height " << p->height.value;
}

std::vector<CellCase> cellCases() {
    std::vector<CellCase> cases;
    for (const Material& m : materials())
        for (double strongest : {1000.0, 10000.0, 100000.0}) cases.push_back({&m, strongest});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Peaks, SimulatedCells, testing::ValuesIn(cellCases()),
                         [](const testing::TestParamInfo<CellCase>& i) {
                             return std::string(i.param.material->name) + "_" +
                                    std::to_string(static_cast<int>(i.param.strongest));
                         });

// The esds against the scatter of the positions over 40 noise draws of
// silicon (15 lines): (found - true)/esd has a standard deviation of 1
// within 30 %. (The longer calibration, 200 draws of every cell, is
// peaks_calibration; its figures are in docs/peaks.md.)
TEST(Esd, MatchesTheScatterOverNoiseDraws) {
    const Simulation s = simulationOf(materials()[0], 10000.0);
    double sum = 0.0;
    int count = 0;
    for (std::uint64_t seed = 100; seed < 140; ++seed) {
        const Outcome o = run(s, seed, radiationOf(s));
        for (std::size_t i = 0; i < o.lines.size(); ++i) {
            if (!o.match[i] || !o.lines[i].resolved(1.5)) continue;
            const double z = (o.match[i]->twoTheta.value - o.lines[i].twoTheta) / o.match[i]->twoTheta.esd;
            sum += z * z;
            ++count;
        }
    }
    ASSERT_GT(count, 400);
    const double sd = std::sqrt(sum / count);
    EXPECT_GT(sd, 0.7);
    EXPECT_LT(sd, 1.3);
}

TEST(Spurious, BackgroundAloneGivesNoPeak) {
    Simulation s = simulationOf(materials()[0], 1.0);
    s.to = 120.0;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const PeakFit fit = cohencell::findPeaks(simulatePattern(s, {}, seed), radiationOf(s));
        EXPECT_TRUE(fit.peaks.empty()) << "seed " << seed << ": " << fit.peaks.size() << " peaks, the first at "
                                       << fit.peaks.front().twoTheta.value;
    }
}

// Monochromatic data are single peaks: a doublet model would put a peak at
// each Kalpha2 position, or shift the positions.
TEST(Monochromatic, SinglePeaksAreFittedAsSuch) {
    Simulation s = simulationOf(materials()[1], 10000.0);
    s.kAlpha2 = false;
    const Outcome o = run(s, 3, radiationOf(s));
    EXPECT_EQ(o.fit.settings.kAlpha2, 0.0);
    for (std::size_t i = 0; i < o.lines.size(); ++i) {
        if (o.lines[i].resolved(1.5) && o.lines[i].height > 1000.0) {
            ASSERT_NE(o.match[i], nullptr) << o.lines[i].twoTheta;
            EXPECT_NEAR(o.match[i]->twoTheta.value, o.lines[i].twoTheta, 0.003);
        }
    }
    EXPECT_TRUE(o.spurious.empty());
}

TEST(MinHeight, LeavesOutLowerPeaks) {
    const Simulation s = simulationOf(materials()[1], 10000.0);
    cohencell::PeakSettings settings = radiationOf(s);
    const Outcome all = run(s, 7, settings);
    settings.minHeight = 2000.0;
    const Outcome high = run(s, 7, settings);
    EXPECT_LT(high.fit.peaks.size(), all.fit.peaks.size());
    for (const FittedPeak& p : high.fit.peaks) EXPECT_GE(p.height.value, 2000.0);
    std::size_t above = 0;
    for (const FittedPeak& p : all.fit.peaks) above += p.height.value >= 2100.0;
    EXPECT_GE(high.fit.peaks.size(), above);
}

// Flags: a peak cut by the range's end is "edge"; a weak peak on the flank
// of a strong one, without a maximum of its own, "shoulder".
TEST(Flags, EdgeAndShoulder) {
    Simulation s = simulationOf(materials()[0], 10000.0);
    s.from = 20.0;
    s.to = 35.0;
    // Three lines by hand: a pair 1.1 FWHM apart (the weak one below the
    // strong one, away from its Kalpha2), and one 0.05 deg from the end.
    const double w = fwhmAt(s, 30.0);
    const std::vector<TrueLine> lines = {{24.0, 8000.0, w, 10.0, true}, {24.0 - 1.1 * w, 1500.0, w, 1.1, true},
                                         {34.95, 5000.0, w, 10.0, false}};
    const PeakFit fit = cohencell::findPeaks(simulatePattern(s, lines, 11), radiationOf(s));
    const auto flagAt = [&](double x) {
        for (const FittedPeak& p : fit.peaks)
            if (std::fabs(p.twoTheta.value - x) < 0.3 * w) return p.flag;
        ADD_FAILURE() << "no peak at " << x;
        return PeakFlag::NotConverged;
    };
    EXPECT_EQ(flagAt(24.0), PeakFlag::Fitted);
    EXPECT_EQ(flagAt(24.0 - 1.1 * w), PeakFlag::Shoulder);
    EXPECT_EQ(flagAt(34.95), PeakFlag::Edge);
}

TEST(Settings, AreRefusedWithAReason) {
    const Simulation s = simulationOf(materials()[0], 1000.0);
    const cohencell::Pattern p = simulatePattern(s, trueLines(s), 1);
    cohencell::PeakSettings none;
    EXPECT_THROW(cohencell::findPeaks(p, none), std::invalid_argument);
    cohencell::PeakSettings narrow = radiationOf(s);
    narrow.rangeMin = 30.0;
    narrow.rangeMax = 30.1;
    try {
        cohencell::findPeaks(p, narrow);
        FAIL() << "a range of 11 points was fitted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "the range holds 11 points; the peak search needs 20 at least");
    }
}

}  // namespace
