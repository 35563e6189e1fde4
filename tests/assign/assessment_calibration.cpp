// The calibration of the assessment's levels (assessment.hpp) on simulated
// peak lists whose truth is known:
//   true   the lines of published cells between 20 and 120 degrees (Cu
//          K-alpha1), a fifth of them left out at random, normal noise of
//          0.005, 0.01 or 0.02 degrees, a zero error drawn from +-0.10
//          degrees, the trial cell up to 1 % off;
//   random 20, 50 or 100 peaks spread at random over the same range, with
//          the published cell as the trial cell.
// For each it counts the runs that end with a written file, and how many of
// those the assessment calls doubtful, with the figures' quantiles.
//
//     build/tests/assign/assessment_calibration [DRAWS]     (default 200)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../support/simulated_lines.hpp"
#include "assessment.hpp"
#include "assignment.hpp"

namespace {

using namespace cohencell;
using namespace cohencell::assign;

struct Figures {
    std::vector<double> m20, fn, drift;
    int runs = 0, written = 0, doubtful = 0, lowM = 0, lowF = 0, drifted = 0, fewAssigned = 0;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * (v.size() - 1))];
}

void record(Figures& f, const std::vector<ObservedPeak>& peaks, const AssignSettings& s) {
    ++f.runs;
    try {
        const AssignOutcome out = assignPeaks(peaks, s);
        const Assessment a = assess(out);
        ++f.written;
        f.doubtful += a.doubtful;
        if (a.m20Defined) f.m20.push_back(a.m20);
        if (a.fnDefined) f.fn.push_back(a.fn);
        f.drift.push_back(a.drift);
        f.lowM += a.m20Defined && a.m20 < kDeWolffLevel;
        f.lowF += a.fnDefined && a.fn < kSmithSnyderLevel;
        f.drifted += a.drift > a.driftLevel;
        f.fewAssigned += 2 * a.assigned < a.considered;
    } catch (const std::exception&) {
    }
}

void print(const char* what, const Figures& f) {
    std::printf("%-28s runs %4d written %4d doubtful %4d (M_N low %d, F_N low %d, drift %d, fewer than half %d)  "
                "M_N: 1%% %.1f 50%% %.1f 99%% %.1f  F_N: 1%% %.1f 50%% %.1f 99%% %.1f\n",
                what, f.runs, f.written, f.doubtful, f.lowM, f.lowF, f.drifted, f.fewAssigned, quantile(f.m20, 0.01),
                quantile(f.m20, 0.5), quantile(f.m20, 0.99), quantile(f.fn, 0.01), quantile(f.fn, 0.5),
                quantile(f.fn, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
    const int draws = argc > 1 ? std::atoi(argv[1]) : 200;
    std::mt19937_64 random(1968);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (const simulation::Material& m : simulation::materials()) {
        const std::vector<CalculatedLine> lines = simulation::linesOf(m, 20.0, 120.0, 40);
        AssignSettings s;
        s.wavelength = simulation::kCuKAlpha1;
        s.crystalSystem = m.system;
        s.centring = m.centring;
        s.allowed = m.allowed;
        s.title = m.name;
        Figures truth, chance;
        for (int draw = 0; draw < draws; ++draw) {
            const double noise = std::array<double, 3>{0.005, 0.01, 0.02}[static_cast<std::size_t>(draw % 3)];
            std::normal_distribution<double> gauss(0.0, noise);
            const simulation::Errors e{0.2 * (uniform(random) - 0.5), 0.0, 0.0};
            std::vector<ObservedPeak> peaks;
            for (const CalculatedLine& l : lines)
                if (uniform(random) >= 0.2) peaks.push_back({simulation::observed(l.twoTheta, e, gauss(random)), 100.0, 0});
            std::sort(peaks.begin(), peaks.end(), [](const ObservedPeak& x, const ObservedPeak& y) { return x.twoTheta < y.twoTheta; });
            s.trialCell = m.cell;
            const double off = 0.02 * (uniform(random) - 0.5);
            s.trialCell.a *= 1.0 + off;
            s.trialCell.b *= 1.0 + off;
            s.trialCell.c *= 1.0 - off;
            record(truth, peaks, s);

            const int n = std::array<int, 3>{20, 50, 100}[static_cast<std::size_t>(draw % 3)];
            std::vector<ObservedPeak> junk;
            for (int i = 0; i < n; ++i) junk.push_back({20.0 + 100.0 * uniform(random), 100.0, 0});
            std::sort(junk.begin(), junk.end(), [](const ObservedPeak& x, const ObservedPeak& y) { return x.twoTheta < y.twoTheta; });
            s.trialCell = m.cell;
            record(chance, junk, s);
        }
        print((m.name + ", true").c_str(), truth);
        print((m.name + ", random").c_str(), chance);
    }
    return 0;
}
