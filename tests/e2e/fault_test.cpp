// Faults and hostile input, end to end: the real binary in a fresh directory.
// Whatever arrives, the run must end by one of its endings (0 normal stop,
// 1 error, 2 floating-point error) with a message, never by a signal or a
// hang, and a report, when there is one, is whole CR LF lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// The two empty answers accept the offered names TORVA.TRV and TORVA.OUT; the third line answers
// the correction-code prompt.
const std::string kDefaults = "\n\n2\n";  // default names, no instrumental correction

std::string header(const std::string& title = "Silicon, Cu Ka1", const std::string& wavelength = "1.5405929") {
    return title + "\r\n" + wavelength + " 173.0\r\n7\r\n5.43 5.43 5.43 90 90 90\r\n";
}

const std::string kLines =
    "1 1 1 28.441 1.0\r\n2 2 0 47.300 1.0\r\n3 1 1 56.120 1.0\r\n4 0 0 69.126 1.0\r\n"
    "3 3 1 76.372 1.0\r\n4 2 2 88.025 1.0\r\n";

// reportExists is kept apart from the text because an empty report and no report both leave
// `report` empty.
struct Outcome {
    RunResult run;
    bool reportExists = false;
    std::string report;
};

// Runs the binary on TORVA.TRV = `data` (when given) in a fresh directory;
// `prepare` may add files first.
template <typename Prepare>
Outcome runWith(const std::string* data, const std::string& answers, Prepare prepare, int timeoutSeconds = 60) {
    // The directory is deleted on return, so everything a test checks is copied into the Outcome
    // first.
    TempDir work;
    // With null data the name TORVA.TRV stays free, and `prepare` can put something other than a
    // file there.
    if (data != nullptr) writeFile(work.path() / "TORVA.TRV", *data);
    prepare(work.path());
    Outcome o;
    o.run = testing_support::runBinary(COHENCELL_BINARY, work.path(), answers, timeoutSeconds);
    const fs::path report = work.path() / "TORVA.OUT";
    // symlink_status does not follow links, so a link at TORVA.OUT counts as no report. Reading
    // through one to /dev/full would yield NUL bytes without end.
    o.reportExists = fs::is_regular_file(fs::symlink_status(report));
    if (o.reportExists) o.report = readFile(report);
    return o;
}

Outcome run(const std::string& data, const std::string& answers = kDefaults, int timeoutSeconds = 60) {
    return runWith(&data, answers, [](const fs::path&) {}, timeoutSeconds);
}

// One of the three endings, with a message when it is not the normal stop.
void expectDefinedEnding(const Outcome& o, const std::string& what) {
    // A death by signal arrives here as 128 plus the signal number, for example 139 for SIGSEGV or
    // 142 for the timeout's SIGALRM, and so fails the check.
    EXPECT_TRUE(o.run.status == 0 || o.run.status == 1 || o.run.status == 2)
        << what << ": status " << o.run.status << "\n" << o.run.err;
    if (o.run.status != 0) {
        EXPECT_FALSE(o.run.err.empty()) << what << ": no message on stderr";
    }
    // A run may stop before it writes anything, so an absent or empty report is accepted.
    if (!o.report.empty()) {
        EXPECT_EQ("\r\n", o.report.substr(o.report.size() - 2)) << what << ": the report ends inside a line";
    }
}

// Only CR LF ends a line here; a bare LF stays inside its line, and text after the last CR LF is
// dropped.
std::vector<std::string> reportLines(const std::string& report) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(report.substr(start, end - start));
    }
    return lines;
}

// /dev/full can be opened but refuses written data with ENOSPC, so this exercises a failure while
// writing, not one while opening.
TEST(Faults, ReportWriteFailureEndsWithMessageAndStatus1) {
    const std::string data = header() + kLines;
    const Outcome o = runWith(&data, kDefaults, [](const fs::path& dir) {
        // ASSERT_EQ returns only from this lambda: a failed symlink marks the test as failed, but
        // the binary is still run.
        ASSERT_EQ(0, ::symlink("/dev/full", (dir / "TORVA.OUT").c_str()));
    });
    EXPECT_EQ(1, o.run.status) << o.run.err;
    EXPECT_NE(o.run.err.find("cannot write to report file TORVA.OUT"), std::string::npos) << o.run.err;
    EXPECT_EQ(o.run.out.find("Stop - Program terminated."), std::string::npos);
}

// A file-size limit of 512 bytes (one block of `ulimit -f` in sh) stops the
// report inside its first burst, part-way through a line: the run must end
// with a message (not be killed by SIGXFSZ), and the report must keep the
// whole lines before it and nothing of the cut line.
TEST(Faults, ReportWriteFailurePartWayLeavesOnlyWholeLines) {
    const std::string data = header() + kLines;
    // The unlimited run supplies the reference text and shows that the input itself is good.
    const Outcome full = run(data);
    ASSERT_EQ(0, full.run.status) << full.run.err;
    TempDir bin;
    const fs::path wrapper = bin.path() / "limited";
    // exec replaces the shell with the binary, so the limit, the console input and the exit status
    // are all the binary's own. The script has its own directory to keep the working one to the
    // run's files.
    writeFile(wrapper, std::string("#!/bin/sh\nulimit -f 1\nexec ") + COHENCELL_BINARY + "\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    TempDir work;
    writeFile(work.path() / "TORVA.TRV", data);
    const RunResult limited = testing_support::runBinary(wrapper.string(), work.path(), kDefaults);
    EXPECT_EQ(1, limited.status) << limited.err;
    EXPECT_NE(limited.err.find("cannot write to report file TORVA.OUT"), std::string::npos) << limited.err;
    const std::string report = readFile(work.path() / "TORVA.OUT");
    ASSERT_FALSE(report.empty());
    EXPECT_LE(report.size(), 512u);
    EXPECT_EQ("\r\n", report.substr(report.size() - 2)) << "the report ends inside a line";
    // The cut report must be an exact prefix of the full one, so a changed or missing line in the
    // middle fails too.
    EXPECT_EQ(full.report.substr(0, report.size()), report);
    // Every whole line that fits is there: the next line of the full report would not have fitted.
    const std::size_t nextEnd = full.report.find("\r\n", report.size());
    // nextEnd is the position of the next line's CR, so nextEnd + 2 is the size the file would
    // have had with that line: 480 bytes kept and a CR at 520 would give 522, over the limit. If
    // no line were left, npos + 2 would wrap to 1 and fail the check.
    EXPECT_GT(nextEnd + 2, 512u);
}

// Standard output that cannot be written (a full device): the run still
// refines and writes its report, but it cannot have said so, and its status
// says that it failed.
TEST(Faults, ConsoleThatCannotBeWrittenIsAFailure) {
    TempDir work;
    writeFile(work.path() / "TORVA.TRV", header() + kLines);
    // The shell redirects standard output to /dev/full before exec, overriding the capture file;
    // standard error is still captured.
    const RunResult r = testing_support::runBinaryWithArguments(
        "/bin/sh", {"-c", std::string("exec ") + COHENCELL_BINARY + " >/dev/full"}, work.path(), kDefaults);
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_EQ("cannot write the console messages to standard output\n", r.err);
    const std::string report = readFile(work.path() / "TORVA.OUT");
    EXPECT_EQ(run(header() + kLines).report, report) << "the report is complete all the same";
}

TEST(Faults, InputFileThatIsADirectoryTakesTheErrorExit) {
    const Outcome o = runWith(nullptr, kDefaults, [](const fs::path& dir) { fs::create_directory(dir / "TORVA.TRV"); });
    EXPECT_EQ(1, o.run.status);
    // The output must end straight after the first prompt's default, which shows that the run
    // never went on to ask for the report name.
    const std::string tail = "Default: TORVA.TRV\n File I/O Error\n";
    ASSERT_GE(o.run.out.size(), tail.size());
    EXPECT_EQ(tail, o.run.out.substr(o.run.out.size() - tail.size())) << "the run must stop at the input file";
    EXPECT_EQ("cannot read input file TORVA.TRV: Is a directory\n", o.run.err);
    EXPECT_FALSE(o.reportExists);
}

TEST(Faults, TenMegabyteTitleIsCutTo80Characters) {
    std::string title;
    // The numbered pieces differ, so 80 characters taken from any later place would not match the
    // expected title.
    for (int i = 0; i < 8; ++i) title += "Title-" + std::to_string(i) + "-of-a-long-line";  // 8 x 21 characters
    title.resize(10 * 1024 * 1024, 'x');
    const Outcome longTitle = run(header(title) + kLines);
    const Outcome cutTitle = run(header(title.substr(0, 80)) + kLines);
    ASSERT_EQ(0, longTitle.run.status) << longTitle.run.err;
    const auto lines = reportLines(longTitle.report);
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(title.substr(0, 80), lines[2]);
    EXPECT_EQ(cutTitle.report, longTitle.report) << "only the first 80 characters of the title may count";
}

TEST(Faults, MillionBlankLinesAfterTheHeaderGiveNoLines) {
    std::string data = header();
    // Three blank lines take 2 + 4 + 1 bytes, so a million need about 2.33 million, within the
    // space reserved.
    data.reserve(data.size() + 3'000'000);
    // Cycles through a CR LF line, a line of spaces and a tab, and a bare LF, so that each form of
    // blank line has to be skipped.
    for (int i = 0; i < 1'000'000; ++i) data += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? " \t \n" : "\n";
    const Outcome o = run(data, kDefaults, 30);
    EXPECT_EQ(1, o.run.status) << o.run.err;
    EXPECT_NE(o.run.err.find("0 reflection line(s) cannot refine"), std::string::npos) << o.run.err;
}

TEST(Faults, BinaryGarbageEndsByADefinedEnding) {
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed gives the same bytes on each run. The
    // unsigned arithmetic wraps modulo 2^32 by definition, and the top byte is used because the
    // low bits of such a generator repeat after short periods.
    auto next = [&seed] { return static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24); };
    std::string random(64 * 1024, '\0');
    for (char& c : random) c = next();
    std::string everyByte;
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    }
    // The cases put garbage in the header, among the rows and after valid rows. In the last one,
    // substr(17) drops the default title and its CR LF so that random bytes stand in its place.
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"random bytes", random},
        {"every byte value", everyByte},
        {"NUL bytes", std::string(4096, '\0')},
        {"header then random bytes", header() + random},
        {"header and lines then random bytes", header() + kLines + random},
        {"random title, then a valid file", random.substr(0, 500) + "\n" + header().substr(17) + kLines},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.data, kDefaults, 30);
        // What garbage happens to parse as is not predicted, so any of the three defined endings
        // will do.
        expectDefinedEnding(o, c.what);
    }
}

TEST(Faults, NumbersWithHundredsOfDigits) {
    const Outcome baseline = run(header() + kLines);
    ASSERT_EQ(0, baseline.run.status) << baseline.run.err;

    // 300 digits, the same value as 1.5405929: a valid real.
    const std::string longWavelength = "1.5405929" + std::string(291, '0');
    const Outcome longReal = run(header("Silicon, Cu Ka1", longWavelength) + kLines);
    EXPECT_EQ(0, longReal.run.status) << longReal.run.err;
    // Trailing zeros do not change the value, so the report must match the baseline byte for byte.
    EXPECT_EQ(baseline.report, longReal.report);

    const struct {
        const char* what;
        std::string data;
        const char* line;  // the line the message must name
    } invalid[] = {
        {"an integer of 300 digits", header() + "1" + std::string(299, '7') + " 1 1 28.441 1.0\r\n" + kLines,
         "TORVA.TRV line 5"},
        {"an integer just beyond 32 bits", header() + kLines + "2147483648 0 0 30.0 1.0\r\n", "TORVA.TRV line 11"},
        {"a wavelength of 1e999", header("Silicon", "1e999") + kLines, "TORVA.TRV line 2"},
        {"a 2-theta of 1D999", header() + "1 1 1 1D999 1.0\r\n" + kLines, "TORVA.TRV line 5"},
        {"a real of 400 digits beyond the range", header() + "1 1 1 28.441 " + std::string(400, '9') + "\r\n",
         "TORVA.TRV line 5"},
    };
    for (const auto& c : invalid) {
        const Outcome o = run(c.data);
        EXPECT_EQ(1, o.run.status) << c.what << "\n" << o.run.err;
        EXPECT_NE(o.run.err.find(c.line), std::string::npos) << c.what << ": " << o.run.err;
    }
}

// |index| <= 46340 keeps h*h, k*l and the like inside 32 bits (46341^2 > 2^31 - 1).
TEST(Faults, MillerIndicesBeyond46340AreRefused) {
    // 46340 squared is 2147395600, still below 2^31 - 1 = 2147483647. Both signs and all three
    // index positions are tried, since the limit is on the absolute value.
    const struct {
        const char* line;
        bool refused;
    } cases[] = {
        {"46340 0 0 56.120 1.0", false},
        {"0 -46340 0 56.120 1.0", false},
        {"-46340 -46340 -46340 56.120 1.0", false},
        {"46341 0 0 56.120 1.0", true},
        {"0 -46341 0 56.120 1.0", true},
        {"1 1 46341 56.120 1.0", true},
        {"2147483647 0 0 56.120 1.0", true},
    };
    for (const char* system : {"7", "1"}) {  // cubic, and triclinic with every product of indices
        for (const auto& c : cases) {
            std::string data = header() + kLines + c.line + "\r\n1 1 1 28.441 1.0\r\n2 2 0 47.300 1.0\r\n";
            // Searching with the line ends on both sides finds the system code alone, not the 7 in
            // 173.0.
            data.replace(data.find("\r\n7\r\n"), 5, std::string("\r\n") + system + "\r\n");
            const Outcome o = run(data);
            const std::string what = std::string(c.line) + " (system " + system + ")";
            if (c.refused) {
                EXPECT_EQ(1, o.run.status) << what;
                EXPECT_NE(o.run.err.find("TORVA.TRV line 11: Miller index"), std::string::npos) << what << o.run.err;
            } else {
                // An index within the limit may still not fit the cell at this angle, so the run
                // may fail for another reason, but not over the index.
                EXPECT_EQ(o.run.err.find("Miller index"), std::string::npos) << what << ": " << o.run.err;
                expectDefinedEnding(o, what);
            }
        }
    }
}

TEST(Faults, EndOfConsoleInputAtEachPrompt) {
    // Each answer string runs out at the named prompt. Blank lines and the invalid codes 7 and 0
    // do not get past the code prompt, and a lone 0.01 does not satisfy the prompt for three
    // values.
    const struct {
        const char* prompt;
        std::string answers;
    } cases[] = {
        {"input file-name", ""},
        {"report file-name", "\n"},
        {"correction-code", "\n\n"},
        {"correction-code", "\n\n\n  \n"},
        {"correction-code", "\n\n7\n0\n"},
        {"zero-error, SSD and mu", "\n\n1\n"},
        {"zero-error, SSD and mu", "\n\n1\n0.01\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(header() + kLines, c.answers);
        EXPECT_EQ(1, o.run.status) << c.prompt;
        EXPECT_NE(o.run.err.find(std::string("console input: input ended at the ") + c.prompt + " prompt"),
                  std::string::npos)
            << c.prompt << ": " << o.run.err;
        EXPECT_EQ(o.run.out.find("Stop - Program terminated."), std::string::npos);
    }
}

TEST(Faults, ThousandInvalidCodesThenAValidOne) {
    std::string answers = "\n\n";
    // 0 lies below and 9 above the codes 1 to 4 that the tests use as valid answers.
    for (int i = 0; i < 1000; ++i) answers += (i % 2 == 0) ? "0\n" : "9\n";
    answers += "2\n";
    const Outcome o = run(header() + kLines, answers);
    EXPECT_EQ(0, o.run.status) << o.run.err;
    std::size_t menus = 0;
    // Stepping one past each match keeps find from returning the same menu again.
    for (std::size_t at = 0; (at = o.run.out.find(" Input Instrumental Correction Codes\n", at)) != std::string::npos;
         ++at) {
        ++menus;
    }
    // One menu for each of the 1000 refused answers and one for the accepted 2.
    EXPECT_EQ(1001u, menus);
    EXPECT_EQ(run(header() + kLines).report, o.report);
}

}  // namespace
