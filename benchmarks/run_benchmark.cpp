// Timings of a whole in-process run (100 triclinic lines, zero error and
// displacement refined), of the same run through the engine's API in memory,
// of the file system's part of a run alone, and of the cofactor matrix alone.
// Each whole run creates its report afresh in a directory under $TMPDIR (or
// /tmp): the file system is part of that figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// Copies of the input under names of their own, so that each run of a pass
// creates a report that does not exist yet; the reports are deleted, outside
// the timing, once per pass over the set, which keeps pausing the clock
// (itself a few microseconds) out of the figure of a run.
class InputSet {
public:
    static constexpr int kInputs = 200;

    InputSet() : work_(fs::temp_directory_path() / ("cohencell-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(work_);
        for (int i = 0; i < kInputs; ++i) {
            std::string name(1, 'T');
            name += std::to_string(1000 + i);
            fs::copy_file(COHENCELL_BENCH_INPUT, work_ / (name + ".TRV"), fs::copy_options::overwrite_existing);
            names_.push_back(name);
            reports_.push_back((work_ / (name + ".OUT")).string());
        }
        previous_ = fs::current_path();
        fs::current_path(work_);
    }
    ~InputSet() {
        fs::current_path(previous_);
        fs::remove_all(work_);
    }
    InputSet(const InputSet&) = delete;
    InputSet& operator=(const InputSet&) = delete;

    // The index of the next run's input; at the start of a pass, the last
    // pass's reports are deleted with the clock paused.
    std::size_t next(benchmark::State& state) {
        if (next_ == 0) {
            state.PauseTiming();
            for (const std::string& report : reports_) ::unlink(report.c_str());
            state.ResumeTiming();
        }
        const std::size_t index = next_;
        next_ = (next_ + 1) % kInputs;
        return index;
    }
    const std::string& name(std::size_t index) const { return names_[index]; }

private:
    fs::path work_, previous_;
    std::vector<std::string> names_, reports_;
    std::size_t next_ = 0;
};

std::string benchInput() {
    std::ifstream in(COHENCELL_BENCH_INPUT, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void wholeRun(benchmark::State& state) {
    InputSet inputs;
    std::vector<std::string> answers;
    for (int i = 0; i < InputSet::kInputs; ++i) {
        const std::string& name = inputs.name(static_cast<std::size_t>(i));
        answers.push_back(name + "\n" + name + "\n5\n");
    }
    for (auto _ : state) {
        std::istringstream in(answers[inputs.next(state)]);
        std::ostringstream out, err;
        const int status = cohencell::runProgram(in, out, err);
        if (status != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(wholeRun)->Unit(benchmark::kMicrosecond);

// The same run through the engine's API alone: the input's bytes already in
// memory, the report written to memory. What the figure leaves out against
// wholeRun is the file system (open, read, create, write, close).
void engineRun(benchmark::State& state) {
    const std::string bytes = benchInput();
    cohencell::CorrectionChoice correction;
    correction.code = cohencell::CorrectionCode::ZeroAndDisplacement;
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

// The file system's part of a whole run and nothing else: the same nine
// system calls on files of the same sizes (open, read to the end and close
// the input; create the report, look at what it is, write its two bursts and
// close it). wholeRun less this and engineRun is what the console, the
// streams and the caches the calls leave cold cost.
void fileSystemAlone(benchmark::State& state) {
    const std::string bytes = benchInput();
    cohencell::CorrectionChoice correction;
    correction.code = cohencell::CorrectionCode::ZeroAndDisplacement;
    const cohencell::ReadOutcome read = cohencell::readProblem(bytes, "TRICLIN.TRV", correction);
    cohencell::ReportText header, rest;
    cohencell::writeReportHeader(header, read.problem);
    cohencell::writeReportResults(rest, read.problem, cohencell::refine(read.problem));
    std::vector<char> block(65536);
    InputSet inputs;
    std::vector<std::string> inputNames, reportNames;
    for (int i = 0; i < InputSet::kInputs; ++i) {
        inputNames.push_back(inputs.name(static_cast<std::size_t>(i)) + ".TRV");
        reportNames.push_back(inputs.name(static_cast<std::size_t>(i)) + ".OUT");
    }
    for (auto _ : state) {
        const std::size_t i = inputs.next(state);
        const int in = ::open(inputNames[i].c_str(), O_RDONLY);
        ssize_t got = 0, n = 0;
        while ((n = ::read(in, block.data() + got, block.size() - static_cast<std::size_t>(got))) > 0) got += n;
        const int out = ::open(reportNames[i].c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        struct stat info {};
        const bool ok = in >= 0 && out >= 0 && ::fstat(out, &info) == 0 &&
                        ::write(out, header.text.data(), header.text.size()) == static_cast<ssize_t>(header.text.size()) &&
                        ::write(out, rest.text.data(), rest.text.size()) == static_cast<ssize_t>(rest.text.size());
        ::close(in);
        ::close(out);
        if (!ok || got != static_cast<ssize_t>(bytes.size())) state.SkipWithError("the file system refused a call");
    }
}
BENCHMARK(fileSystemAlone)->Unit(benchmark::kMicrosecond);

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
