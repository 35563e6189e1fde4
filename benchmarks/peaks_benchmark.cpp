// The peak fit of a whole pattern: 10 001 points (20-120 degrees in steps of
// 0.01) holding 50 Cu Kalpha doublets of heights 200 to 20 000 counts on a
// sloping background with Poisson noise, from the pattern in memory to the
// fitted peak list (background, search, every group's fit), and the same
// pattern read from its CSV text first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "cohencell/patterns.hpp"
#include "simulate.hpp"

namespace {

struct Fixture {
    cohencell::Pattern pattern;
    cohencell::PeakSettings settings;
    std::string csv;
    std::size_t lines = 0;
};

const Fixture& fixture() {
    static const Fixture f = [] {
        using namespace peaks_test;
        Simulation s;
        s.from = 20.0;
        s.to = 120.0;
        std::mt19937_64 random(17);
        std::uniform_real_distribution<double> height(std::log(200.0), std::log(20000.0));
        std::vector<TrueLine> lines;
        for (int i = 0; i < 50; ++i) {
            const double x = 21.0 + i * 1.95;  // 50 lines, every one resolved
            lines.push_back({x, std::exp(height(random)), fwhmAt(s, x), 10.0, true});
        }
        Fixture out;
        out.pattern = simulatePattern(s, lines, 5);
        out.settings = radiationOf(s);
        out.lines = lines.size();
        char row[64];
        for (std::size_t i = 0; i < out.pattern.twoTheta.size(); ++i) {
            std::snprintf(row, sizeof row, "%.2f,%.0f\n", out.pattern.twoTheta[i], out.pattern.counts[i]);
            out.csv += row;
        }
        return out;
    }();
    return f;
}

void BM_FindPeaks(benchmark::State& state) {
    const Fixture& f = fixture();
    std::size_t found = 0;
    for (auto _ : state) {
        const cohencell::PeakFit fit = cohencell::findPeaks(f.pattern, f.settings);
        found = fit.peaks.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["points"] = static_cast<double>(f.pattern.twoTheta.size());
    state.counters["peaks_found"] = static_cast<double>(found);
}
BENCHMARK(BM_FindPeaks)->Unit(benchmark::kMillisecond);

void BM_ReadAndFindPeaks(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        const cohencell::Pattern p = cohencell::readPattern(f.csv, "pattern.csv");
        benchmark::DoNotOptimize(cohencell::findPeaks(p, f.settings).peaks.size());
    }
}
BENCHMARK(BM_ReadAndFindPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
