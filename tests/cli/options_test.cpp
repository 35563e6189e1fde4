// The command line as parsed: accepted forms, refused ones, the default
// report name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.hpp"

namespace {

using cohencell::cli::Action;
using cohencell::cli::parseCommandLine;
using Args = std::vector<std::string>;

// Runs each argument list through the parser and compares every option it sets, including those
// left at their defaults: code 2, constants of zero and a report named after the input.
TEST(CommandLine, AcceptedForms) {
    struct Case {
        Args args;
        int code;
        double zero, ssd, mu;
        const char* report;
    };
    // The rows mix both spellings, "--code 3" and "--code=5", and put the input before or after
    // the options. 1.5d-2 reads as 0.015, and 1.5+2 as 1.5 times ten squared, 150. A value such as
    // -0.05 is taken although it begins with a dash.
    const Case cases[] = {
        {{"QUARTZ.TRV"}, 2, 0, 0, 0, "QUARTZ.OUT"},
        {{"QUARTZ.TRV", "--code", "3"}, 3, 0, 0, 0, "QUARTZ.OUT"},
        {{"--code=5", "QUARTZ.TRV"}, 5, 0, 0, 0, "QUARTZ.OUT"},
        {{"--code", "+4", "x.TRV", "--report", "y.OUT"}, 4, 0, 0, 0, "y.OUT"},
        // The console's number forms: D exponents, an exponent by its sign alone.
        {{"x.TRV", "--code", "1", "--zero", "1.5d-2", "--ssd=0.1", "--mu", "5"}, 1, 0.015, 0.1, 5, "x.OUT"},
        {{"x.TRV", "--code=1", "--zero", "-0.05", "--mu=-1.0"}, 1, -0.05, 0, -1.0, "x.OUT"},
        {{"x.TRV", "--code", "1", "--ssd", "1.5+2"}, 1, 0, 150, 0, "x.OUT"},
        {{"x.TRV", "--report=-"}, 2, 0, 0, 0, "-"},
    };
    // The ASSERT leaves the whole test at the first list that is refused, because the options mean
    // nothing then. The EXPECT lines let the remaining rows run.
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(c.args);
        ASSERT_EQ(Action::Run, parsed.action) << c.args.front() << ": " << parsed.error;
        EXPECT_EQ(c.code, codeOf(parsed.options.correction.code));
        EXPECT_EQ(c.zero, parsed.options.correction.constants.zeroError);
        EXPECT_EQ(c.ssd, parsed.options.correction.constants.ssd);
        EXPECT_EQ(c.mu, parsed.options.correction.constants.mu);
        EXPECT_EQ(c.report, parsed.options.report);
    }
}

// A lone dash is accepted as a value and kept as it is. Only one of the two outputs uses it here,
// since RefusedForms has the pair of dashes refused.
TEST(CommandLine, OutputsToFilesOrStandardOutput) {
    const auto parsed = parseCommandLine({"x.TRV", "--json", "-", "--cif=out.cif", "--quiet"});
    ASSERT_EQ(Action::Run, parsed.action) << parsed.error;
    EXPECT_EQ("-", parsed.options.json.value());
    EXPECT_EQ("out.cif", parsed.options.cif.value());
    EXPECT_TRUE(parsed.options.quiet);
    // An output that was not asked for is an empty optional, which keeps it apart from one that
    // was given a name.
    EXPECT_FALSE(parseCommandLine({"x.TRV"}).options.json.has_value());
}

// Each row is meant to hold a single mistake, so that the refusal can be put down to it. The rows
// with bad constants therefore give code 1, without which the constants would be refused anyway.
// 0x1p-6 is a number to strtod, 0.015625, but must not be one here.
TEST(CommandLine, RefusedForms) {
    const Args cases[] = {
        {},                                          // no input
        {"a.TRV", "b.TRV"},                          // two inputs
        {"x.TRV", "--bogus"},                        // unknown option
        {"x.TRV", "-q"},                             // no short options
        {"x.TRV", "--code"},                         // missing value
        {"x.TRV", "--code", "2.0"},                  // not an integer, as at the console
        {"x.TRV", "--code", "six"},
        {"x.TRV", "--code", "6"},                    // outside 1 to 5
        {"x.TRV", "--code", "0"},
        {"x.TRV", "--zero", "0.1"},                  // constants without code 1
        {"x.TRV", "--code", "3", "--mu", "1"},
        {"x.TRV", "--code", "1", "--zero", "0x1p-6"},  // not a console number
        {"x.TRV", "--code", "1", "--ssd", "abc"},
        {"x.TRV", "--json", "-", "--cif", "-"},      // one standard output only
        {"x.TRV", "--json="},
        {"x.TRV", "--report", "--quiet"},            // a value missing before the next option
        {"x.TRV", "--json", "--cif", "x.cif"},
        {"x.TRV", "--code", "1", "--zero", "--ssd", "0.1"},
        {"x.TRV", "--code", "3", "--code=4"},            // given twice
        {"x.TRV", "--json", "a.json", "--json", "b.json"},
        {""},
    };
    // Beyond the refusal itself, the message must be present and stay on one line. The arguments
    // are joined into shown so that a failure names its row.
    for (const auto& args : cases) {
        const auto parsed = parseCommandLine(args);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(Action::Error, parsed.action) << shown;
        EXPECT_FALSE(parsed.error.empty()) << shown;
        EXPECT_EQ(std::string::npos, parsed.error.find('\n')) << shown << ": " << parsed.error;
    }
}

// Code 9 would be refused by itself, yet --help wins even though it comes after it.
TEST(CommandLine, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(Action::Help, parseCommandLine({"--help"}).action);
    EXPECT_EQ(Action::Help, parseCommandLine({"x.TRV", "--code", "9", "--help"}).action);
    EXPECT_EQ(Action::Version, parseCommandLine({"--version"}).action);
}

// A final .TRV in any of the three spellings is replaced, and the new extension is lower case just
// for the all-lower .trv: Quartz.Trv gives Quartz.OUT. Any other name keeps its ending and gains
// .OUT, so quartz.dat becomes quartz.dat.OUT. Only the last .TRV goes, and one in a directory name
// is left alone.
TEST(CommandLine, DefaultReportBesideTheInput) {
    const std::pair<const char*, const char*> cases[] = {
        {"QUARTZ.TRV", "QUARTZ.OUT"},
        {"data/quartz.trv", "data/quartz.out"},
        {"data/Quartz.Trv", "data/Quartz.OUT"},
        {"quartz", "quartz.OUT"},
        {"quartz.dat", "quartz.dat.OUT"},
        {"a.TRV.TRV", "a.TRV.OUT"},
        {"dir.TRV/quartz", "dir.TRV/quartz.OUT"},
    };
    for (const auto& [input, report] : cases) EXPECT_EQ(report, cohencell::cli::defaultReportPath(input)) << input;
}

}  // namespace
