// The four programs share one command line: the same mistake gives the same
// message in each, after the program's name, followed by its usage line and
// where to look, with status 1 and nothing on standard output; --help and
// --version share their layout. Run on the real binaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace {

using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

// One row of the program table. The valid arguments have to be complete, so that the mistake added
// by a test is the one thing wrong with the command line.
struct Program {
    const char* name;
    const char* binary;
    std::vector<std::string> valid;  // arguments of a run that would start (the input named "in")
    const char* realOption;          // an option that takes a real number
};

// The first two programs get code 1 because --zero is refused without it; otherwise that complaint
// could take the place of the expected message.
std::vector<Program> programs() {
    return {
        {"cohencell", COHENCELL_BINARY, {"in", "--code", "1"}, "--zero"},
        {"cohencell-diagnose", DIAGNOSE_BINARY, {"in", "--code", "1"}, "--zero"},
        {"cohencell-assign", ASSIGN_BINARY, {"in", "-o", "out.TRV"}, "--wavelength"},
        {"cohencell-peaks", PEAKS_BINARY, {"in", "-o", "out.csv"}, "--wavelength"},
    };
}

// The text in what only labels failures; extra and message both pass through substituted before
// use.
struct Mistake {
    const char* what;
    std::vector<std::string> extra;  // after the valid arguments; "REAL" is the program's real option
    std::string message;             // "REAL" likewise
};

// Replaces every REAL, searching from the start again after each replacement. The loop ends
// because no option name in the table contains REAL itself; one that did would keep it running
// forever. For cohencell, "REAL needs a value" becomes "--zero needs a value".
std::string substituted(std::string text, const std::string& real) {
    for (std::size_t at; (at = text.find("REAL")) != std::string::npos;) text.replace(at, 4, real);
    return text;
}

// Runs every program with every mistake, 32 runs in all, each in a directory of its own with an
// empty input file.
TEST(ProgramOptions, TheSameMistakeGivesTheSameMessageInEveryProgram) {
    // In the second row --help stands where a value is due, so it counts as a mistake and does not
    // print the help. In the row with the option given twice both values are good numbers, which
    // leaves the repetition as the only fault.
    const Mistake mistakes[] = {
        {"an unknown option", {"--frobnicate"}, "unknown option --frobnicate"},
        {"an option as the value", {"REAL", "--help"}, "REAL needs a value, got the option --help"},
        {"no value at the end", {"REAL"}, "REAL needs a value"},
        {"an option twice", {"REAL", "1", "REAL", "2"}, "REAL is given more than once"},
        {"a number the console does not read", {"REAL", "1.5x"}, "invalid number for REAL: '1.5x'"},
        {"an infinity", {"REAL", "inf"}, "invalid number for REAL: 'inf'"},
        {"a value to a flag", {"--help=yes"}, "--help takes no value"},
        {"a second input", {"other"}, "more than one input file given"},
    };
    for (const Program& p : programs()) {
        for (const Mistake& m : mistakes) {
            TempDir dir;
            writeFile(dir.path() / "in", "");
            std::vector<std::string> args = p.valid;
            // The extra words go last, so the row with a bare REAL really ends the command line at
            // an option that lacks its value.
            for (const std::string& e : m.extra) args.push_back(substituted(e, p.realOption));
            const auto r = runBinaryWithArguments(p.binary, args, dir.path(), "");
            const std::string shown = std::string(p.name) + ", " + m.what;
            EXPECT_EQ(1, r.status) << shown << "\n" << r.err;
            EXPECT_EQ("", r.out) << shown;
            const std::vector<std::string> lines = splitLines(r.err);
            // Guards the three indexed reads below. A failure here leaves the test, so the
            // remaining mistakes and programs are not run.
            ASSERT_EQ(3u, lines.size()) << shown << "\n" << r.err;
            // For cohencell-peaks and an infinity the line is "cohencell-peaks: invalid number for
            // --wavelength: 'inf'".
            EXPECT_EQ(std::string(p.name) + ": " + substituted(m.message, p.realOption), lines[0]) << shown;
            // A find that returns 0 means the line starts with this text. The blank after the name
            // matters: without it, the usage line of cohencell-peaks would also pass for
            // cohencell.
            EXPECT_EQ(0u, lines[1].find(std::string("Usage: ") + p.name + " ")) << shown;
            EXPECT_EQ(std::string("Try '") + p.name + " --help' for more information.", lines[2]) << shown;
        }
    }
}

// Help and version are answers and not errors: status 0, with the text on standard output.
TEST(ProgramOptions, HelpAndVersionShareTheirLayout) {
    for (const Program& p : programs()) {
        TempDir dir;
        const auto help = runBinaryWithArguments(p.binary, {"--help"}, dir.path(), "");
        EXPECT_EQ(0, help.status) << p.name;
        EXPECT_EQ("", help.err) << p.name;
        const std::vector<std::string> lines = splitLines(help.out);
        ASSERT_GT(lines.size(), 4u) << p.name;
        EXPECT_EQ(0u, lines[0].find(std::string("Usage: ") + p.name + " ")) << p.name;
        bool helpLine = false, versionLine = false;
        for (const std::string& l : lines) {
            // The two lines may stand anywhere in the help but must match to the blank, which
            // keeps their descriptions in the same column in all four programs.
            helpLine = helpLine || l == "  --help            print this help and exit";
            versionLine = versionLine || l == "  --version         print the version and exit";
        }
        EXPECT_TRUE(helpLine && versionLine) << help.out;
        const auto version = runBinaryWithArguments(p.binary, {"--version"}, dir.path(), "");
        EXPECT_EQ(0, version.status) << p.name;
        // The version is written out here for all four programs, so a new version number has to be
        // changed in this line too.
        EXPECT_EQ(std::string(p.name) + " 1.0.0\n", version.out) << p.name;
    }
}

}  // namespace
