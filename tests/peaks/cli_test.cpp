// cohencell-peaks as a user runs it: messages and statuses, the files it
// writes and refuses to write, and the whole road from a simulated pattern
// through cohencell-peaks, cohencell-assign and cohencell to the cell.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>

#include "../e2e/process.hpp"
#include "simulate.hpp"

namespace {

using testing_support::readFile;
using testing_support::RunResult;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

// Runs the program with the test's own directory as its working directory, so the bare file names
// in the arguments resolve there and the tests find the outputs again under dir.path().
RunResult peaks(const std::vector<std::string>& args, const TempDir& dir) {
    return runBinaryWithArguments(PEAKS_BINARY, args, dir.path(), "");
}

// A simulated quartz pattern (Cu Kalpha doublets, Poisson noise) as CSV text.
std::string quartzCsv() {
    using namespace peaks_test;
    // The material is picked by position, so the order of materials() matters: another cell at
    // index 1 would no longer match the a and c that the last test compares with.
    const Material& m = materials()[1];
    Simulation s;
    s.cell = m.cell;
    s.crystalSystem = m.crystalSystem;
    s.centring = m.centring;
    // The last argument seeds the noise (peaks_calibration varies it to get new draws); held at 7,
    // it gives each caller the same pattern.
    const cohencell::Pattern p = simulatePattern(s, trueLines(s), 7);
    std::string text = "# simulated quartz, Cu Kalpha\n2theta,counts\n";
    char line[64];
    for (std::size_t i = 0; i < p.twoTheta.size(); ++i) {
        // Angles keep two decimals and counts none, so a row reads like "10.02,153". A step finer
        // than 0.01 degrees would print neighbouring points with the same angle.
        std::snprintf(line, sizeof line, "%.2f,%.0f\n", p.twoTheta[i], p.counts[i]);
        text += line;
    }
    return text;
}

TEST(PeaksCli, HelpAndVersion) {
    TempDir dir;
    const RunResult help = peaks({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--anode"), std::string::npos);
    EXPECT_NE(help.out.find("--no-kalpha2"), std::string::npos);
    const RunResult version = peaks({"--version"}, dir);
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The tests below use the same idiom for messages and file headers.
    EXPECT_EQ(version.out.rfind("cohencell-peaks ", 0), 0u) << version.out;
}

// Usage and input errors: status 1, one line on standard error, nothing written.
TEST(PeaksCli, ErrorsAreOneLineAndStatusOne) {
    TempDir dir;
    // Two points make a readable pattern that states no wavelength, which the missing-wavelength
    // case needs, and are too few for the search, which the 20-point case needs.
    writeFile(dir.path() / "p.csv", "2theta,counts\n10.0,5\n10.1,6\n");
    // The length of 16 is needed: built from the literal alone, the string would end at the first
    // NUL, after 8 bytes, and lose the rest of the header.
    writeFile(dir.path() / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    struct Case {
        std::vector<std::string> args;
        std::string start;  // of the message
    };
    // Each case holds one mistake. In the --range case, for example, both values are present but
    // in falling order, and in the last one an option name stands where the value of -o belongs.
    const Case cases[] = {
        {{"p.csv"}, "cohencell-peaks: -o PEAKS is needed: the peak list to write"},
        {{"p.csv", "-o", "out.csv"},
         "cohencell-peaks: p.csv states no wavelength: give --wavelength L or --anode Cu|Co|Mo|Cr|Fe"},
        {{"p.csv", "--anode", "W", "-o", "out.csv"}, "cohencell-peaks: --anode must be one of Cu Co Mo Cr Fe (found 'W')"},
        {{"p.csv", "--anode", "Cu", "--wavelength", "1.54", "-o", "out.csv"},
         "cohencell-peaks: --anode and --wavelength both give the wavelength; give one"},
        {{"p.csv", "--anode", "Cu", "--range", "30", "20", "-o", "out.csv"},
         "cohencell-peaks: --range needs two values A B with A < B (degrees of 2-theta)"},
        {{"p.csv", "--anode", "Cu", "-o", "-", "--json", "-"},
         "cohencell-peaks: only one of -o, --json and --svg can be '-' (standard output)"},
        {{"missing.csv", "--anode", "Cu", "-o", "out.csv"}, "cohencell-peaks: cannot read pattern file missing.csv"},
        {{"picture.png", "--anode", "Cu", "-o", "out.csv"},
         "cohencell-peaks: picture.png: a binary file of no format this build reads; the formats known: "},
        {{"p.csv", "--anode", "Cu", "-o", "out.csv"},
         "cohencell-peaks: p.csv: the range holds 2 points; the peak search needs 20 at least"},
        {{"p.csv", "-o", "--json"}, "cohencell-peaks: -o needs a value, got the option --json"},
    };
    for (const Case& c : cases) {
        const RunResult r = peaks(c.args, dir);
        EXPECT_EQ(r.status, 1) << c.start;
        // The error is one line; a note on the radiation may come before
        // it, and a mistake on the command line is followed by the usage
        // line and where to look, nothing else.
        std::vector<std::string> lines = splitLines(r.err);
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        // A command-line mistake prints three lines: message, usage, hint. Cutting them to the
        // first leaves the message last, so the checks below serve both shapes. A radiation note
        // ahead of those three would make four lines and fail the limit of two.
        if (lines.size() == 3 && lines[1].rfind("Usage: cohencell-peaks PATTERN", 0) == 0) {
            EXPECT_EQ(lines[2], "Try 'cohencell-peaks --help' for more information.");
            lines.resize(1);
        }
        // This has to stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(lines.empty()) << c.start;
        EXPECT_EQ(lines.back().rfind(c.start, 0), 0u) << r.err;
        EXPECT_LE(lines.size(), 2u) << r.err;
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0].rfind("note: radiation ", 0), 0u) << r.err;
        }
        // The directory is shared by all cases, so an out.csv left by one would fail the later
        // ones as well.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.csv")) << c.start;
    }
}

// Covers the input named by another spelling (./q.csv), two outputs with one name, and a second
// output aimed at the input. In the last, a.csv is acceptable by itself yet must not appear
// either, so the refusal has to come before the first file is written.
TEST(PeaksCli, OutputsNeverGoOverTheInputOrEachOther) {
    TempDir dir;
    const std::string pattern = quartzCsv();
    writeFile(dir.path() / "q.csv", pattern);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"q.csv", "--anode", "Cu", "-o", "./q.csv"},
          std::vector<std::string>{"q.csv", "--anode", "Cu", "-o", "a.csv", "--json", "a.csv"},
          std::vector<std::string>{"q.csv", "--anode", "Cu", "-o", "a.csv", "--svg", "q.csv"}}) {
        const RunResult r = peaks(args, dir);
        EXPECT_EQ(r.status, 1) << args[4];
        EXPECT_EQ(r.err.rfind("cohencell-peaks: ", 0), 0u) << r.err;
        EXPECT_EQ(readFile(dir.path() / "q.csv"), pattern);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.csv"));
    }
}

// The file's radiation is used and said; --no-kalpha2 makes single peaks.
TEST(PeaksCli, RadiationFromTheFileIsStatedOnStandardError) {
    TempDir dir;
    // The weights 1.0 and 0.5 give the intensity ratio 0.5 expected in the note. The second loop
    // ends after its two column names, so the rows appended below become its data.
    std::string cif = "data_q\n_diffrn_radiation_type 'Cu K\\a'\nloop_\n_diffrn_radiation_wavelength\n"
                      "_diffrn_radiation_wavelength_wt\n1.5405929 1.0\n1.5444274 0.5\nloop_\n_pd_meas_2theta_scan\n"
                      "_pd_meas_counts_total\n";
    for (const std::string& line : splitLines(quartzCsv())) {
        if (line.empty() || line[0] == '#' || line[0] == '2') continue;
        std::string row = line;
        // CIF loop values are separated by white space, so "10.02,153" becomes "10.02 153". The
        // row must contain a comma, or the index would be npos.
        row[row.find(',')] = ' ';
        cif += row + "\n";
    }
    writeFile(dir.path() / "q.cif", cif);
    const RunResult doublets = peaks({"q.cif", "-o", "q.peaks"}, dir);
    ASSERT_EQ(doublets.status, 0) << doublets.err;
    // The whole of standard error is compared, so any further message fails too. No --anode or
    // --wavelength is given, which leaves the file as the source of the radiation.
    EXPECT_EQ(doublets.err,
              "note: radiation Kalpha1 1.5405929 A, Kalpha2 1.5444274 A, I(Kalpha2)/I(Kalpha1) 0.5: as q.cif states it "
              "(_diffrn_radiation_wavelength with _diffrn_radiation_wavelength_wt)\n");
    // With -o - the peak list goes to standard output, hence the header is looked for in
    // single.out.
    const RunResult single = peaks({"q.cif", "--no-kalpha2", "-o", "-"}, dir);
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_NE(single.err.find("--no-kalpha2: single peaks"), std::string::npos) << single.err;
    EXPECT_NE(single.out.find("# profile: pseudo-Voigt single peaks"), std::string::npos);
}

// The whole road: the simulated pattern, its peak list, the indexed .TRV
// and the refined cell, within 3 esd of the cell the pattern was made from.
TEST(PeaksCli, ThePatternGoesToTheCellThroughAssignAndCohencell) {
    TempDir dir;
    writeFile(dir.path() / "quartz.csv", quartzCsv());
    const RunResult found = peaks({"quartz.csv", "--anode", "Cu", "-o", "quartz.peaks", "--json", "quartz.json", "--svg",
                                   "quartz.svg"},
                                  dir);
    ASSERT_EQ(found.status, 0) << found.err;
    // The console table, the peak list's header and the JSON.
    EXPECT_NE(found.out.find("   #    2theta       esd         d      height     fwhm        area  flag"), std::string::npos);
    const std::string list = readFile(dir.path() / "quartz.peaks");
    EXPECT_NE(list.find("\ntwo_theta,two_theta_esd,d,height,fwhm,area,flag\n"), std::string::npos);
    EXPECT_EQ(list.rfind("# cohencell-peaks ", 0), 0u);
    const nlohmann::json json = nlohmann::json::parse(readFile(dir.path() / "quartz.json"));
    EXPECT_EQ(json["anode"], "Cu");
    EXPECT_DOUBLE_EQ(json["wavelength"].get<double>(), 1.5405929);
    // Stops here when the list is short, because the next check indexes the first peak of a const
    // JSON value, which does not create missing elements.
    ASSERT_GT(json["peaks"].size(), 40u);
    EXPECT_GT(json["peaks"][0]["two_theta"]["esd"].get<double>(), 0.0);
    EXPECT_EQ(readFile(dir.path() / "quartz.svg").rfind("<?xml", 0), 0u);

    // The starting cell is deliberately off the true one, 4.90 against 4.9134 and 5.42 against
    // 5.4052, so the refinement has to move both axes. No wavelength is passed; the expected note
    // shows 1.5405929 rounded to six decimals.
    const RunResult assigned = runBinaryWithArguments(
        ASSIGN_BINARY,
        {"quartz.peaks", "--system", "4", "--cell", "4.90", "4.90", "5.42", "90", "90", "120", "-o", "QUARTZ.TRV"},
        dir.path(), "");
    ASSERT_EQ(assigned.status, 0) << assigned.err;
    // The wavelength of the fit comes with the peak list.
    EXPECT_NE(assigned.err.find("note: wavelength 1.540593 A from the peak list quartz.peaks\n"), std::string::npos)
        << assigned.err;
    const RunResult refined =
        runBinaryWithArguments(COHENCELL_BINARY, {"QUARTZ.TRV", "--json", "cell.json"}, dir.path(), "");
    ASSERT_EQ(refined.status, 0) << refined.err;
    const nlohmann::json cell = nlohmann::json::parse(readFile(dir.path() / "cell.json"))["refined_cell"];
    for (const auto& [name, truth] : {std::pair{"a", 4.9134}, std::pair{"c", 5.4052}}) {
        const double value = cell[name]["value"], esd = cell[name]["esd"];
        EXPECT_GT(esd, 0.0);
        // The tolerance scales with the program's own esd: with an esd of 0.0002, a must lie
        // between 4.9128 and 4.9140.
        EXPECT_LT(std::fabs(value - truth), 3.0 * esd) << name << " = " << value << " (" << esd << ")";
    }
}

}  // namespace
