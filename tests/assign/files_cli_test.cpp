// cohencell-assign end to end on the peak files other programs wrote
// (tests/assign/data, their sources in the README there), read as they
// stand, and on the small lists that once went wrong without a word: a
// quoted field with a decimal comma, a first column of peak numbers, a
// calibrant list that runs past lambda/2, a peak listed twice. Expected
// lines of the .TRV are the file's positions (d by Bragg's law, worked
// outside the program); refined cells are compared with the card's or the
// indexing program's own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace {

using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

// The directory and the outcome of one run, kept together so that a test can still open the files
// written there. The helpers below fill it through a reference, and the test's own object keeps
// the directory.
struct Session {
    TempDir dir;
    testing_support::RunResult result;
};

// Copies the fixture into a fresh directory and runs the program there on it.
void runOn(Session& run, const std::string& fixture, std::vector<std::string> args) {
    // The program works on a copy, so its results land beside the copy and not in the data
    // directory. The copy keeps its bare name because the messages quote it. copy_file fails if
    // the target exists, so one Session takes a given fixture once.
    std::filesystem::copy_file(std::filesystem::path(ASSIGN_DATA) / fixture, run.dir.path() / fixture);
    // The peak file goes in front of the options. args is the function's own copy, so the caller's
    // list stays as it was.
    args.insert(args.begin(), fixture);
    run.result = runBinaryWithArguments(ASSIGN_BINARY, args, run.dir.path(), "");
}

// Like runOn, but for a list spelled out in the test: text is written to the file name, and that
// name becomes the first argument.
void runOnText(Session& run, const std::string& name, const std::string& text, std::vector<std::string> args) {
    writeFile(run.dir.path() / name, text);
    args.insert(args.begin(), name);
    run.result = runBinaryWithArguments(ASSIGN_BINARY, args, run.dir.path(), "");
}

// One reflection line of a .TRV: the indices, the position in degrees and the weight, 1.0 for an
// assigned peak.
struct TrvLine { int h, k, l; double twoTheta, weight; };

// Reads the reflections that follow the four header lines. A line that does not yield all five
// numbers is passed over without an error, so a test has to check the number of lines or the whole
// list of positions to notice one that is missing.
std::vector<TrvLine> trvLines(const std::string& text) {
    std::vector<TrvLine> out;
    const auto lines = splitLines(text);
    for (std::size_t i = 4; i < lines.size(); ++i) {
        TrvLine l{};
        if (std::sscanf(lines[i].c_str(), "%d %d %d %lf %lf", &l.h, &l.k, &l.l, &l.twoTheta, &l.weight) == 5) out.push_back(l);
    }
    return out;
}

// The positions alone, in file order, for comparison with a whole expected list. Exact equality
// works because both sides are decimal text turned into the nearest double: 28.44100 in the file
// and 28.441 in the test give the same number.
std::vector<double> twoThetas(const std::vector<TrvLine>& lines) {
    std::vector<double> out;
    for (const TrvLine& l : lines) out.push_back(l.twoTheta);
    return out;
}

// Compares whole lines, not pieces, so extra words before or after the expected text count as a
// mismatch.
bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : splitLines(text))
        if (l == line) return true;
    return false;
}

// The refined cell of a cohencell report with its standard errors.
struct ReportCell { double a, b, c, alpha, beta, gamma, ea, eb, ec, ealpha, ebeta, egamma; };

// Finds the heading of the refined cell, skipping a similar heading that also mentions Cohen, and
// reads the four lines that start two below it: lengths, their errors, angles, their errors. Each
// sscanf must fill three values. The first one that does not makes the result false, and r may
// then be partly filled, so callers assert on the result before using r.
bool reportCell(const std::string& report, ReportCell& r) {
    const auto lines = splitLines(report);
    // The bound keeps lines[i + 5], the last line read, inside the report even when a heading
    // stands near its end.
    for (std::size_t i = 0; i + 5 < lines.size(); ++i)
        if (lines[i].find("Refined Cell Dimensions") != std::string::npos && lines[i].find("Cohen") == std::string::npos)
            return std::sscanf(lines[i + 2].c_str(), " a = %lf A, b = %lf A, c = %lf", &r.a, &r.b, &r.c) == 3 &&
                   std::sscanf(lines[i + 3].c_str(), " Std. Errors in a, b and c are %lf, %lf and %lf", &r.ea, &r.eb, &r.ec) == 3 &&
                   std::sscanf(lines[i + 4].c_str(), " Alpha = %lf Deg., Beta = %lf Deg., Gamma = %lf", &r.alpha, &r.beta,
                               &r.gamma) == 3 &&
                   std::sscanf(lines[i + 5].c_str(), " Std. Errors in Alpha, Beta and Gamma are %lf, %lf and %lf",
                               &r.ealpha, &r.ebeta, &r.egamma) == 3;
    return false;
}

// A card file with the cell expected from it. Of the angles just beta is kept, the one that
// differs from the system's fixed value in the monoclinic card.
struct CardCase {
    const char* file;
    double a, b, c, beta;      // the card's cell
    // For the monoclinic card 9.7993 has four decimals, which gives 0.00005 A, and 101.89 has two,
    // which gives 0.005 degrees.
    double length, angle;      // half a unit of the card's last digit, Angstrom and degrees
    // The first half of a longer line: it ends in a semicolon and a space because the test appends
    // the sentence on the wavelength.
    const char* note;          // the note line on the file's cell
};

// Two kinds of card are covered, those that name their symmetry in words and those that give a
// number. The card's numbers are not the program's crystal-system codes: 1 on a card is cubic,
// code 7, and 2 is hexagonal, code 4.
const CardCase kCards[] = {
    {"sio2-qtz.jcpds", 4.91344, 4.91344, 5.40524, 90, 5e-6, 5e-4,
     "note: crystal system 4 (hexagonal, from SYMMETRY: HEXAGONAL) and the cell 4.91344 4.91344 5.40524 90 90 120 "
     "from the card sio2-qtz.jcpds; "},
    {"mgo.jcpds", 4.213, 4.213, 4.213, 90, 5e-6, 5e-4,
     "note: crystal system 7 (cubic, from SYMMETRY: CUBIC) and the cell 4.213 4.213 4.213 90 90 90 from the card "
     "mgo.jcpds; "},
    {"FeGeO3_cpx.jcpds", 9.7993, 9.1491, 5.1991, 101.89, 5e-5, 5e-3,
     "note: crystal system 2 (monoclinic, from SYMMETRY: MONOCLINIC) and the cell 9.7993 9.1491 5.1991 90 101.89 90 "
     "from the card FeGeO3_cpx.jcpds; "},
    {"gold.jcpds", 4.0786, 4.0786, 4.0786, 90, 5e-5, 5e-4,
     "note: crystal system 7 (cubic, from symmetry code 1) and the cell 4.0786 4.0786 4.0786 90 90 90 from the card "
     "gold.jcpds; "},
    {"corundum-v3.jcpds", 4.7587, 4.7587, 12.9929, 90, 5e-5, 5e-4,
     "note: crystal system 4 (hexagonal, from symmetry code 2) and the cell 4.7587 4.7587 12.9929 90 90 120 from the "
     "card corundum-v3.jcpds; "},
    {"silicon-v3.jcpds", 5.431179, 5.431179, 5.431179, 90, 5e-6, 5e-4,
     "note: crystal system 7 (cubic, from symmetry code 1) and the cell 5.431179 5.431179 5.431179 90 90 90 from the "
     "card silicon-v3.jcpds; "},
};

// Adds nothing to the gtest base class; it exists so that each entry of kCards runs and is
// reported as a test of its own.
class Cards : public ::testing::TestWithParam<CardCase> {};

// Takes each card the whole way: cohencell-assign turns it into a .TRV, cohencell refines that
// file, and the cell in its report is compared with the cell printed on the card.
TEST_P(Cards, WithTheirOwnIndicesRefineThroughCohencellToTheCardsCell) {
    const CardCase& c = GetParam();
    Session run;
    // No wavelength, system or cell is passed, so all of them must come from the card or from a
    // default. --keep-indices writes the card's own h k l instead of assigning the lines anew.
    runOn(run, c.file, {"--keep-indices", "-o", "CARD.TRV"});
    ASSERT_EQ(0, run.result.status) << run.result.err;
    // One note on what the card gave, with the wavelength a list of d needs.
    const std::string wavelength = std::string(c.file) + " gives d-spacings and states no wavelength: the .TRV is "
                                   "written for Cu K-alpha1, 1.540598 A (the cell refined from d does not depend on "
                                   "it; --wavelength gives another)";
    // The cell and the wavelength must be told in a single line, so the two halves are joined
    // before the search.
    EXPECT_TRUE(hasLine(run.result.err, c.note + wavelength)) << run.result.err;
    const std::string trv = readFile(run.dir.path() / "CARD.TRV");
    // The wavelength announced in the note must also be the one written to the file, here with
    // seven decimals.
    EXPECT_EQ("1.5405980 173.00", splitLines(trv)[1]);
    // The input lines give the name CARD for the file to read and for the report, which is then
    // found as CARD.OUT.
    const auto refined = testing_support::runBinary(COHENCELL_BINARY, run.dir.path(), "CARD\nCARD\n2\n");
    ASSERT_EQ(0, refined.status) << refined.err;
    ReportCell r{};
    ASSERT_TRUE(reportCell(readFile(run.dir.path() / "CARD.OUT"), r)) << readFile(run.dir.path() / "CARD.OUT");
    // Three standard errors, plus the report's printing (5 decimals, 3 for
    // angles) and the card's own rounding.
    const double print = 0.000005, anglePrint = 0.0005;
    // The printed error is itself rounded, so its rounding is added before the factor of three.
    // With a printed error of 0.00010 A and a card rounding of 0.000005 A the margin is 3 x
    // 0.000105 + 0.000005 + 0.000005 = 0.000325 A. An error printed as zero still leaves a margin
    // above zero.
    EXPECT_NEAR(c.a, r.a, 3.0 * (r.ea + print) + print + c.length) << c.file;
    EXPECT_NEAR(c.b, r.b, 3.0 * (r.eb + print) + print + c.length) << c.file;
    EXPECT_NEAR(c.c, r.c, 3.0 * (r.ec + print) + print + c.length) << c.file;
    // Beta is compared for every card. Where the system fixes it at 90 degrees the difference
    // should vanish, and the monoclinic card is the one that really tests it.
    EXPECT_NEAR(c.beta, r.beta, 3.0 * (r.ebeta + anglePrint) + anglePrint + c.angle) << c.file;
}

// The tests are named by index, card0, card1 and so on, because gtest allows only letters, digits
// and underscores in these names and the file names contain dots and hyphens.
INSTANTIATE_TEST_SUITE_P(AsShipped, Cards, ::testing::ValuesIn(kCards),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return "card" + std::to_string(info.index); });

// An Igor text file of a peak search: the profile's evenly stepped waves come
// first and are passed over; in the peak table the first column numbers the
// peaks and twotheta is the position. Quartz's card lines (2-theta from d at
// 1.540598 A) refine to the card's cell.
TEST(RealFiles, AnIgorTextPeakTableIsReadByItsColumnNames) {
    Session run;
    runOn(run, "quartz-peaks.itx",
          {"--wavelength", "1.540598", "--system", "4", "--cell", "4.91", "4.91", "5.40", "90", "90", "120", "-o",
           "QTZ.TRV"});
    ASSERT_EQ(0, run.result.status) << run.result.err;
    const std::vector<TrvLine> lines = trvLines(readFile(run.dir.path() / "QTZ.TRV"));
    // Ten lines, one for each row of the peak table. Reading one of the evenly stepped waves, or
    // the column of peak numbers, as positions would give a different list.
    ASSERT_EQ(10u, lines.size()) << run.result.out;
    EXPECT_DOUBLE_EQ(20.85997, lines.front().twoTheta);  // 2.085997E+001
    const auto refined = testing_support::runBinary(COHENCELL_BINARY, run.dir.path(), "QTZ\nQTZ\n2\n");
    ASSERT_EQ(0, refined.status) << refined.err;
    ReportCell r{};
    // The report has to be readable before its numbers are compared; r starts at zero, and without
    // this check a failed read would show up as a wrong cell.
    ASSERT_TRUE(reportCell(readFile(run.dir.path() / "QTZ.OUT"), r));
    // PDF 46-1045: a = 4.91344, c = 5.40524 A; 3 esd of the ten lines.
    EXPECT_NEAR(4.91344, r.a, 3.0 * (r.ea + 0.000005) + 0.000005);
    EXPECT_NEAR(5.40524, r.c, 3.0 * (r.ec + 0.000005) + 0.000005);
}

TEST(RealFiles, ADifFileNeedsNoOptionButTheOutput) {
    Session run;
    // The output name is the single option. Wavelength, system, cell and space group all have to
    // come from the file, and the first note below lists them.
    runOn(run, "zincite-layout.dif", {"-o", "ZNO.TRV"});
    ASSERT_EQ(0, run.result.status) << run.result.err;
    const auto err = splitLines(run.result.err);
    // Asserted before indexing, and exact, so a further warning would also fail the test.
    ASSERT_EQ(2u, err.size()) << run.result.err;
    EXPECT_EQ("note: wavelength 1.541838 A, crystal system 4 (hexagonal, from the space group P 63 m c), the cell 3.22 "
              "3.22 5.2 90 90 120 and the space group P 63 m c from the DIF zincite-layout.dif",
              err[0]);
    // The default is to assign the peaks afresh even when the file has indices; the note says so
    // and names the option that keeps them.
    EXPECT_EQ("note: zincite-layout.dif gives h k l for 11 of its lines; the assignment ignores them (--keep-indices "
              "writes them)",
              err[1]);
    const std::string trv = readFile(run.dir.path() / "ZNO.TRV");
    EXPECT_EQ("1.5418380 173.00", splitLines(trv)[1]);
    EXPECT_EQ("4", splitLines(trv)[2]);
    const std::vector<double> expected = {32.10, 34.50, 36.56, 47.83, 57.22, 63.16, 67.13, 68.56, 69.84, 72.74, 77.72};
    // The eleven positions must come through unchanged and in rising order.
    EXPECT_EQ(expected, twoThetas(trvLines(trv)));
    EXPECT_TRUE(hasLine(run.result.out, "11 peaks: 11 assigned, 0 ambiguous (not written), 0 unassigned (not written)"))
        << run.result.out;
}

TEST(RealFiles, ARietveldExportsReflectionListRefinesThePhaseItNames) {
    // GSAS's pdCIF of a nickel-silicon mixture (time of flight: no
    // wavelength, any short one serves for d down to 0.5 A): phase 1, Ni.
    Session run;
    // A line diffracts only if d is greater than lambda/2, which is 0.25 A here. At d = 0.5 A the
    // sine is 0.5 / (2 x 0.5) = 0.5, so 2-theta is 60 degrees and the whole list stays well within
    // range.
    runOn(run, "NISI.cif", {"--wavelength", "0.5", "--keep-indices", "-o", "NI.TRV", "--json", "ni.json"});
    ASSERT_EQ(0, run.result.status) << run.result.err;
    EXPECT_TRUE(hasLine(run.result.err, "note: crystal system 7 (cubic, from 'cubic'), the cell 3.523433 3.523433 3.523433 "
                                        "90 90 90 and the space group F m -3 m from the CIF NISI.cif"))
        << run.result.err;
    // The threshold is a tenth of the tolerance, so 0.0050 degrees means a tolerance of 0.05. The
    // later row is merged into the earlier one, and the message gives both rows and both angles so
    // that the merge can be checked by hand.
    EXPECT_TRUE(hasLine(run.result.err, "warning: NISI.cif: 2 duplicate peaks merged (2-theta within 0.0050 deg, a tenth "
                                        "of the tolerance, are one peak listed twice): row 27 into row 26 (43.2688 and "
                                        "43.2688 deg) and row 42 into row 41 (50.3925 and 50.3925 deg)"))
        << run.result.err;
    const std::vector<TrvLine> lines = trvLines(readFile(run.dir.path() / "NI.TRV"));
    ASSERT_EQ(15u, lines.size());
    // 2 2 0 at d = 1.24572 A: 2 asin(0.5 / 2.49144) = 23.15429 degrees.
    EXPECT_EQ(2, lines.front().h);
    // With h = 2 tested above, this separates 2 2 0 from lines such as 2 2 2.
    EXPECT_EQ(0, lines.front().l);
    EXPECT_DOUBLE_EQ(23.15429, lines.front().twoTheta);
    const auto json = nlohmann::json::parse(readFile(run.dir.path() / "ni.json"));
    EXPECT_EQ("pdCIF reflection list (DDL1 names)", json["peak_format"]);
    // The list gives d, so position in the JSON is the file's d, 1.24572 A, while the .TRV holds
    // the 2-theta worked out from it.
    EXPECT_EQ("d_spacing", json["position_kind"]);
    EXPECT_TRUE(json["indices_kept"].get<bool>());
    // file_hkl carries the indices as the file states them.
    EXPECT_EQ((std::vector<int>{2, 2, 0}), json["peaks"][0]["file_hkl"].get<std::vector<int>>());
    EXPECT_DOUBLE_EQ(1.24572, json["peaks"][0]["position"].get<double>());
    const auto refined = testing_support::runBinary(COHENCELL_BINARY, run.dir.path(), "NI\nNI\n2\n");
    ASSERT_EQ(0, refined.status) << refined.err;
    ReportCell r{};
    ASSERT_TRUE(reportCell(readFile(run.dir.path() / "NI.OUT"), r));
    // The expected value is itself a refined one with an uncertainty in its last two digits, so
    // that uncertainty is added to the margin used for the other reports.
    EXPECT_NEAR(3.523433, r.a, 3.0 * (r.ea + 0.000005) + 0.000005 + 0.000029);  // the export's esd, (29)
}

TEST(RealFiles, ACalibrantListPastHalfTheWavelengthLosesOnlyTheLinesThatCannotDiffract) {
    Session run;
    runOn(run, "Si_SRM640e.D", {"--wavelength", "1.5405929", "-o", "SI.TRV"});
    // Lines that cannot diffract are a warning and not an error: the run goes on with the rest and
    // still succeeds.
    ASSERT_EQ(0, run.result.status) << run.result.err;
    // For d = 0.7605172 A Bragg's law asks for a sine of 0.7702965 / 0.7605172 = 1.013, which no
    // angle has. The message must name each line left out by its number in the file and its d.
    EXPECT_TRUE(hasLine(run.result.err,
                        "warning: Si_SRM640e.D: 3 of its 15 lines cannot diffract at 1.540593 A (d <= lambda/2 = 0.77030 "
                        "A, or 2-theta outside 0-180 degrees) and are left out: line 18 (d = 0.7605172 A), line 19 "
                        "(d = 0.7257718 A) and line 20 (d = 0.7070793 A)"))
        << run.result.err;
    EXPECT_TRUE(hasLine(run.result.err, "note: crystal system 7 (cubic, from 'cubic'), the cell 5.4312 5.4312 5.4312 90 90 90 "
                                        "and the space group F d -3 m:1 from the calibrant list Si_SRM640e.D"))
        << run.result.err;
    const std::vector<TrvLine> lines = trvLines(readFile(run.dir.path() / "SI.TRV"));
    // Fifteen lines less the three left out.
    ASSERT_EQ(12u, lines.size());
    EXPECT_DOUBLE_EQ(28.44101, lines[0].twoTheta);   // d 3.13569266
    EXPECT_DOUBLE_EQ(158.60277, lines[11].twoTheta);  // d 0.78392316, 4 4 4
    // The last line kept lies just above the limit: 0.78392 A against 0.77030 A gives a sine of
    // 0.9826 and an angle close to 158.6 degrees. Its presence shows that the cut does not take a
    // line too many.
    EXPECT_EQ(4, lines[11].h);
}

TEST(RealFiles, APeakFittersCsvKeepsItsEsdsAndItsTwoTheta) {
    Session run;
    runOn(run, "silicon-fit.csv", {"--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45", "5.45", "90",
                                   "90", "90", "--lattice", "F", "-o", "SI.TRV", "--json", "si.json"});
    ASSERT_EQ(0, run.result.status) << run.result.err;
    // Nothing had to be guessed or left out in this file, so standard error stays empty.
    EXPECT_EQ("", run.result.err);
    const std::vector<double> expected = {28.441, 47.300, 56.120, 69.126, 76.372, 88.025, 94.947};
    EXPECT_EQ(expected, twoThetas(trvLines(readFile(run.dir.path() / "SI.TRV"))));
    const auto json = nlohmann::json::parse(readFile(run.dir.path() / "si.json"));
    EXPECT_EQ("two_theta", json["position_kind"]);
    // The first and the last peak are checked, so an error column shifted by a row would be
    // noticed.
    EXPECT_DOUBLE_EQ(0.0011, json["peaks"][0]["position_esd"].get<double>());
    EXPECT_DOUBLE_EQ(0.0048, json["peaks"][6]["position_esd"].get<double>());
    // The line number refers to the file itself, so the lines above the first peak count too.
    EXPECT_EQ(6, json["peaks"][0]["source_line"].get<int>());
}

// Silicon's first five lines, SRM 640e 2-theta at 1.5405929 A.
std::vector<std::string> siliconArgs(const char* output) {
    // The peak file is missing on purpose, since runOnText puts it in front. The output name is a
    // parameter because each test reads its own .TRV.
    return {"--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45", "5.45", "90", "90", "90",
            "--lattice", "F", "-o", output};
}

TEST(Reproducers, AQuotedFieldWithADecimalCommaIsOneNumber) {
    Session run;
    // The comma does two jobs here: inside the quotes it is the decimal sign, between the quoted
    // fields it separates columns. Splitting at each comma would tear 28,4419 into 28 and 4419.
    runOnText(run, "q.csv", "\"2theta\",\"Intensity\"\n\"28,4419\",\"100\"\n\"47,3025\",\"55\"\n\"56,1225\",\"30\"\n"
                            "\"69,1301\",\"6\"\n\"76,3763\",\"11\"\n",
              siliconArgs("Q.TRV"));
    ASSERT_EQ(0, run.result.status) << run.result.err;
    EXPECT_EQ("", run.result.err);
    const std::string trv = readFile(run.dir.path() / "Q.TRV");
    // Whole lines are compared, so the indices, the five decimals, the weight and the spacing of
    // the columns are all fixed by this test.
    for (const char* line : {"   1   1   1   28.44190 1.0", "   2   2   0   47.30250 1.0", "   3   1   1   56.12250 1.0",
                             "   4   0   0   69.13010 1.0", "   3   3   1   76.37630 1.0"})
        EXPECT_TRUE(hasLine(trv, line)) << line << "\n" << trv;
}

TEST(Reproducers, AColumnOfPeakNumbersIsNeverTheirPositions) {
    Session run;
    // The first column runs 1, 2, 3, 4, 5 and rises just as 2-theta would, so rising order alone
    // cannot tell the two columns apart; consecutive integers can.
    runOnText(run, "n.txt", "1 28.441 100\n2 47.300 55\n3 56.120 30\n4 69.126 6\n5 76.372 11\n", siliconArgs("N.TRV"));
    ASSERT_EQ(0, run.result.status) << run.result.err;
    // All of standard error is compared, with its line end, so the note must be the only message.
    EXPECT_EQ("note: n.txt: column 1 counts 1 to 5, peak numbers (consecutive integers are never positions); the "
              "positions are column 2\n",
              run.result.err);
    const std::vector<double> expected = {28.441, 47.300, 56.120, 69.126, 76.372};
    EXPECT_EQ(expected, twoThetas(trvLines(readFile(run.dir.path() / "N.TRV"))));
}

TEST(Reproducers, APeakListedTwiceIsMergedNotAnotherPhase) {
    Session run;
    // 47.300 and 47.301 are 0.001 degrees apart, inside the 0.0050 within which two entries count
    // as one peak.
    runOnText(run, "dup.txt", "28.441 100\n47.300 55\n47.301 50\n56.120 30\n69.126 6\n76.372 11\n", siliconArgs("D.TRV"));
    ASSERT_EQ(0, run.result.status) << run.result.err;
    EXPECT_EQ("warning: dup.txt: 1 duplicate peak merged (2-theta within 0.0050 deg, a tenth of the tolerance, are one "
              "peak listed twice): line 3 into line 2 (47.3010 and 47.3000 deg)\n",
              run.result.err);
    // Left unmerged, the second entry would be an extra peak without a line of its own, which the
    // report must not put down to another phase.
    EXPECT_EQ(std::string::npos, run.result.out.find("another phase?")) << run.result.out;
    // Six rows were read and five peaks are counted, so the merge takes place before the count.
    EXPECT_TRUE(hasLine(run.result.out, "5 peaks: 5 assigned, 0 ambiguous (not written), 0 unassigned (not written)"));
    const std::vector<double> expected = {28.441, 47.300, 56.120, 69.126, 76.372};
    // The merged peak keeps the position of the earlier row, 47.300, and not a mean of the two.
    EXPECT_EQ(expected, twoThetas(trvLines(readFile(run.dir.path() / "D.TRV"))));
}

// A file made up for the case, the options given with it, and the complete last line expected on
// standard error.
struct RefusedCase { const char* file; std::string text; std::vector<std::string> args; const char* message; };

TEST(Reproducers, WhatNeitherTheFileNorTheOptionsGiveIsAskedFor) {
    // Most cases leave out one thing that the file does not supply either, and the message names
    // the option that would supply it. The hexagonal card gives A but no C, which is not a whole
    // cell. The length 1e999 is too large for a double, so it cannot pass as finite. In the 1000 A
    // case the estimate of some 600 million reflections is far above the limit of 2000000.
    const RefusedCase cases[] = {
        {"p.xy", "28.441 100\n47.300 55\n", {"--system", "7", "--cell", "5.43", "5.43", "5.43", "90", "90", "90", "-o", "P.TRV"},
         "cohencell-assign: p.xy states no wavelength and its positions are 2-theta: give --wavelength (Angstrom; "
         "Cu K-alpha1 1.540598)"},
        {"p.xy", "28.441 100\n47.300 55\n", {"--wavelength", "1.54", "--cell", "5.43", "5.43", "5.43", "90", "90", "90", "-o", "P.TRV"},
         "cohencell-assign: p.xy states no crystal system: give --system (1 triclinic, 2 monoclinic, 3 orthorhombic, "
         "4 hexagonal axes, 5 rhombohedral axes, 6 tetragonal, 7 cubic)"},
        {"p.xy", "28.441 100\n47.300 55\n", {"--wavelength", "1.54", "--system", "7", "--keep-indices", "--cell", "5.43",
                                             "5.43", "5.43", "90", "90", "90", "-o", "P.TRV"},
         "cohencell-assign: --keep-indices: p.xy gives its lines no h k l (a card, a DIF file, a reflection list or a "
         "table with h k l columns does)"},
        {"p.xy", "28.441 100\n47.300 55\n", {"--wavelength", "1.54", "--system", "7", "--phase", "2", "--cell", "5.43",
                                             "5.43", "5.43", "90", "90", "90", "-o", "P.TRV"},
         "cohencell-assign: --phase picks the phase of a pdCIF reflection list; p.xy is read as plain columns"},
        {"c.jcpds", "VERSION: 4\nSYMMETRY: HEXAGONAL\nA: 4.9134\nDIHKL: 3.3435 100 1 0 1\nDIHKL: 4.255 16 1 0 0\n",
         {"--keep-indices", "-o", "C.TRV"}, "cohencell-assign: c.jcpds states no cell: give --cell a b c alpha beta gamma"},
        {"g.txt", "2.355 100\n2.039 52\n", {"--system", "7", "--cell", "4.08", "4.08", "4.08", "90", "90", "90", "-o", "G.TRV"},
         "cohencell-assign: g.txt states no wavelength and its positions are read as d only because they fall: give "
         "--wavelength (Angstrom; Cu K-alpha1 1.540598)"},
        {"c.jcpds", "VERSION: 4\nSYMMETRY: CUBIC\nA: 1e999\nDIHKL: 3.1356 100 1 1 1\n", {"-o", "C.TRV"},
         "cohencell-assign: the cell of c.jcpds needs finite positive lengths and angles between 0 and 180 degrees"},
        // 1000 A cubic to 47.3 degrees at 1.5405929 A: (4 pi / 3) 1e9 q^1.5,
        // some 6e8 reflections, refused by the line generator before one is made.
        {"p.xy", "28.441 100\n47.300 55\n", {"--wavelength", "1.5405929", "--system", "7", "--cell", "1000", "1000", "1000",
                                             "90", "90", "90", "-o", "P.TRV"},
         "cohencell-assign: calculated lines: up to 2-theta 47.755497 deg at the wavelength 1.5405929 A, the cell a = "
         "1000, b = 1000, c = 1000 A, alpha = 90, beta = 90, gamma = 90 deg has about 607845171 reflections, beyond the "
         "limit of 2000000 reflections that one list of lines may hold; check the trial cell (a length typed ten times "
         "too large?) and the wavelength, or leave out the peaks at the highest angles"},
    };
    for (const RefusedCase& c : cases) {
        Session run;
        // runOnText writes the case's text under the case's file name, because the message quotes
        // that name and, for the cards, the extension is part of the input.
        runOnText(run, c.file, c.text, c.args);
        EXPECT_EQ(1, run.result.status) << c.message;
        const auto err = splitLines(run.result.err);
        // Guards the call to back, which needs at least one line.
        ASSERT_FALSE(err.empty()) << c.message;
        // Only the last line is compared, since notes or warnings about the file may come before
        // the error, but it must match from end to end.
        EXPECT_EQ(c.message, err.back());
        // P.TRV is the output that the p.xy cases ask for; a refused run must not leave it behind.
        EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "P.TRV"));
    }
}

}  // namespace
