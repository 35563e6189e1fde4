// Results written whole (src/files/output_files.hpp): every results file of
// the command-line programs is written beside its target and renamed over
// it, so that two runs writing one file at once, a run killed half-way or a
// disk that fills up leave the old file or a complete new one. The expected
// files are the shipped example reports (examples/*.OUT) and the output of
// each run made alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files_support.hpp"

namespace fs = std::filesystem;
using testing_support::filesIn;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::runBinary;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// One side of a pair: a program, its arguments and the directory it runs in
// (its input there; the shared results named by absolute paths).
struct Side {
    std::string binary;
    std::vector<std::string> arguments;
    fs::path directory;
};

struct PairCounts {
    std::map<std::string, int> outcomes;  // per result: "A", "B" or "mixed" -> count
    int failedRuns = 0;
};

// Runs `pairs` pairs of the two sides at the same moment and compares every
// result file afterwards with the expected bytes of A's and of B's.
PairCounts runPairs(const Side& a, const Side& b, const std::vector<fs::path>& results,
                    const std::vector<std::string>& expectedA, const std::vector<std::string>& expectedB, int pairs) {
    PairCounts counts;
    for (int n = 0; n < pairs; ++n) {
        RunResult first, second;
        std::thread other([&] { second = runBinaryWithArguments(b.binary, b.arguments, b.directory, ""); });
        first = runBinaryWithArguments(a.binary, a.arguments, a.directory, "");
        other.join();
        counts.failedRuns += (first.status != 0) + (second.status != 0);
        for (std::size_t r = 0; r < results.size(); ++r) {
            const std::string got = readFile(results[r]);
            const std::string which = got == expectedA[r] ? "A" : got == expectedB[r] ? "B" : "mixed";
            ++counts.outcomes[results[r].filename().string() + " " + which];
        }
    }
    return counts;
}

// No temporary file is left in the folder once the runs are over.
void expectOnly(const fs::path& folder, const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : filesIn(folder)) found.push_back(name);
    EXPECT_EQ(names, found);
}

TEST(ReplacedResults, FourHundredPairsOfConcurrentRunsLeaveOneRunsWholeReportAndJson) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    TempDir quartz, corundum, shared;
    writeFile(quartz.path() / "QUARTZ.TRV", files_test::example("QUARTZ.TRV"));
    writeFile(corundum.path() / "CORUNDUM.TRV", files_test::example("CORUNDUM.TRV"));
    const fs::path report = shared.path() / "SAME.OUT", json = shared.path() / "same.json";
    const auto args = [&](const char* input) {
        return std::vector<std::string>{input, "--report", report.string(), "--json", json.string()};
    };
    const Side a{COHENCELL_BINARY, args("QUARTZ.TRV"), quartz.path()};
    const Side b{COHENCELL_BINARY, args("CORUNDUM.TRV"), corundum.path()};
    // Each run alone: the report is the shipped one, the JSON the reference.
    ASSERT_EQ(0, runBinaryWithArguments(a.binary, a.arguments, a.directory, "").status);
    ASSERT_EQ(files_test::example("QUARTZ.OUT"), readFile(report));
    const std::string quartzJson = readFile(json);
    ASSERT_EQ(0, runBinaryWithArguments(b.binary, b.arguments, b.directory, "").status);
    ASSERT_EQ(files_test::example("CORUNDUM.OUT"), readFile(report));
    const std::string corundumJson = readFile(json);
    ASSERT_NE(quartzJson, corundumJson);

    const PairCounts counts = runPairs(a, b, {report, json}, {files_test::example("QUARTZ.OUT"), quartzJson},
                                       {files_test::example("CORUNDUM.OUT"), corundumJson}, 400);
    EXPECT_EQ(0, counts.failedRuns);
    EXPECT_EQ(0, counts.outcomes.count("SAME.OUT mixed") + counts.outcomes.count("same.json mixed"));
    for (const auto& [what, n] : counts.outcomes) std::printf("  %s: %d of 400\n", what.c_str(), n);
    expectOnly(shared.path(), {"SAME.OUT", "same.json"});
}

TEST(ReplacedResults, ConcurrentRunsOfTheAssignerAndTheDiagnosisLeaveWholeFiles) {
    if (!files_test::assignBinary().empty()) {
        TempDir quartz, silicon, shared;
        writeFile(quartz.path() / "q.csv", files_test::example("quartz-peaks.csv"));
        writeFile(silicon.path() / "si.xy", "28.441 100\n47.300 55\n56.120 30\n69.126 6\n76.372 11\n88.025 12\n");
        const fs::path trv = shared.path() / "SAME.TRV", json = shared.path() / "same.json";
        std::vector<std::string> qArgs = files_test::quartzAssignArguments("q.csv");
        qArgs.insert(qArgs.end(), {"-o", trv.string(), "--json", json.string()});
        const std::vector<std::string> siArgs{"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45",
                                              "5.45", "5.45", "90", "90", "90", "--lattice", "F", "-o", trv.string(),
                                              "--json", json.string()};
        const Side a{files_test::assignBinary(), qArgs, quartz.path()}, b{files_test::assignBinary(), siArgs, silicon.path()};
        ASSERT_EQ(0, runBinaryWithArguments(a.binary, a.arguments, a.directory, "").status);
        const std::vector<std::string> expectedA{readFile(trv), readFile(json)};
        ASSERT_EQ(0, runBinaryWithArguments(b.binary, b.arguments, b.directory, "").status);
        const std::vector<std::string> expectedB{readFile(trv), readFile(json)};
        const PairCounts counts = runPairs(a, b, {trv, json}, expectedA, expectedB, 50);
        EXPECT_EQ(0, counts.failedRuns);
        EXPECT_EQ(0, counts.outcomes.count("SAME.TRV mixed") + counts.outcomes.count("same.json mixed"));
        expectOnly(shared.path(), {"SAME.TRV", "same.json"});
    }
    if (!files_test::diagnoseBinary().empty()) {
        TempDir spoiled, silicon, shared;
        writeFile(spoiled.path() / "IN.TRV", files_test::example("SPOILED.TRV"));
        writeFile(silicon.path() / "IN.TRV", files_test::example("TORVA.TRV"));
        const fs::path svg = shared.path() / "same.svg", json = shared.path() / "same.json";
        const std::vector<std::string> args{"IN.TRV", "--svg", svg.string(), "--json", json.string()};
        const Side a{files_test::diagnoseBinary(), args, spoiled.path()}, b{files_test::diagnoseBinary(), args, silicon.path()};
        ASSERT_EQ(0, runBinaryWithArguments(a.binary, a.arguments, a.directory, "").status);
        const std::vector<std::string> expectedA{readFile(svg), readFile(json)};
        ASSERT_EQ(0, runBinaryWithArguments(b.binary, b.arguments, b.directory, "").status);
        const std::vector<std::string> expectedB{readFile(svg), readFile(json)};
        ASSERT_NE(expectedA, expectedB);
        const PairCounts counts = runPairs(a, b, {svg, json}, expectedA, expectedB, 50);
        EXPECT_EQ(0, counts.failedRuns);
        EXPECT_EQ(0, counts.outcomes.count("same.svg mixed") + counts.outcomes.count("same.json mixed"));
        expectOnly(shared.path(), {"same.json", "same.svg"});
    }
}

// A run killed at any moment leaves the old report or the whole new one
// (and at most its temporary file beside it, named for the report).
TEST(ReplacedResults, ARunKilledAtAnyMomentLeavesTheOldReportOrTheNewOne) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    TempDir dir;
    writeFile(dir.path() / "QUARTZ.TRV", files_test::example("QUARTZ.TRV"));
    const std::string old = "the report of an earlier run\r\n";
    const std::string fresh = files_test::example("QUARTZ.OUT");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay(0, 3000);  // microseconds; a run takes about a millisecond
    std::map<std::string, int> seen;
    for (int n = 0; n < 200; ++n) {
        writeFile(dir.path() / "R.OUT", old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(COHENCELL_BINARY, COHENCELL_BINARY, "QUARTZ.TRV", "--report", "R.OUT", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string got = readFile(dir.path() / "R.OUT");
        ASSERT_TRUE(got == old || got == fresh) << "after a kill at try " << n << " the report holds:\n" << got;
        ++seen[got == old ? "old" : "new"];
        for (const auto& [name, bytes] : filesIn(dir.path())) {
            if (name == "QUARTZ.TRV" || name == "R.OUT") continue;
            EXPECT_EQ(0u, name.find(".R.OUT.")) << name;
            fs::remove(dir.path() / name);
        }
    }
    std::printf("  killed runs: %d left the old report, %d the new one\n", seen["old"], seen["new"]);
}

// A file-size limit (a disk that fills up) leaves every old result as it
// was and no temporary file behind, with the reason on standard error.
TEST(ReplacedResults, AFullDiskLeavesTheOldFiles) {
    struct Case { const char* what; std::string binary; std::vector<std::string> args; const char* file; const char* message; };
    std::vector<Case> cases;
    if (!files_test::cohencellCommandLine().empty()) {
        cases.push_back({"report", COHENCELL_BINARY, {"IN.TRV", "--report", "R.OUT"}, "R.OUT",
                         "cannot write to report file R.OUT: File too large"});
        cases.push_back({"JSON", COHENCELL_BINARY, {"IN.TRV", "--report", "/dev/null", "--json", "R.json"}, "R.json",
                         "cannot write to R.json: File too large"});
    }
    if (!files_test::diagnoseBinary().empty())
        cases.push_back({"plot", files_test::diagnoseBinary(), {"IN.TRV", "--svg", "R.svg"}, "R.svg",
                         "cohencell-diagnose: cannot write to R.svg: File too large"});
    if (!files_test::assignBinary().empty()) {
        std::vector<std::string> args = files_test::quartzAssignArguments("q.csv");
        args.insert(args.end(), {"-o", "R.TRV", "--json", "-"});
        cases.push_back({".TRV", files_test::assignBinary(), args, "R.TRV",
                         "cohencell-assign: cannot write to R.TRV: File too large"});
    }
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.path() / "IN.TRV", files_test::example("QUARTZ.TRV"));
        writeFile(dir.path() / "q.csv", files_test::example("quartz-peaks.csv"));
        writeFile(dir.path() / c.file, "old results\n");
        const auto before = filesIn(dir.path());
        std::string words;
        for (const std::string& a : c.args) words += " '" + a + "'";
        // No file may grow at all; standard output goes to /dev/null, the
        // messages through a pipe to a reader outside the limit.
        const RunResult run = files_test::runShell("( ulimit -f 0; exec \"$0\"" + words + " ) 2>&1 >/dev/null | cat >&2",
                                                   c.binary, dir.path());
        EXPECT_EQ(c.message + std::string("\n"), run.err) << c.what;
        EXPECT_EQ(before, filesIn(dir.path())) << c.what << ": the old file and nothing else";
    }
}

// The new file keeps the mode bits of the one it replaces; a file made
// afresh gets those the umask leaves. A symbolic link is followed: the link
// stays and the file it names is replaced, its temporary file beside it.
TEST(ReplacedResults, ModeBitsAndSymbolicLinks) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    TempDir dir;
    writeFile(dir.path() / "IN.TRV", files_test::example("QUARTZ.TRV"));
    const auto modeOf = [](const fs::path& p) {
        struct stat info {};
        ::stat(p.c_str(), &info);
        return info.st_mode & 07777;
    };
    writeFile(dir.path() / "KEPT.OUT", "old\n");
    ::chmod((dir.path() / "KEPT.OUT").c_str(), 0640);
    ASSERT_EQ(0, files_test::runShell("umask 077; exec \"$0\" IN.TRV --report KEPT.OUT", COHENCELL_BINARY, dir.path()).status);
    EXPECT_EQ(0640u, modeOf(dir.path() / "KEPT.OUT"));
    EXPECT_EQ(files_test::example("QUARTZ.OUT"), readFile(dir.path() / "KEPT.OUT"));
    for (const auto& [umask, mode] : {std::pair{"027", 0640u}, std::pair{"002", 0664u}}) {
        fs::remove(dir.path() / "NEW.OUT");
        ASSERT_EQ(0, files_test::runShell(std::string("umask ") + umask + "; exec \"$0\" IN.TRV --report NEW.OUT",
                                          COHENCELL_BINARY, dir.path())
                         .status);
        EXPECT_EQ(mode, modeOf(dir.path() / "NEW.OUT")) << "umask " << umask;
    }

    fs::create_directory(dir.path() / "sub");
    writeFile(dir.path() / "sub" / "real.OUT", "old\n");
    fs::create_symlink("sub/real.OUT", dir.path() / "link.OUT");
    ASSERT_EQ(0, runBinaryWithArguments(COHENCELL_BINARY, {"IN.TRV", "--report", "link.OUT"}, dir.path(), "").status);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.OUT"));
    EXPECT_EQ(files_test::example("QUARTZ.OUT"), readFile(dir.path() / "sub" / "real.OUT"));
    expectOnly(dir.path() / "sub", {"real.OUT"});
}

// The partial report of a failed refinement is the run's output, as the
// dialogue writes it, and replaces the old report whole; a run that ends
// before the first report line leaves the old report as it was.
TEST(ReplacedResults, AFailedRunReplacesTheReportWithWhatTheDialogueWrites) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    // Trial angles of 200 degrees: a floating-point error after the header's lines.
    const std::string bad = "bad\n1.54 173\n1\n5 5 5 200 200 200\n1 0 0 20 1\n0 1 0 21 1\n0 0 1 22 1\n"
                            "1 1 0 30 1\n1 0 1 31 1\n0 1 1 32 1\n1 1 1 40 1\n2 0 0 45 1\n";
    TempDir console, line;
    writeFile(console.path() / "BAD.TRV", bad);
    const RunResult dialogue = runBinary(COHENCELL_BINARY, console.path(), "BAD\nBAD\n2\n");
    ASSERT_EQ(2, dialogue.status) << dialogue.err;
    const std::string partial = readFile(console.path() / "BAD.OUT");
    ASSERT_FALSE(partial.empty());
    writeFile(line.path() / "BAD.TRV", bad);
    writeFile(line.path() / "BAD.OUT", "old report\r\n");
    const RunResult run = runBinaryWithArguments(COHENCELL_BINARY, {"BAD.TRV"}, line.path(), "");
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(partial, readFile(line.path() / "BAD.OUT"));

    writeFile(line.path() / "HEAD.TRV", "header error\n1.54 x\n");
    writeFile(line.path() / "HEAD.OUT", "old report\r\n");
    EXPECT_EQ(1, runBinaryWithArguments(COHENCELL_BINARY, {"HEAD.TRV"}, line.path(), "").status);
    EXPECT_EQ("old report\r\n", readFile(line.path() / "HEAD.OUT"));
    expectOnly(line.path(), {"BAD.OUT", "BAD.TRV", "HEAD.OUT", "HEAD.TRV"});
}

// A device is written in place, never replaced: /dev/null where the test
// may not replace it anyway, a device node of its own where it could (run as
// root, a rename over /dev/null would succeed).
TEST(ReplacedResults, ADeviceIsWrittenInPlace) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    TempDir dir;
    writeFile(dir.path() / "IN.TRV", files_test::example("QUARTZ.TRV"));
    fs::path device = "/dev/null";
    if (::geteuid() == 0) {
        device = dir.path() / "null";
        ASSERT_EQ(0, ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)));
    }
    const RunResult run = runBinaryWithArguments(
        COHENCELL_BINARY, {"IN.TRV", "--report", device.string(), "--json", "/dev/stdout"}, dir.path(), "");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ('{', run.out.empty() ? ' ' : run.out[0]) << "the JSON through /dev/stdout, in place";
    EXPECT_TRUE(fs::is_character_file(device));
}

}  // namespace
