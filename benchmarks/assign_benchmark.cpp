// Timings of cohencell-assign's assignment (assignPeaks, in memory) on two
// large lists, and the lists themselves as peak files for a whole run under
// /usr/bin/time -v (peak resident size):
//
//   silicon    100 000 peaks: silicon's lines (NIST SRM 640e cell, Cu K-alpha1)
//              up to 150 degrees, each with its K-alpha2 partner, among
//              peaks of other phases spread at random over 10-150 degrees
//              (none within 3 % of d of a silicon line, where they would
//              share its windows). The trial cell is 0.5 % off.
//   triclinic  10 000 peaks: lines of a triclinic cell of some 30 A (a =
//              30.0, b = 28.5, c = 31.5 A, alpha = 91.3, beta = 97.8, gamma =
//              103.4 degrees) from the lowest, 2-theta to 0.001 degree, each
//              at least 0.006 degrees above the one before (closer ones would
//              be merged as one peak listed twice); the trial cell 0.2 % off.
//
//     build/benchmarks/assign_benchmark                       the timings
//     build/benchmarks/assign_benchmark --write silicon FILE  the list as a plain peak file
//     build/benchmarks/assign_benchmark --write triclinic FILE
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "assignment.hpp"

namespace {

using namespace cohencell;
using namespace cohencell::assign;

constexpr double kCu = 1.5405929;           // Cu K-alpha1, Angstrom
constexpr double kCuAlpha2 = 1.5444274;     // Cu K-alpha2
constexpr double kDegree = std::numbers::pi / 180.0;

struct Case {
    std::vector<ObservedPeak> peaks;
    AssignSettings settings;
};

double twoThetaOfD(double d, double wavelength) { return 2.0 * std::asin(wavelength / (2.0 * d)) / kDegree; }

Case siliconCase() {
    Case c;
    c.settings.wavelength = kCu;
    c.settings.crystalSystem = CrystalSystem::Cubic;
    c.settings.centring = Centring::F;
    const double a = 5.431179;
    c.settings.trialCell = {a * 1.005, a * 1.005, a * 1.005, 90, 90, 90};
    c.settings.title = "silicon among 100 000 peaks";
    // Diamond glide of F d -3 m beside the F centring.
    c.settings.allowed = [](const MillerIndex& m) {
        const bool even = m.h % 2 == 0 && m.k % 2 == 0 && m.l % 2 == 0;
        const bool odd = m.h % 2 != 0 && m.k % 2 != 0 && m.l % 2 != 0;
        return (even && (m.h + m.k + m.l) % 4 == 0) || odd;
    };
    LineSettings ls;
    ls.cell = {a, a, a, 90, 90, 90};
    ls.wavelength = kCu;
    ls.allowed = c.settings.allowed;
    const std::vector<CalculatedLine> lines = generateLinesToTwoTheta(ls, 150.0);
    std::vector<double> ds;
    for (const CalculatedLine& l : lines) {
        const double t = std::round(l.twoTheta * 1000.0) / 1000.0;
        c.peaks.push_back({t, 1000.0, 0});
        ds.push_back(l.d);
        const double alpha2 = twoThetaOfD(l.d, kCuAlpha2);
        if (alpha2 < 179.0) c.peaks.push_back({std::round(alpha2 * 1000.0) / 1000.0, 500.0, 0});
    }
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> angle(10.0, 150.0);
    while (c.peaks.size() < 100000) {
        const double t = std::round(angle(random) * 10000.0) / 10000.0;
        const double d = kCu / (2.0 * std::sin(t / 2.0 * kDegree));
        bool clear = true;
        for (double x : ds) clear = clear && std::fabs(d - x) > 0.03 * x;
        if (clear) c.peaks.push_back({t, 10.0, 0});
    }
    return c;
}

Case triclinicCase() {
    Case c;
    const CellDimensions cell{30.0, 28.5, 31.5, 91.3, 97.8, 103.4};
    c.settings.wavelength = kCu;
    c.settings.crystalSystem = CrystalSystem::Triclinic;
    c.settings.trialCell = {cell.a * 1.002, cell.b * 0.998, cell.c * 1.002, cell.alpha, cell.beta, cell.gamma};
    c.settings.title = "a 30 A triclinic cell, 10 000 peaks";
    LineSettings ls;
    ls.cell = cell;
    ls.wavelength = kCu;
    const std::vector<CalculatedLine> lines = generateLinesToTwoTheta(ls, 100.0);
    for (std::size_t i = 0; i < lines.size() && c.peaks.size() < 10000; ++i) {
        const double t = std::round(lines[i].twoTheta * 1000.0) / 1000.0;
        if (c.peaks.empty() || t - c.peaks.back().twoTheta >= 0.006) c.peaks.push_back({t, 100.0, 0});
    }
    return c;
}

void run(benchmark::State& state, const Case& c) {
    for (auto _ : state) {
        const AssignOutcome out = assignPeaks(c.peaks, c.settings);
        benchmark::DoNotOptimize(out.result.cell);
    }
    const AssignOutcome out = assignPeaks(c.peaks, c.settings);
    state.counters["peaks"] = static_cast<double>(c.peaks.size());
    state.counters["assigned"] = static_cast<double>(std::count_if(
        out.peaks.begin(), out.peaks.end(), [](const PeakAssignment& a) { return a.status == PeakStatus::Assigned; }));
    state.counters["code"] = static_cast<double>(out.correctionCode);
}

void silicon100000(benchmark::State& state) { run(state, siliconCase()); }
BENCHMARK(silicon100000)->Unit(benchmark::kMillisecond);

void triclinic10000(benchmark::State& state) { run(state, triclinicCase()); }
BENCHMARK(triclinic10000)->Unit(benchmark::kMillisecond);

// A case as a plain peak file: 2-theta and intensity per line.
int writePeaks(const char* which, const char* path) {
    const Case c = std::strcmp(which, "silicon") == 0 ? siliconCase() : triclinicCase();
    std::ofstream out(path);
    for (const ObservedPeak& p : c.peaks) {
        char line[64];
        std::snprintf(line, sizeof line, "%.4f %.0f\n", p.twoTheta, p.intensity);
        out << line;
    }
    const CellDimensions& t = c.settings.trialCell;
    std::printf("%s: %zu peaks; --wavelength %.7f --system %d --cell %.6f %.6f %.6f %.4f %.4f %.4f\n", path, c.peaks.size(),
                c.settings.wavelength, codeOf(c.settings.crystalSystem), t.a, t.b, t.c, t.alpha, t.beta, t.gamma);
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return writePeaks(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
