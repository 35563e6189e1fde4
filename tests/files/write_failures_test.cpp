// A standard output that cannot be written, closed (>&-) or full
// (>/dev/full), is a failure of every program: status 1 and one line on
// standard error that says so, whatever was to go there (a report, a table,
// a diagnosis, a JSON or CIF on "-", the help, the version).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_support.hpp"

using testing_support::RunResult;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

struct Case {
    const char* what;
    std::string binary;    // "" when this build lacks the program
    std::string arguments;
    std::string message;   // the one line on standard error, or its start
};

std::vector<Case> cases() {
    const std::string cli = files_test::cohencellCommandLine(), diagnose = files_test::diagnoseBinary(),
                      assign = files_test::assignBinary(), peaks = files_test::peaksBinary();
    const std::string quartzPeaks = " q.csv --wavelength 1.540598 --system 4 --cell 4.94 4.94 5.38 90 90 120";
    return {
        {"the dialogue", COHENCELL_BINARY, " < answers", "cannot write the console messages to standard output"},
        {"the report on -", cli, " IN.TRV --report -", "cannot write to standard output"},
        {"the JSON on -", cli, " IN.TRV --json -", "cannot write to standard output: "},
        {"the CIF on -", cli, " IN.TRV --cif -", "cannot write to standard output: "},
        {"cohencell --help", cli, " --help", "cohencell: cannot write to standard output"},
        {"cohencell --version", cli, " --version", "cohencell: cannot write to standard output"},
        {"the diagnosis", diagnose, " IN.TRV", "cohencell-diagnose: cannot write to standard output"},
        {"the diagnosis JSON on -", diagnose, " IN.TRV --json -", "cohencell-diagnose: cannot write to standard output: "},
        {"cohencell-diagnose --help", diagnose, " --help", "cohencell-diagnose: cannot write to standard output"},
        {"the assignment table", assign, quartzPeaks + " -o Q.TRV", "cohencell-assign: cannot write to standard output: "},
        {"the .TRV on -", assign, quartzPeaks + " -o -", "cohencell-assign: cannot write to standard output: "},
        {"the assignment JSON on -", assign, quartzPeaks + " -o Q.TRV --json -",
         "cohencell-assign: cannot write to standard output: "},
        {"cohencell-assign --help", assign, " --help", "cohencell-assign: cannot write to standard output: "},
        {"cohencell-assign --version", assign, " --version", "cohencell-assign: cannot write to standard output: "},
        {"cohencell-peaks --help", peaks, " --help", "cohencell-peaks: cannot write to standard output: "},
        {"cohencell-peaks --version", peaks, " --version", "cohencell-peaks: cannot write to standard output: "},
    };
}

TEST(WriteFailures, AStandardOutputThatCannotBeWrittenIsOneLineAndStatus1) {
    for (const Case& c : cases()) {
        if (c.binary.empty()) continue;
        for (const std::string redirect : {" >&-", " >/dev/full"}) {
            TempDir dir;
            writeFile(dir.path() / "IN.TRV", files_test::example("QUARTZ.TRV"));
            writeFile(dir.path() / "q.csv", files_test::example("quartz-peaks.csv"));
            writeFile(dir.path() / "answers", "IN\nIN\n2\n");
            const RunResult run = files_test::runShell("exec \"$0\"" + c.arguments + redirect, c.binary, dir.path());
            const std::string shown = std::string(c.what) + redirect;
            EXPECT_EQ(1, run.status) << shown << "\n" << run.err;
            ASSERT_EQ(1u, splitLines(run.err).size()) << shown << "\n" << run.err;
            EXPECT_EQ(0u, run.err.find(c.message)) << shown << "\n" << run.err;
        }
    }
}

// cohencell-peaks notes its radiation on standard error before the table:
// the failure is the last line, and the peak list it writes is whole (a
// closed standard output once let the list's file take its descriptor and
// receive the table).
TEST(WriteFailures, ThePeakTableOnAStandardOutputThatCannotBeWritten) {
    const std::string peaks = files_test::peaksBinary();
    if (peaks.empty()) GTEST_SKIP() << "cohencell-peaks is not built";
    for (const std::string redirect : {" >&-", " >/dev/full"}) {
        TempDir dir;
        writeFile(dir.path() / "p.csv", files_test::example("quartz-pattern.csv"));
        const RunResult run = files_test::runShell("exec \"$0\" p.csv --anode Cu -o P.CSV" + redirect, peaks, dir.path());
        EXPECT_EQ(1, run.status) << redirect << "\n" << run.err;
        const std::vector<std::string> lines = splitLines(run.err);
        ASSERT_FALSE(lines.empty()) << redirect;
        EXPECT_EQ(0u, lines.back().find("cohencell-peaks: cannot write to standard output: ")) << redirect << "\n" << run.err;
        const std::string list = testing_support::readFile(dir.path() / "P.CSV");
        EXPECT_EQ(0u, list.find("# cohencell-peaks ")) << redirect;
        EXPECT_EQ(std::string::npos, list.find("peaks over 2-theta")) << redirect << ": the table went into the list";
    }
}

}  // namespace
