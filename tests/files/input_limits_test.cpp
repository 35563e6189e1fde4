// The limits on what the programs read (src/files/bounded_input.hpp): a file
// beyond 64 MiB, or a line beyond 16 MiB, is refused at once by cohencell
// (dialogue and command line), cohencell-diagnose and cohencell-assign with
// one line on standard error that names the limit; a file at the limits is
// read as any other. And the options of cohencell-assign that no line list
// can come from: a cell typed a hundred times too large, lengths and
// wavelengths that are not finite positive numbers.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "files_support.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::runBinary;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

constexpr std::uintmax_t kFileLimit = std::uintmax_t{64} << 20;
constexpr std::size_t kLineLimit = std::size_t{16} << 20;
const char* const kFileLimitText = "beyond the limit of 64 MiB (67108864 bytes)";
const char* const kLineLimitText = "beyond the limit of 16 MiB (16777216 bytes) for one line without a line end (LF)";

// A program run on an input named in its arguments ("@" stands for it).
struct Program {
    const char* name;
    std::string binary;
    std::vector<std::string> arguments;
};

std::vector<Program> programs() {
    std::vector<Program> all;
    if (!files_test::cohencellCommandLine().empty())
        all.push_back({"cohencell", files_test::cohencellCommandLine(), {"@", "--report", "r.OUT"}});
    if (!files_test::diagnoseBinary().empty()) all.push_back({"cohencell-diagnose", files_test::diagnoseBinary(), {"@"}});
    if (!files_test::assignBinary().empty()) {
        std::vector<std::string> args = files_test::quartzAssignArguments("@");
        args.insert(args.end(), {"-o", "r.TRV"});
        all.push_back({"cohencell-assign", files_test::assignBinary(), args});
    }
    return all;
}

std::vector<std::string> withInput(std::vector<std::string> args, const std::string& input) {
    for (std::string& a : args)
        if (a == "@") a = input;
    return args;
}

std::string shellWords(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += " '" + a + "'";
    return line;
}

// Refused at once, in one line that says why, with nothing written.
void expectRefused(const RunResult& run, const std::string& what, const std::string& reason,
                   std::chrono::steady_clock::duration took) {
    EXPECT_EQ(1, run.status) << what << "\n" << run.err;
    EXPECT_EQ(1u, splitLines(run.err).size()) << what << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find(reason)) << what << "\n" << run.err;
    EXPECT_LT(took, std::chrono::seconds(5)) << what;
}

TEST(InputLimits, AFileBeyondTheLimitIsRefusedBeforeItIsRead) {
    for (const Program& p : programs()) {
        TempDir dir;
        {
            // Sparse: one byte more than the limit, and no time to write it.
            const fs::path big = dir.path() / "BIG.TRV";
            writeFile(big, "");
            fs::resize_file(big, kFileLimit + 1);
        }
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = runBinaryWithArguments(p.binary, withInput(p.arguments, "BIG.TRV"), dir.path(), "");
        expectRefused(run, p.name, "BIG.TRV: it is 67108865 bytes long, " + std::string(kFileLimitText),
                      std::chrono::steady_clock::now() - start);
        EXPECT_FALSE(fs::exists(dir.path() / "r.OUT") || fs::exists(dir.path() / "r.TRV")) << p.name;
    }
}

TEST(InputLimits, APipeIsReadUpToTheLimitAndRefusedThere) {
    for (const Program& p : programs()) {
        TempDir dir;
        const std::string script = "head -c " + std::to_string(kFileLimit + 1) + " /dev/zero | tr '\\000' '\\n' | \"$0\"" +
                                   shellWords(withInput(p.arguments, "/dev/stdin"));
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = files_test::runShell(script, p.binary, dir.path());
        expectRefused(run, p.name, "/dev/stdin: it goes on " + std::string(kFileLimitText),
                      std::chrono::steady_clock::now() - start);
        EXPECT_NE(std::string::npos, run.err.find("the reading stopped there")) << run.err;
    }
}

TEST(InputLimits, ALineBeyondTheLimitIsRefusedWhereItIsMet) {
    for (const Program& p : programs()) {
        TempDir dir;
        ASSERT_EQ(0, ::symlink("/dev/zero", (dir.path() / "ZERO.TRV").c_str()));
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = runBinaryWithArguments(p.binary, withInput(p.arguments, "ZERO.TRV"), dir.path(), "");
        expectRefused(run, p.name, "ZERO.TRV", std::chrono::steady_clock::now() - start);
        EXPECT_NE(std::string::npos, run.err.find("line 1 goes on " + std::string(kLineLimitText))) << run.err;
    }
}

// The console dialogue: a file it could never hold ends as a file that
// cannot be read does, with " File I/O Error" and status 1, before the
// report's name is asked, instead of running out of memory.
TEST(InputLimits, TheDialogueRefusesWithItsFileError) {
    struct Case { const char* what; const char* reason; };
    const Case cases[] = {{"a sparse file beyond 64 MiB", kFileLimitText}, {"/dev/zero", kLineLimitText}};
    for (const Case& c : cases) {
        TempDir dir;
        if (std::string(c.what) == "/dev/zero") {
            ASSERT_EQ(0, ::symlink("/dev/zero", (dir.path() / "HUGE.TRV").c_str()));
        } else {
            writeFile(dir.path() / "HUGE.TRV", "");
            fs::resize_file(dir.path() / "HUGE.TRV", kFileLimit + 1);
        }
        const RunResult run = runBinary(COHENCELL_BINARY, dir.path(), "HUGE\nHUGE\n2\n");
        EXPECT_EQ(1, run.status) << c.what << "\n" << run.err;
        const std::vector<std::string> console = splitLines(run.out);
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(" File I/O Error", console.back()) << c.what;
        EXPECT_EQ(std::string::npos, run.out.find("Output Data Filename")) << c.what;
        EXPECT_EQ("cannot read input file HUGE.TRV: ", run.err.substr(0, 33)) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.reason)) << run.err;
        EXPECT_EQ(1u, splitLines(run.err).size()) << run.err;
        EXPECT_FALSE(fs::exists(dir.path() / "HUGE.OUT"));
    }
}

// At the limits a file is read as any other: the quartz example followed by
// LFs up to exactly 64 MiB gives the shipped report, and a title line of
// exactly 16 MiB gives the report of its first 80 characters; one byte more
// is refused, in the title or in a reflection line.
TEST(InputLimits, AFileAtTheLimitsIsReadAsAnyOther) {
    if (files_test::cohencellCommandLine().empty()) GTEST_SKIP() << "no command line in this build";
    TempDir dir;
    const std::string quartz = files_test::example("QUARTZ.TRV");
    writeFile(dir.path() / "PADDED.TRV", quartz + std::string(kFileLimit - quartz.size(), '\n'));
    const RunResult padded = runBinaryWithArguments(COHENCELL_BINARY, {"PADDED.TRV"}, dir.path(), "");
    ASSERT_EQ(0, padded.status) << padded.err;
    EXPECT_EQ(files_test::example("QUARTZ.OUT"), readFile(dir.path() / "PADDED.OUT"));
    fs::remove(dir.path() / "PADDED.TRV");

    const std::string title = quartz.substr(0, quartz.find('\n'));
    const std::string rest = quartz.substr(quartz.find('\n'));
    const std::string longTitle = title + std::string(kLineLimit - title.size(), 'x');
    writeFile(dir.path() / "LONG.TRV", longTitle + rest);
    writeFile(dir.path() / "CUT.TRV", longTitle.substr(0, 80) + rest);
    const RunResult atLimit = runBinaryWithArguments(COHENCELL_BINARY, {"LONG.TRV"}, dir.path(), "");
    ASSERT_EQ(0, atLimit.status) << atLimit.err;
    ASSERT_EQ(0, runBinaryWithArguments(COHENCELL_BINARY, {"CUT.TRV"}, dir.path(), "").status);
    EXPECT_EQ(readFile(dir.path() / "CUT.OUT"), readFile(dir.path() / "LONG.OUT"));

    writeFile(dir.path() / "LONG.TRV", longTitle + "x" + rest);
    const RunResult titleBeyond = runBinaryWithArguments(COHENCELL_BINARY, {"LONG.TRV"}, dir.path(), "");
    EXPECT_EQ(1, titleBeyond.status);
    EXPECT_EQ("cannot read input file LONG.TRV: line 1 goes on " + std::string(kLineLimitText) +
                  "; is it a text file?\n",
              titleBeyond.err);

    // The sixth line, reflection 2, runs on: the header is read and its
    // report lines written before the reading stops.
    std::string lines = quartz;
    const std::size_t sixth = [&] {
        std::size_t at = 0;
        for (int n = 1; n < 6; ++n) at = lines.find('\n', at) + 1;
        return at;
    }();
    lines.insert(sixth, std::string(kLineLimit + 1, ' '));
    writeFile(dir.path() / "RUNS.TRV", lines);
    const RunResult lineBeyond = runBinaryWithArguments(COHENCELL_BINARY, {"RUNS.TRV"}, dir.path(), "");
    EXPECT_EQ(1, lineBeyond.status);
    EXPECT_EQ("RUNS.TRV line 6: the line goes on " + std::string(kLineLimitText) + "; is it a text file?\n",
              lineBeyond.err);
}

// A cubic trial cell typed 543.1 for 5.431: about 5e8 reflections up to the
// last peak, refused at once by the line generator with the cell, the angle
// and the limit (it once took 6 GB before std::bad_alloc).
TEST(AssignOptions, ACellTypedAHundredTimesTooLargeIsRefusedAtOnce) {
    if (files_test::assignBinary().empty()) GTEST_SKIP() << "cohencell-assign is not built";
    TempDir dir;
    writeFile(dir.path() / "si.xy", "28.441 100\n47.300 55\n56.120 30\n69.126 6\n76.372 11\n88.025 12\n");
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runBinaryWithArguments(
        files_test::assignBinary(),
        {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "543.1", "543.1", "543.1", "90", "90", "90",
         "--lattice", "F", "-o", "SI.TRV"},
        dir.path(), "");
    expectRefused(run, "543.1", "the cell a = 543.1, b = 543.1, c = 543.1 A", std::chrono::steady_clock::now() - start);
    // The lines the scale search needs: up to the last peak with the lengths
    // 2.5 % shorter.
    EXPECT_NE(std::string::npos, run.err.find("up to 2-theta 91.19")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("beyond the limit of 2000000 reflections")) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "SI.TRV"));
}

TEST(AssignOptions, CellsAndWavelengthsMustBeFinitePositiveNumbers) {
    if (files_test::assignBinary().empty()) GTEST_SKIP() << "cohencell-assign is not built";
    struct Case { std::vector<std::string> replace; const char* message; };
    const Case cases[] = {
        // The console's number reader takes no infinity, NaN or overflow.
        {{"--wavelength", "inf"}, "invalid number for --wavelength: 'inf'"},
        {{"--wavelength", "nan"}, "invalid number for --wavelength: 'nan'"},
        {{"--wavelength", "1e309"}, "invalid number for --wavelength: '1e309'"},
        {{"--wavelength", "-1.54"}, "--wavelength must be a finite positive number of Angstrom"},
        {{"--cell", "1e309", "4.94", "5.38", "90", "90", "120"}, "invalid number for --cell: '1e309'"},
        {{"--cell", "4.94", "4.94", "inf", "90", "90", "120"}, "invalid number for --cell: 'inf'"},
        {{"--cell", "-4.94", "4.94", "5.38", "90", "90", "120"}, "--cell needs finite positive lengths"},
        {{"--radius", "inf"}, "invalid number for --radius: 'inf'"},
        {{"--radius", "0"}, "--radius must be a finite positive number of mm"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.path() / "q.csv", files_test::example("quartz-peaks.csv"));
        std::vector<std::string> args = files_test::quartzAssignArguments("q.csv");
        // Each option once: the one of the case in place of the usual one.
        const auto at = std::find(args.begin(), args.end(), c.replace[0]);
        if (at != args.end()) args.erase(at, at + static_cast<std::ptrdiff_t>(c.replace.size()));
        args.insert(args.end(), c.replace.begin(), c.replace.end());
        args.insert(args.end(), {"-o", "Q.TRV"});
        const RunResult run = runBinaryWithArguments(files_test::assignBinary(), args, dir.path(), "");
        EXPECT_EQ(1, run.status) << c.message;
        // One line; a mistake the options show by themselves is followed by
        // the usage line and where to look (a cell checked once its system is
        // known is not).
        const std::vector<std::string> lines = splitLines(run.err);
        ASSERT_TRUE(lines.size() == 1 || (lines.size() == 3 && lines[1].rfind("Usage: cohencell-assign PEAKS", 0) == 0))
            << run.err;
        EXPECT_EQ(0u, lines[0].find("cohencell-assign: " + std::string(c.message))) << run.err;
        EXPECT_FALSE(fs::exists(dir.path() / "Q.TRV")) << c.message;
    }
}

}  // namespace
