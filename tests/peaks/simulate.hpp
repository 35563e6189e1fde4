// Simulated laboratory patterns with a known truth, for the tests, the
// calibration and the benchmark: the lines of a cell from the engine's line
// generator, each a pseudo-Voigt Kalpha1/Kalpha2 doublet (the same model the
// fit uses: the Kalpha2 at 2 asin((lambda2/lambda1) sin theta1), ratio times
// the height) with its FWHM from a Caglioti law, on a sloping background,
// with Poisson counting noise from a seeded std::mt19937_64.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "cohencell/kalpha.hpp"
#include "cohencell/lines.hpp"
#include "cohencell/peaks.hpp"

namespace peaks_test {

struct TrueLine {
    double twoTheta = 0.0;  // degrees, Kalpha1
    double height = 0.0;    // counts above the background, Kalpha1
    double fwhm = 0.0;      // degrees
    double separation = 0.0;  // FWHM from the nearest Kalpha1 or Kalpha2 of another line
    bool inside = true;       // 3 FWHM clear of the range's ends
    // Resolved: `apart` FWHM from every other line's components, and inside.
    bool resolved(double apart) const { return inside && separation >= apart; }
};

struct Simulation {
    cohencell::CellDimensions cell;
    cohencell::CrystalSystem crystalSystem = cohencell::CrystalSystem::Cubic;
    cohencell::Centring centring = cohencell::Centring::P;
    cohencell::ReflectionFilter allowed;
    double from = 20.0, to = 140.0, step = 0.01;  // degrees
    double strongest = 10000.0;                   // counts: the height of the strongest line
    double weakest = 0.02;                        // the smallest relative height drawn
    double background0 = 300.0;                   // counts at 2-theta = 0
    double backgroundSlope = -1.5;                // counts per degree
    double eta = 0.4;
    // Caglioti: FWHM^2 = U tan^2 theta + V tan theta + W (degrees^2): 0.059
    // degrees at 20, 0.061 at 60 and 0.149 at 140 degrees of 2-theta.
    double u = 0.003, v = -0.0015, w = 0.0036;
    bool kAlpha2 = true;
    std::uint64_t lineSeed = 1;  // the relative heights of the lines
};

inline double fwhmAt(const Simulation& s, double twoTheta) {
    const double t = std::tan(twoTheta * std::numbers::pi / 360.0);
    return std::sqrt(s.u * t * t + s.v * t + s.w);
}

inline double shape(double x, double x0, double w, double eta) {
    const double u = 2.0 * (x - x0) / w;
    return eta / (1.0 + u * u) + (1.0 - eta) * std::exp(-std::log(2.0) * u * u);
}

inline cohencell::PeakSettings radiationOf(const Simulation& s) {
    const cohencell::KAlphaLines& cu = *cohencell::kAlphaLinesOfAnode("Cu");
    cohencell::PeakSettings r;
    r.kAlpha1 = cu.kAlpha1;
    if (s.kAlpha2) {
        r.kAlpha2 = cu.kAlpha2;
        r.ratio = cu.ratio;
    }
    return r;
}

inline double alpha2(double x1, const cohencell::PeakSettings& r) {
    const double sine = r.kAlpha2 / r.kAlpha1 * std::sin(x1 * std::numbers::pi / 360.0);
    return sine < 1.0 ? 360.0 / std::numbers::pi * std::asin(sine) : std::nan("");
}

// The true lines: every allowed line of the cell in the range, with a
// log-uniform relative height from `lineSeed`.
inline std::vector<TrueLine> trueLines(const Simulation& s) {
    const cohencell::PeakSettings r = radiationOf(s);
    cohencell::LineSettings ls;
    ls.cell = cohencell::constrainedCell(s.cell, s.crystalSystem);
    ls.wavelength = r.kAlpha1;
    ls.centring = s.centring;
    ls.allowed = s.allowed;
    std::mt19937_64 random(s.lineSeed);
    std::uniform_real_distribution<double> uniform(std::log(s.weakest), 0.0);
    std::vector<TrueLine> lines;
    for (const cohencell::CalculatedLine& l : cohencell::generateLinesToTwoTheta(ls, s.to)) {
        const double relative = std::exp(uniform(random));
        if (l.twoTheta < s.from) continue;
        lines.push_back({l.twoTheta, relative, fwhmAt(s, l.twoTheta), 0.0, true});
    }
    double top = 0.0;
    for (const TrueLine& l : lines) top = std::max(top, l.height);
    for (TrueLine& l : lines) l.height *= s.strongest / top;
    for (TrueLine& l : lines) {
        const double margin = 3.0 * l.fwhm;
        const double upper = s.kAlpha2 ? alpha2(l.twoTheta, r) : l.twoTheta;
        l.inside = l.twoTheta - margin > s.from && upper + margin < s.to;
        double nearest = 1e9;
        for (const TrueLine& o : lines) {
            if (&o == &l) continue;
            const double w = std::max(o.fwhm, l.fwhm);
            nearest = std::min(nearest, std::fabs(o.twoTheta - l.twoTheta) / w);
            if (s.kAlpha2) nearest = std::min(nearest, std::fabs(alpha2(o.twoTheta, r) - l.twoTheta) / w);
        }
        l.separation = nearest;
    }
    return lines;
}

// The pattern with Poisson noise from `noiseSeed`.
inline cohencell::Pattern simulatePattern(const Simulation& s, const std::vector<TrueLine>& lines,
                                          std::uint64_t noiseSeed) {
    const cohencell::PeakSettings r = radiationOf(s);
    std::mt19937_64 random(noiseSeed);
    cohencell::Pattern p;
    p.format = "simulated";
    const int n = static_cast<int>(std::lround((s.to - s.from) / s.step)) + 1;
    for (int i = 0; i < n; ++i) {
        const double x = s.from + i * s.step;
        double mean = s.background0 + s.backgroundSlope * x;
        for (const TrueLine& l : lines) {
            if (std::fabs(x - l.twoTheta) > 30.0 * l.fwhm + 1.0) continue;
            mean += l.height * shape(x, l.twoTheta, l.fwhm, s.eta);
            if (s.kAlpha2) {
                const double x2 = alpha2(l.twoTheta, r);
                if (!std::isnan(x2)) mean += r.ratio * l.height * shape(x, x2, l.fwhm, s.eta);
            }
        }
        std::poisson_distribution<long> draw(mean);
        p.twoTheta.push_back(x);
        p.counts.push_back(static_cast<double>(draw(random)));
        p.variance.push_back(p.counts.back());
    }
    p.radiation.kAlpha1 = r.kAlpha1;
    p.radiation.kAlpha2 = r.kAlpha2;
    p.radiation.ratio = r.ratio;
    return p;
}

// The cells of the tests: silicon, quartz, corundum and a monoclinic cell.
struct Material {
    const char* name;
    cohencell::CellDimensions cell;
    cohencell::CrystalSystem crystalSystem;
    cohencell::Centring centring;
};

inline const std::vector<Material>& materials() {
    static const std::vector<Material> m = {
        {"silicon", {5.431144, 5.431144, 5.431144, 90, 90, 90}, cohencell::CrystalSystem::Cubic, cohencell::Centring::F},
        {"quartz", {4.9134, 4.9134, 5.4052, 90, 90, 120}, cohencell::CrystalSystem::Hexagonal, cohencell::Centring::P},
        {"corundum", {4.7589, 4.7589, 12.9910, 90, 90, 120}, cohencell::CrystalSystem::Hexagonal, cohencell::Centring::R},
        {"monoclinic", {5.0820, 6.3140, 7.4410, 90, 97.35, 90}, cohencell::CrystalSystem::Monoclinic, cohencell::Centring::C},
    };
    return m;
}

}  // namespace peaks_test
