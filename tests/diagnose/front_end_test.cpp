// cohencell-diagnose opens and reads its input as cohencell does: the same
// case-insensitive lookup, the same message for a file that cannot be read,
// and option values read as the console reads numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runBinary;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Returns the text of the shipped example, so that each test can write it into its own temporary
// directory under the file name that the test needs.
std::string silicon() { return readFile(fs::path(SOURCE_ROOT) / "examples" / "TORVA.TRV"); }

TEST(DiagnoseFrontEnd, FindsAFileOfAnotherCaseAsCohencellDoes) {
    TempDir dir;
    // The name on disk is lower case and both programs are asked for it in upper case, so on a
    // case-sensitive file system an exact-name open would fail.
    writeFile(dir.path() / "quartz.trv", silicon());
    const auto diagnose = runBinaryWithArguments(DIAGNOSE_BINARY, {"QUARTZ.TRV"}, dir.path(), "");
    EXPECT_EQ(0, diagnose.status) << diagnose.err;
    // The console gets its answers on standard input, one per line; the name is typed without its
    // extension, unlike the command-line argument above.
    const auto console = runBinary(COHENCELL_BINARY, dir.path(), "QUARTZ\n\n2\n");
    EXPECT_EQ(0, console.status) << console.err;
}

TEST(DiagnoseFrontEnd, SameMessageAsCohencellForAnUnreadableInput) {
    TempDir dir;
    // A directory with the input's name is found by the lookup but fails when read, which reaches
    // the read error rather than a missing-file one.
    fs::create_directory(dir.path() / "D.TRV");
    const auto console = runBinary(COHENCELL_BINARY, dir.path(), "D\n\n2\n");
    const auto diagnose = runBinaryWithArguments(DIAGNOSE_BINARY, {"D.TRV"}, dir.path(), "");
    EXPECT_EQ(1, console.status);
    EXPECT_EQ(1, diagnose.status);
    EXPECT_EQ("cannot read input file D.TRV: Is a directory\n", console.err);
    // Compares the whole of standard error, final newline included: the program-name prefix is the
    // only difference allowed.
    EXPECT_EQ("cohencell-diagnose: " + console.err, diagnose.err);
}

TEST(DiagnoseFrontEnd, OptionValuesAreReadAsTheConsoleReadsNumbers) {
    TempDir dir;
    writeFile(dir.path() / "SI.TRV", silicon());
    struct Case {
        const char* zero;
        int status;
    };
    // The first two are Fortran exponent forms, where 1.5d-2 is 0.015 and 1.5+2 is 150. The last
    // three are forms that C's strtod would take in whole or, for 1.5f, up to the suffix, so they
    // must be refused.
    const Case cases[] = {{"1.5d-2", 0}, {"1.5+2", 0}, {"-.02", 0}, {"0x1p-6", 1}, {"1.5f", 1}, {"inf", 1}};
    for (const Case& c : cases) {
        // Only the value of --zero varies between cases, so a change of status comes from its
        // spelling.
        const auto r = runBinaryWithArguments(DIAGNOSE_BINARY, {"SI.TRV", "--code", "1", "--zero", c.zero, "--ssd", "0",
                                                                "--mu", "0"},
                                              dir.path(), "");
        EXPECT_EQ(c.status, r.status) << c.zero << ": " << r.err;
        if (c.status == 1) {
            EXPECT_NE(r.err.find(std::string("invalid number for --zero: '") + c.zero + "'"), std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
