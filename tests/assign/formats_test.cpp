// The peak files of other programs as they wrote them (tests/assign/data,
// their sources in the README there) and the layouts they stand for: what
// each reader takes from them. Every expected number is read off the file's
// own text.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "peaks.hpp"
#include "space_group.hpp"

namespace {

using namespace cohencell::assign;
using cohencell::CellDimensions;
using cohencell::MillerIndex;

// The crystal-system code a reader states, 0 when it states none (as the tables below write it).
int codeOrZero(const std::optional<cohencell::CrystalSystem>& system) { return system ? cohencell::codeOf(*system) : 0; }

// Reads in binary mode, so the line endings stored in the file reach the reader unchanged. A file
// that cannot be opened sets the stream's failbit, which makes the expectation below fail with its
// name, but the function still returns an empty string and the calling test goes on.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ASSIGN_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return text.str();
}

// Marks a number the reader should report as absent. NaN equals nothing, itself included, so a
// plain equality check against it would fail even when both sides are NaN; the comparisons
// therefore test std::isnan first.
const double kNone = std::nan("");

// One expected peak. The position is in degrees 2-theta or in angstroms, depending on the kind the
// case expects; esd and intensity are kNone, and hkl is empty, where the reader should give none.
struct Line { double position, esd, intensity; std::optional<MillerIndex> hkl; };

// The rows of kFiles fill this struct by position, so a field added or moved here means changing
// every row with it.
struct FileCase {
    const char* file;
    // Part of the case because the same file can give different lists: zincite-layout.dif starts
    // at 32.10 read as 2-theta and at 2.7886 read with dSpacings set.
    PeakReadOptions options;
    const char* format;
    PositionKind kind;
    // Only the first and last peaks are compared by value, so this count is what notices a line
    // lost or added between them.
    std::size_t peaks;
    Line first, last;
    double wavelength;                   // NaN: none stated
    std::optional<CellDimensions> cell;  // as stated
    // Codes as the CrystalSystems test below uses them: 1 triclinic, 2 monoclinic, 3 orthorhombic,
    // 4 hexagonal axes (trigonal included), 5 rhombohedral axes, 6 tetragonal, 7 cubic.
    int system;                          // 0: none stated
    const char* spaceGroup;
};

// Compares one peak field by field. The ASSERT on hkl leaves only this function, not the test that
// called it, so the caller goes on to its next check after such a failure.
void expectLine(const Line& want, const Peak& got, const std::string& what) {
    EXPECT_DOUBLE_EQ(want.position, got.position) << what;
    // The esd gets an absolute tolerance because one written in parentheses is scaled from whole
    // digits: 12 units of 0.0001 need not be the same double as the literal 0.0012.
    if (std::isnan(want.esd)) EXPECT_TRUE(std::isnan(got.positionEsd)) << what << ": esd " << got.positionEsd;
    else EXPECT_NEAR(want.esd, got.positionEsd, 1e-12) << what;
    if (std::isnan(want.intensity)) EXPECT_TRUE(std::isnan(got.intensity)) << what;
    else EXPECT_DOUBLE_EQ(want.intensity, got.intensity) << what;
    // Both sides must agree on whether there are indices before either optional is dereferenced
    // below.
    ASSERT_EQ(want.hkl.has_value(), got.hkl.has_value()) << what;
    if (want.hkl) {
        EXPECT_EQ(*want.hkl, *got.hkl) << what << ": " << got.hkl->h << got.hkl->k << got.hkl->l;
    }
}

// Asks for the d column of a file that has both positions. Without it the same files are expected
// to give 2-theta, as the paired rows for zincite-layout.dif and silicon-fit.csv show.
PeakReadOptions dOptions() {
    PeakReadOptions o;
    o.dSpacings = true;
    return o;
}

// The phase is chosen by its identifier as text, in the way the file labels it, not by a position
// in a list.
PeakReadOptions phase(const char* id) {
    PeakReadOptions o;
    o.phase = id;
    return o;
}

// Some rows fix what must not be inferred. The zincite file states a cell with gamma 120 but no
// crystal system, so the code stays 0. In silicon-fit.csv the esd 0.0011 belongs to 2-theta, so
// the same row read as d carries none. NISI.cif gives the 17 lines of phase 1 by default and 43
// lines when phase 2 is asked for.
const FileCase kFiles[] = {
    {"sio2-qtz.jcpds", {}, "JCPDS card, version 4", PositionKind::DSpacing, 10,
     {4.2550, kNone, 16, MillerIndex{1, 0, 0}}, {1.3750, kNone, 7, MillerIndex{2, 0, 3}}, kNone,
     CellDimensions{4.91344, 4.91344, 5.40524, 90, 90, 120}, 4, ""},
    {"mgo.jcpds", {}, "JCPDS card, version 4", PositionKind::DSpacing, 10,
     {2.4310, kNone, 10, MillerIndex{1, 1, 1}}, {0.8109, kNone, 3, MillerIndex{5, 1, 1}}, kNone,
     CellDimensions{4.213, 4.213, 4.213, 90, 90, 90}, 7, ""},
    {"FeGeO3_cpx.jcpds", {}, "JCPDS card, version 4", PositionKind::DSpacing, 27,
     {3.40164, kNone, 33.4, MillerIndex{0, 2, 1}}, {1.49958, kNone, 22.3, MillerIndex{6, 0, -2}}, kNone,
     CellDimensions{9.7993, 9.1491, 5.1991, 90, 101.89, 90}, 2, ""},
    {"gold.jcpds", {}, "JCPDS card, version 1", PositionKind::DSpacing, 9,
     {2.355, kNone, 100, MillerIndex{1, 1, 1}}, {0.8325, kNone, 23, MillerIndex{4, 2, 2}}, kNone,
     CellDimensions{4.0786, 4.0786, 4.0786, 90, 90, 90}, 7, ""},
    {"corundum-v3.jcpds", {}, "JCPDS card, version 3", PositionKind::DSpacing, 12,
     {3.4797, kNone, 45, MillerIndex{0, 1, 2}}, {1.0990, kNone, 9, MillerIndex{0, 2, 10}}, kNone,
     CellDimensions{4.7587, 4.7587, 12.9929, 90, 90, 120}, 4, ""},
    {"silicon-v3.jcpds", {}, "JCPDS card, version 3", PositionKind::DSpacing, 8,
     {3.13569, kNone, 100, MillerIndex{1, 1, 1}}, {0.96011, kNone, 3, MillerIndex{4, 4, 0}}, kNone,
     CellDimensions{5.431179, 5.431179, 5.431179, 90, 90, 90}, 7, ""},
    {"Si_SRM640e.D", {}, "calibrant d-spacing list", PositionKind::DSpacing, 15,
     {3.13569266, kNone, 100, MillerIndex{1, 1, 1}}, {0.70707928, kNone, kNone, MillerIndex{7, 3, 1}}, kNone,
     CellDimensions{5.4312, 5.4312, 5.4312, 90, 90, 90}, 7, "Fd3m"},
    {"quartz-peaks.itx", {}, "Igor text peak table", PositionKind::TwoTheta, 10,
     {20.85997, kNone, 1600, std::nullopt}, {68.13040, kNone, 700, std::nullopt}, kNone, std::nullopt, 0, ""},
    {"NISI.cif", {}, "pdCIF reflection list (DDL1 names)", PositionKind::DSpacing, 17,
     {1.24572, kNone, 15.254, MillerIndex{2, 2, 0}}, {0.50856, kNone, 7.498, MillerIndex{4, 4, 4}}, kNone,
     CellDimensions{3.523433, 3.523433, 3.523433, 90, 90, 90}, 7, "F m 3 m"},
    {"NISI.cif", phase("2"), "pdCIF reflection list (DDL1 names)", PositionKind::DSpacing, 43,
     {1.35739, kNone, 9.773, MillerIndex{4, 0, 0}}, {0.50412, kNone, 0.000, MillerIndex{8, 6, 4}}, kNone,
     CellDimensions{5.42957, 5.42957, 5.42957, 90, 90, 90}, 7, "F d 3 m"},
    {"zincite-layout.dif", {}, "DIF file", PositionKind::TwoTheta, 11,
     {32.10, kNone, 50.47, MillerIndex{1, 0, 0}}, {77.72, kNone, 3.00, MillerIndex{2, 0, 2}}, 1.541838,
     CellDimensions{3.22, 3.22, 5.20, 90, 90, 120}, 0, "P6_3mc"},
    {"zincite-layout.dif", dOptions(), "DIF file", PositionKind::DSpacing, 11,
     {2.7886, kNone, 50.47, MillerIndex{1, 0, 0}}, {1.2288, kNone, 3.00, MillerIndex{2, 0, 2}}, 1.541838,
     CellDimensions{3.22, 3.22, 5.20, 90, 90, 120}, 0, "P6_3mc"},
    {"silicon-fit.csv", {}, "CSV table", PositionKind::TwoTheta, 7,
     {28.441, 0.0011, 1523.2, std::nullopt}, {94.947, 0.0048, 90.1, std::nullopt}, kNone, std::nullopt, 0, ""},
    {"silicon-fit.csv", dOptions(), "CSV table", PositionKind::DSpacing, 7,
     {3.13569, kNone, 1523.2, std::nullopt}, {1.04523, kNone, 90.1, std::nullopt}, kNone, std::nullopt, 0, ""},
};

class RealFiles : public ::testing::TestWithParam<FileCase> {};

// Checks one shipped file from its format name to its space group. The EXPECTs let one run show
// several differences; the ASSERTs stand where a later line would otherwise read a missing element
// or an empty optional.
TEST_P(RealFiles, AreReadAsTheirProgramsWroteThem) {
    const FileCase& c = GetParam();
    const PeakList list = readPeakList(fixture(c.file), c.file, c.options);
    // Tells apart the rows that share a file: the d reading and the chosen phase are added to the
    // file name in failure messages.
    const std::string what = std::string(c.file) + (c.options.dSpacings ? " (d)" : "") + c.options.phase;
    EXPECT_EQ(c.format, list.format) << what;
    EXPECT_EQ(c.kind, list.kind) << what;
    // For these files the kind of position must be reported as known, not as a guess from the
    // numbers.
    EXPECT_FALSE(list.kindGuessed) << what;
    // Has to stop the test on a mismatch, since front() and back() on an empty list are undefined.
    ASSERT_EQ(c.peaks, list.peaks.size()) << what;
    expectLine(c.first, list.peaks.front(), what + ", first line");
    expectLine(c.last, list.peaks.back(), what + ", last line");
    if (std::isnan(c.wavelength)) EXPECT_TRUE(std::isnan(list.stated.wavelength)) << what;
    else EXPECT_DOUBLE_EQ(c.wavelength, list.stated.wavelength) << what;
    // Guards the dereference of the stated cell, and also fails when a cell is reported for a file
    // that states none.
    ASSERT_EQ(c.cell.has_value(), list.stated.cell.has_value()) << what;
    if (c.cell) {
        const CellDimensions& w = *c.cell;
        const CellDimensions& g = *list.stated.cell;
        EXPECT_NEAR(w.a, g.a, 1e-12) << what;
        EXPECT_NEAR(w.b, g.b, 1e-12) << what;
        EXPECT_NEAR(w.c, g.c, 1e-12) << what;
        EXPECT_NEAR(w.alpha, g.alpha, 1e-12) << what;
        EXPECT_NEAR(w.beta, g.beta, 1e-12) << what;
        EXPECT_NEAR(w.gamma, g.gamma, 1e-12) << what;
    }
    // A reader that states no system and a row with 0 meet here as equal, because codeOrZero turns
    // the empty optional into 0.
    EXPECT_EQ(c.system, codeOrZero(list.stated.crystalSystem)) << what;
    EXPECT_EQ(c.spaceGroup, list.stated.spaceGroup) << what;
}

// Cases are named by index because file names hold dots and hyphens, which test names may not, and
// because some files occur twice. Inserting a row renumbers the cases after it.
INSTANTIATE_TEST_SUITE_P(AsShipped, RealFiles, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FileCase>& test) { return "file" + std::to_string(test.index); });

// The parameterised cases run as AsShipped/RealFiles, so this plain test forms a suite of its own;
// the filter RealFiles.* selects it without them.
TEST(RealFiles, SayWhatTheyPassOver) {
    const PeakList nisi = readPeakList(fixture("NISI.cif"), "NISI.cif", PeakReadOptions{});
    // Exactly two, in this order: first the choice among phases within the block that was read,
    // then the block that was passed over.
    ASSERT_EQ(2u, nisi.warnings.size());
    EXPECT_EQ("the reflection list of data block NISI_p_01 holds the lines of 2 phases; those of phase 1 are read "
              "(--phase picks another)",
              nisi.warnings[0]);
    EXPECT_EQ("reflections of data block NISI_p_02 passed over (the first block with a reflection list is used)",
              nisi.warnings[1]);
    // The eighth peak kept comes from row 26, so sourceRow counts the rows of the loop, those of
    // the other phase included, and not the peaks returned.
    EXPECT_EQ(26, nisi.peaks[7].sourceRow);  // 3 3 3, the 26th row of the loop
    // A phase the file does not list must throw rather than give an empty list. Reaching
    // ADD_FAILURE means nothing was thrown; an exception of another type leaves the test and is
    // reported by the framework.
    try {
        readPeakList(fixture("NISI.cif"), "NISI.cif", phase("3"));
        ADD_FAILURE() << "phase 3 read";
    } catch (const PeakReadError& e) {
        // The whole message is compared, including the order 2, 1 of the phases, which is not
        // sorted by number.
        EXPECT_STREQ("NISI.cif: data block NISI_p_01 lists no line of phase 3 (its phases: 2, 1)", e.what());
    }
}

// A layout given as inline text. Unlike FileCase it lists every expected peak, since the texts are
// only a few lines long.
struct TextCase {
    const char* what;
    std::string text;
    bool dSpacings;
    const char* format;
    PositionKind kind;
    std::vector<Line> lines;
};

// Several rows settle conflicts between columns. In 28.4431(9) beside an esd column of 0.0012, the
// column wins over 0.0009. An esd column belongs to the position before it, so in d,esd,2theta the
// 2-theta gets none. The field "1,523" in a file with decimal points gives no intensity, neither
// 1.523 nor 1523. In 28.441 100 0.08 1 1 the third column is no integer, so the last three are not
// taken as h k l.
const TextCase kTexts[] = {
    // A quoted field is one field whatever it holds: a decimal comma in a
    // CSV file of quoted fields without decimal points.
    {"quoted CSV, decimal commas", "\"2theta\",\"Intensity\"\n\"28,4419\",\"100\"\n\"47,3025\",\"55\"\n", false,
     "CSV table", PositionKind::TwoTheta, {{28.4419, kNone, 100, {}}, {47.3025, kNone, 55, {}}}},
    {"quoted CSV, no header", "\"28,4419\",\"100\"\n\"47,3025\",\"55\"\n", false, "plain columns",
     PositionKind::TwoTheta, {{28.4419, kNone, 100, {}}, {47.3025, kNone, 55, {}}}},
    {"quoted CSV with points", "\"2theta\",\"I\"\n\"28.4419\",\"1,523\"\n", false, "CSV table",
     PositionKind::TwoTheta, {{28.4419, kNone, kNone, {}}}},
    // Esd columns, by every usual name, and esds in parentheses.
    {"esd", "2theta,esd,I\n28.4431,0.0012,100\n", false, "CSV table", PositionKind::TwoTheta, {{28.4431, 0.0012, 100, {}}}},
    {"su", "2theta,su,I\n28.4431,0.0012,100\n", false, "CSV table", PositionKind::TwoTheta, {{28.4431, 0.0012, 100, {}}}},
    {"s.u.", "2theta;s.u.;I\n28,4431;0,0012;100\n", false, "semicolon table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}}},
    {"sigma", "2theta\tsigma\tI\n28.4431\t0.0012\t100\n", false, "TSV table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}}},
    {"u(2theta)", "2theta,u(2theta),I\n28.4431,0.0012,100\n", false, "CSV table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}}},
    {"2theta_esd", "2theta_esd,2theta,I\n0.0012,28.4431,100\n", false, "CSV table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}}},
    {"d_esd", "2theta,d,d_esd\n28.4431,3.13549,0.00014\n", true, "CSV table", PositionKind::DSpacing,
     {{3.13549, 0.00014, kNone, {}}}},
    {"d_esd, 2-theta wanted", "2theta,d,d_esd\n28.4431,3.13549,0.00014\n", false, "CSV table",
     PositionKind::TwoTheta, {{28.4431, kNone, kNone, {}}}},
    {"esd of the position before it", "d,esd,2theta\n3.13549,0.00014,28.4431\n", false, "CSV table",
     PositionKind::TwoTheta, {{28.4431, kNone, kNone, {}}}},
    {"parentheses, plain", "28.4431(12) 100\n47.3(1) 55\n", false, "plain columns", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}, {47.3, 0.1, 55, {}}}},
    {"parentheses, decimal commas", "2Theta;I\n28,4431(12);100\n", false, "semicolon table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, 100, {}}}},
    {"esd column wins", "2theta,esd\n28.4431(9),0.0012\n", false, "CSV table", PositionKind::TwoTheta,
     {{28.4431, 0.0012, kNone, {}}}},
    // Peak numbers: named in a header, or counting 1, 2, 3 in the first column.
    {"peak numbers, no header", "1 28.441 100\n2 47.300 55\n3 56.120 30\n", false, "plain columns",
     PositionKind::TwoTheta, {{28.441, kNone, 100, {}}, {47.300, kNone, 55, {}}, {56.120, kNone, 30, {}}}},
    {"peak numbers from 7", "7\t28.441\n8\t47.300\n", false, "plain columns", PositionKind::TwoTheta,
     {{28.441, kNone, kNone, {}}, {47.300, kNone, kNone, {}}}},
    {"peak numbers, header lines", "Peak search\nsample 7, Cu\nNo.  2-Theta  d(A)  Height  FWHM\n 1  28.441  3.1357  1523  0.08\n"
                                   " 2  47.300  1.9202  820  0.09\n",
     false, "table with a header row", PositionKind::TwoTheta, {{28.441, kNone, 1523, {}}, {47.300, kNone, 820, {}}}},
    {"commented header", "# peaks of run 3\n#  No.  2-Theta  d(A)  Height\n 1  28.441  3.1357  100\n 2  47.300  1.9202  55\n",
     false, "plain columns", PositionKind::TwoTheta, {{28.441, kNone, 100, {}}, {47.300, kNone, 55, {}}}},
    {"commented header of d", "# d  I\n3.1357 100\n1.9202 55\n", false, "plain columns", PositionKind::DSpacing,
     {{3.1357, kNone, 100, {}}, {1.9202, kNone, 55, {}}}},
    // h k l columns.
    {"h k l columns", "2theta,I,h,k,l\n28.441,100,1,1,1\n47.300,55,2,2,0\n", false, "CSV table", PositionKind::TwoTheta,
     {{28.441, kNone, 100, MillerIndex{1, 1, 1}}, {47.300, kNone, 55, MillerIndex{2, 2, 0}}}},
    {"h k l in a commented header", "# 2theta h k l\n28.441 1 1 1\n47.300 2 2 0\n", false, "plain columns",
     PositionKind::TwoTheta, {{28.441, kNone, kNone, MillerIndex{1, 1, 1}}, {47.300, kNone, kNone, MillerIndex{2, 2, 0}}}},
    // A card's lines without the card: d I h k l.
    {"card lines alone", "2.355 100 1 1 1\n2.039 52 2 0 0\n1.442 32 2 2 0\n", false, "plain columns",
     PositionKind::DSpacing, {{2.355, kNone, 100, MillerIndex{1, 1, 1}}, {2.039, kNone, 52, MillerIndex{2, 0, 0}},
                              {1.442, kNone, 32, MillerIndex{2, 2, 0}}}},
    {"five columns, a width among them", "28.441 100 0.08 1 1\n47.300 55 0.09 2 2\n", false, "plain columns",
     PositionKind::TwoTheta, {{28.441, kNone, 100, std::nullopt}, {47.300, kNone, 55, std::nullopt}}},
    // Cards in the layouts the documentation gives.
    {"card, version 2", "2\nSilicon\n1 98.0 4.2\n5.4311\nd I h k l\n3.1356 100 1 1 1\n1.9201 55 2 2 0\n", false,
     "JCPDS card, version 2", PositionKind::DSpacing,
     {{3.1356, kNone, 100, MillerIndex{1, 1, 1}}, {1.9201, kNone, 55, MillerIndex{2, 2, 0}}}},
    {"card, d I only", "VERSION: 4\nSYMMETRY: CUBIC\nA: 5.4311\nDIHKL: 3.1356 100\n", false, "JCPDS card, version 4",
     PositionKind::DSpacing, {{3.1356, kNone, 100, std::nullopt}}},
};

class TextLayouts : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextLayouts, GiveTheirColumnsTheirRoles) {
    const TextCase& c = GetParam();
    // The name PEAKS has no extension to go by, so the expected format has to follow from the text
    // itself.
    const PeakList list = readPeakList(c.text, "PEAKS", c.dSpacings);
    EXPECT_EQ(c.format, list.format) << c.what;
    EXPECT_EQ(c.kind, list.kind) << c.what;
    // Keeps the loop below from indexing past the end of a shorter list.
    ASSERT_EQ(c.lines.size(), list.peaks.size()) << c.what;
    for (std::size_t i = 0; i < c.lines.size(); ++i) expectLine(c.lines[i], list.peaks[i], std::string(c.what) + ", peak " + std::to_string(i + 1));
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, TextLayouts, ::testing::ValuesIn(kTexts),
                         [](const ::testing::TestParamInfo<TextCase>& test) { return "layout" + std::to_string(test.index); });

// Passing over a column of numbers changes what is read as the position, so the reader must say
// so. It goes to notes, not warnings, and its column numbers count from 1.
TEST(TextLayouts, SayWhenAColumnOfNumbersIsPassedOver) {
    const PeakList list = readPeakList("1 28.441 100\n2 47.300 55\n3 56.120 30\n", "PEAKS", false);
    ASSERT_EQ(1u, list.notes.size());
    EXPECT_EQ("column 1 counts 1 to 3, peak numbers (consecutive integers are never positions); the positions are "
              "column 2",
              list.notes[0]);
    // Positions that happen to be integers but do not count up by one are positions.
    EXPECT_DOUBLE_EQ(20.0, readPeakList("20 100\n30 50\n", "PEAKS", false).peaks[0].position);
}

// An empty cell means that the card gives too little to build one; system is 0 where the card
// names no symmetry, and warnings is only a count, not the texts.
struct StatedCase { const char* what; std::string text; std::optional<CellDimensions> cell; int system; std::size_t warnings; };

// The symmetry digit of the numbered cards is not the system code and has to be translated: 6
// becomes 1 (triclinic), 5 becomes 2 (monoclinic), and 3 becomes 6 (tetragonal). The version 1
// card gives the ratio c/a last, so c is 3.2517 * 1.52101, about 4.946. A hexagonal card without C
// still states system 4, but no cell, and warns once; a card without a symmetry gives neither and
// does not warn.
TEST(Cards, StateTheirCellAndSystemByTheirSymmetry) {
    const StatedCase cases[] = {
        {"trigonal, hexagonal axes", "VERSION: 4\nSYMMETRY: TRIGONAL\nA: 4.9134\nC: 5.4052\nDIHKL: 3.3435 100 1 0 1\n",
         CellDimensions{4.9134, 4.9134, 5.4052, 90, 90, 120}, 4, 0},
        {"rhombohedral axes", "VERSION: 4\nSYMMETRY: RHOMBOHEDRAL\nA: 5.128\nALPHA: 55.28\nDIHKL: 3.4797 45 1 1 0\n",
         CellDimensions{5.128, 5.128, 5.128, 55.28, 55.28, 55.28}, 5, 0},
        {"orthorhombic", "VERSION: 4\nSYMMETRY: ORTHORHOMBIC\nA: 5.1637\nB: 6.2387\nC: 3.0810\nDIHKL: 4.515 13 2 0 0\n",
         CellDimensions{5.1637, 6.2387, 3.0810, 90, 90, 90}, 3, 0},
        {"hexagonal without C", "VERSION: 4\nSYMMETRY: HEXAGONAL\nA: 4.9134\nDIHKL: 3.3435 100 1 0 1\n", std::nullopt, 4, 1},
        {"no symmetry", "VERSION: 4\nA: 4.9134\nDIHKL: 3.3435 100 1 0 1\n", std::nullopt, 0, 0},
        {"version 3, triclinic", "3\nx\n6 1 1\n5.13 6.27 7.41 81.3 97.7 104.2\n(blank)\nd I h k l\n4.1 10 1 0 1\n",
         CellDimensions{5.13, 6.27, 7.41, 81.3, 97.7, 104.2}, 1, 0},
        {"version 3, monoclinic", "3\nx\n5 1 1\n9.8 9.1 5.2 101.9\n\nd I h k l\n4.1 10 1 0 1\n",
         CellDimensions{9.8, 9.1, 5.2, 90, 101.9, 90}, 2, 0},
        {"version 1, tetragonal", "Indium\n3 3.2517 41.1 4.5 1.52101\nd I h k l\n2.715 100 1 0 1\n",
         CellDimensions{3.2517, 3.2517, 3.2517 * 1.52101, 90, 90, 90}, 6, 0},
    };
    for (const StatedCase& c : cases) {
        const PeakList list = readPeakList(c.text, "CARD", false);
        // A failure here ends the whole test, so the cases after it do not run.
        ASSERT_EQ(c.cell.has_value(), list.stated.cell.has_value()) << c.what;
        if (c.cell) {
            EXPECT_DOUBLE_EQ(c.cell->a, list.stated.cell->a) << c.what;
            EXPECT_DOUBLE_EQ(c.cell->b, list.stated.cell->b) << c.what;
            EXPECT_DOUBLE_EQ(c.cell->c, list.stated.cell->c) << c.what;
            EXPECT_DOUBLE_EQ(c.cell->alpha, list.stated.cell->alpha) << c.what;
            EXPECT_DOUBLE_EQ(c.cell->beta, list.stated.cell->beta) << c.what;
            EXPECT_DOUBLE_EQ(c.cell->gamma, list.stated.cell->gamma) << c.what;
        }
        EXPECT_EQ(c.system, codeOrZero(list.stated.crystalSystem)) << c.what;
        EXPECT_EQ(c.warnings, list.warnings.size()) << c.what;
    }
}

// The expected text is the start of the message, which lets a case leave out the part that quotes
// the line found.
struct ErrorCase { const char* what; std::string text; const char* expected; };

TEST(NewFormats, UnreadableFilesSayWhereAndWhy) {
    const ErrorCase cases[] = {
        {"card index", "VERSION: 4\nSYMMETRY: CUBIC\nA: 5.43\nDIHKL: 3.1356 100 1 1.5 1\n",
         "PEAKS line 4: h k l must be three integers (found 'DIHKL: 3.1356 100 1 1.5 1')"},
        {"card row", "VERSION: 4\nSYMMETRY: CUBIC\nA: 5.43\nDIHKL: 3.1356 100 1 1\n",
         "PEAKS line 4: a card's line is d I h k l (5 numbers), found 4 (found 'DIHKL: 3.1356 100 1 1')"},
        {"card number", "VERSION: 4\nSYMMETRY: CUBIC\nA: 5.43x\nDIHKL: 3.1356 100 1 1 1\n",
         "PEAKS line 3: A: needs a number (found 'A: 5.43x')"},
        {"card without lines", "VERSION: 4\nSYMMETRY: CUBIC\nA: 5.43\n", "PEAKS: the card lists no DIHKL: line"},
        {"version 3 row", "3\nx\n1 1 1\n5.43\n\nd I h k l\n3.1356 100 1 1 1\n1.9201 55 2 2\n",
         "PEAKS line 8: a card's line is d I h k l (5 numbers), found 4 (found '1.9201 55 2 2')"},
        {"table h k l", "2theta,h,k,l\n28.44,1,1,x\n", "PEAKS line 2: h k l must be three integers (found '28.44,1,1,x')"},
        {"numbered position column", "Pos,I\n1,100\n2,50\n3,20\n",
         "PEAKS: the position column 1 holds the consecutive integers 1 to 3, peak numbers rather than positions"},
        {"Igor without peaks", "IGOR\nWAVES/O wave0, wave1\nBEGIN\n1 2\nEND\n",
         "PEAKS: an Igor text file whose waves (wave0, wave1) name no peak position"},
        {"Igor without END", "IGOR\nWAVES/O peak, peakpos\nBEGIN\n1 28.44\n", "PEAKS line 2: the waves peak, peakpos have no END"},
        {"DIF row", "  X\n  CELL PARAMETERS: 3.22 3.22 5.2 90 90 120\n  2-THETA  INTENSITY  D-SPACING  H  K  L\n   32.10  50  2.78  1 0 x\n",
         "PEAKS line 4: h k l must be three integers"},
        {"DIF cell", "  X\n  CELL PARAMETERS: 3.22 3.22\n  2-THETA  INTENSITY  D-SPACING  H  K  L\n   32.10  50  2.78  1 0 0\n",
         "PEAKS line 2: CELL PARAMETERS: needs a b c alpha beta gamma"},
        {"CIF reflections", "data_x\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n_refln_d_spacing\n1 1 x 3.13\n",
         "PEAKS: data block x, reflection 1: h k l must be three integers (found '1 1 x')"},
        {"CIF without lines", "data_x\n_cell_length_a 5.43\n", "PEAKS: a CIF without a _pd_peak loop or a reflection list"},
    };
    for (const ErrorCase& c : cases) {
        try {
            readPeakList(c.text, "PEAKS", false);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PeakReadError& e) {
            // find must return 0, so the message has to begin with the expected text; finding it
            // further on, or not at all (npos), fails. The loop then goes on to the next case.
            EXPECT_EQ(0u, std::string(e.what()).find(c.expected)) << c.what << ": " << e.what();
        }
    }
    // The text that lists the known formats is kept apart from the readers, so this checks that it
    // still mentions each of these words.
    const std::string known = kKnownPeakFormats;
    for (const char* name : {"JCPDS", "DIF", "Igor", "calibrant", "reflection list", "h k l", "esd", "peak numbers"})
        EXPECT_NE(std::string::npos, known.find(name)) << name;
}

// The same kind of list under dotted names. The third reflection has ? for its d-spacing and must
// be dropped with a warning instead of failing the file, which leaves two peaks out of three rows.
TEST(NewFormats, DdlmReflectionListsWithTheirWavelengthAndCell) {
    const std::string text =
        "#\\#CIF_2.0\ndata_si\n_diffrn_radiation_wavelength.value 1.5405929\n_cell.length_a 5.431179(8)\n"
        "_cell.length_b 5.431179\n_cell.length_c 5.431179\n_cell.angle_alpha 90\n_cell.angle_beta 90\n"
        "_cell.angle_gamma 90\n_space_group.IT_number 227\nloop_\n_refln.index_h\n_refln.index_k\n_refln.index_l\n"
        "_refln.d_spacing\n1 1 1 3.13569(2)\n2 2 0 1.92022\n3 1 1 ?\n";
    const PeakList list = readPeakList(text, "PEAKS", false);
    EXPECT_EQ("pdCIF reflection list (DDLm names)", list.format);
    ASSERT_EQ(2u, list.peaks.size());
    EXPECT_DOUBLE_EQ(3.13569, list.peaks[0].position);
    // The (2) after 3.13569 counts units of the fifth decimal, hence 2 * 0.00001.
    EXPECT_NEAR(0.00002, list.peaks[0].positionEsd, 1e-15);
    // The extra parentheses keep the commas inside the braces from being split into separate macro
    // arguments.
    EXPECT_EQ((MillerIndex{2, 2, 0}), *list.peaks[1].hkl);
    EXPECT_DOUBLE_EQ(1.5405929, list.stated.wavelength);
    ASSERT_TRUE(list.stated.cell);
    EXPECT_DOUBLE_EQ(5.431179, list.stated.cell->a);
    // The file gives the group by number alone, so it is checked in spaceGroupNumber and not in
    // the symbol.
    EXPECT_EQ(227, list.stated.spaceGroupNumber);
    ASSERT_EQ(1u, list.warnings.size());
    EXPECT_EQ("data block si, reflection 3 has no d-spacing; passed over", list.warnings[0]);
}

struct EsdCase { const char* text; bool decimalComma; double value, esd; };  // esd NaN: none

// The digits in parentheses are multiplied by the place value of the last written digit, and an
// exponent scales that too. In 1.5e-3(2) the last digit is worth 0.1 * 1e-3, so the esd is 2e-4;
// in 3.1E2(5) it is worth 10, giving 50. In -0.5(10) ten units of 0.1 make 1.0, with no sign taken
// from the value.
TEST(PeakValues, CarryTheirEsdInUnitsOfTheLastDigit) {
    const EsdCase cases[] = {
        {"28.4431(12)", false, 28.4431, 0.0012}, {"28,4431(12)", true, 28.4431, 0.0012},
        {"47.3(1)", false, 47.3, 0.1},           {"7(2)", false, 7.0, 2.0},
        {"-0.5(10)", false, -0.5, 1.0},          {"1.5e-3(2)", false, 1.5e-3, 2e-4},
        {"3.1E2(5)", false, 310.0, 50.0},        {"28.4431", false, 28.4431, kNone},
    };
    for (const EsdCase& c : cases) {
        const ValueWithEsd v = parsePeakValue(c.text, c.decimalComma);
        EXPECT_DOUBLE_EQ(c.value, v.value) << c.text;
        // The tolerance is relative to the esd because the cases run from 0.0002 to 50; one
        // absolute limit would not suit both ends.
        if (std::isnan(c.esd)) EXPECT_TRUE(std::isnan(v.esd)) << c.text;
        else EXPECT_NEAR(c.esd, v.esd, 1e-12 * c.esd) << c.text;
    }
}

// metric is the code expected from the cell alone, fromWord the code expected from the word
// together with the same cell; 0 means that the word names no system.
struct SystemCase { CellDimensions cell; int metric; const char* word; int fromWord; };

// The word is matched whatever its case, and the cell decides where a word is ambiguous:
// rhombohedral gives 5 for a cell with three angles of 55.28, but 4 for one with gamma 120. The
// word manual gives 0 although its cell is cubic by its metric, so an unknown word does not fall
// back on the cell.
TEST(CrystalSystems, FromTheMetricAndFromTheirNames) {
    const SystemCase cases[] = {
        {{5.43, 5.43, 5.43, 90, 90, 90}, 7, "cubic", 7},
        {{4.91, 4.91, 5.40, 90, 90, 120}, 4, "trigonal", 4},
        {{5.128, 5.128, 5.128, 55.28, 55.28, 55.28}, 5, "Rhombohedral", 5},
        {{4.76, 4.76, 12.99, 90, 90, 120}, 4, "RHOMBOHEDRAL", 4},
        {{3.25, 3.25, 4.95, 90, 90, 90}, 6, "tetragonal", 6},
        {{4.91, 5.87, 7.23, 90, 90, 90}, 3, "orthorhombic", 3},
        {{9.80, 9.15, 5.20, 90, 101.89, 90}, 2, "monoclinic", 2},
        {{5.13, 6.27, 7.41, 81.3, 97.7, 104.2}, 1, "triclinic", 1},
        {{5.43, 5.43, 5.43, 90, 90, 90}, 7, "manual", 0},
    };
    for (const SystemCase& c : cases) {
        EXPECT_EQ(c.metric, cohencell::codeOf(crystalSystemOfMetric(c.cell))) << c.word;
        EXPECT_EQ(c.fromWord, codeOrZero(crystalSystemOfWord(c.word, c.cell))) << c.word;
    }
}

// number is 0 where the file gives only a symbol, and symbol is empty where it gives only a
// number.
struct GroupCase { const char* symbol; int number; int system; const char* name; };  // name "": none

// Older cubic symbols leave out the minus sign, so F m 3 m must find F m -3 m. The system picks
// the setting where a symbol has two: R-3c is R -3 c:H with system 4 and R -3 c:R with 5. Fd3m and
// Pn3, which name no origin, give the :1 setting.
TEST(SpaceGroups, AsFilesWriteThem) {
    const GroupCase cases[] = {
        {"P6_3mc", 0, 4, "P 63 m c"}, {"F m 3 m", 0, 7, "F m -3 m"}, {"Fd3m", 0, 7, "F d -3 m:1"},
        {"Pn3", 0, 7, "P n -3:1"},    {"Ia3", 0, 7, "I a -3"},       {"R-3c", 0, 4, "R -3 c:H"},
        {"R-3c", 0, 5, "R -3 c:R"},   {"", 225, 7, "F m -3 m"},      {"nonsense", 0, 7, ""},
    };
    for (const GroupCase& c : cases) {
        const auto g = findSpaceGroupAsWritten(c.symbol, c.number, cohencell::CrystalSystem{c.system});
        // An unknown symbol must give an empty result rather than some similar group.
        if (*c.name == '\0') EXPECT_FALSE(g.has_value()) << c.symbol;
        else {
            ASSERT_TRUE(g.has_value()) << c.symbol;
            EXPECT_EQ(c.name, g->name) << c.symbol;
        }
    }
}

}  // namespace
