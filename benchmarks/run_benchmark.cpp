// Timings of a whole in-process run (100 triclinic lines, zero error and
// displacement refined), of the same run through the engine's API in memory,
// and of the cofactor matrix alone. Each whole run creates its report afresh
// in a directory under $TMPDIR (or /tmp): the file system is part of that
// figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cohencell/console.hpp"
#include "refine/matrix.hpp"

namespace {

namespace fs = std::filesystem;

void wholeRun(benchmark::State& state) {
    // Runs go through a set of input files, so that each creates a report
    // that does not exist yet; the reports are deleted, outside the timing,
    // once per pass over the set, which keeps pausing the clock (itself a few
    // microseconds) out of the figure of a run.
    constexpr int kInputs = 200;
    const fs::path work = fs::temp_directory_path() / ("cohencell-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::vector<std::string> answers, reports;
    for (int i = 0; i < kInputs; ++i) {
        std::string name(1, 'T');
        name += std::to_string(1000 + i);
        fs::copy_file(COHENCELL_BENCH_INPUT, work / (name + ".TRV"), fs::copy_options::overwrite_existing);
        answers.push_back(name + "\n" + name + "\n5\n");
        reports.push_back((work / (name + ".OUT")).string());
    }
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    int next = 0;
    for (auto _ : state) {
        if (next == 0) {
            state.PauseTiming();
            for (const std::string& report : reports) ::unlink(report.c_str());
            state.ResumeTiming();
        }
        std::istringstream in(answers[static_cast<std::size_t>(next)]);
        std::ostringstream out, err;
        const int status = cohencell::runProgram(in, out, err);
        if (status != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(status);
        next = (next + 1) % kInputs;
    }
    fs::current_path(previous);
    fs::remove_all(work);
}
BENCHMARK(wholeRun)->Unit(benchmark::kMicrosecond);

// The same run through the engine's API alone: the input's bytes already in
// memory, the report written to memory. What the figure leaves out against
// wholeRun is the file system (open, read, create, write, close).
void engineRun(benchmark::State& state) {
    std::ifstream in(COHENCELL_BENCH_INPUT, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cohencell::CorrectionChoice correction;
    correction.code = 5;
    cohencell::ReportText sink;
    sink.text.reserve(16384);
    for (auto _ : state) {
        sink.text.clear();
        const cohencell::ReadOutcome read = cohencell::readProblem(bytes, "TRICLIN.TRV", correction);
        cohencell::writeReportHeader(sink, read.problem);
        const cohencell::Result result = cohencell::refine(read.problem);
        cohencell::writeReportResults(sink, read.problem, result);
        if (read.failure || result.failure) state.SkipWithError("the benchmark input does not refine");
        benchmark::DoNotOptimize(sink.text.data());
    }
    state.counters["report_bytes"] = static_cast<double>(sink.text.size());
}
BENCHMARK(engineRun)->Unit(benchmark::kMicrosecond);

void cofactors(benchmark::State& state) {
    std::mt19937 random(1);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    cohencell::Matrix9 s{}, t{};
    for (int i = 1; i <= 9; ++i) {
        for (int j = i; j <= 9; ++j) s[i][j] = s[j][i] = entry(random) + (i == j ? 9.0 : 0.0);
    }
    for (auto _ : state) {
        cohencell::cofactorMatrix(9, s, t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(cofactors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
