// Peak lists in every format the reader knows, written as their programs
// write them, and the errors a user meets with a file it does not know.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "peaks.hpp"

namespace {

using cohencell::assign::PeakList;
using cohencell::assign::PeakReadError;
using cohencell::assign::PositionKind;
using cohencell::assign::parsePeakNumber;
using cohencell::assign::readPeakList;

// The flag says which character is the decimal mark, so the same text can pass or fail: "28,443"
// reads as 28.443 when it is true and is refused when it is false.
struct NumberCase { const char* text; bool decimalComma; double expected; };  // NaN: refused

TEST(PeakNumbers, ReadAsPeakFilesWriteThem) {
    const double no = std::nan("");
    // An esd in brackets is dropped from the value, so "28.443(2)" gives 28.443, but the bracket
    // must be closed and hold digits: "28.4(2" and "28.4(x)" are refused. The last rows guard
    // against leaning on strtod alone, which accepts "0x1p3" and "inf" and would take 1 from "1e"
    // and leave the rest unread.
    const NumberCase cases[] = {
        {"28.443", false, 28.443}, {" 28.443 ", false, 28.443}, {"28.443(2)", false, 28.443},
        {"-1.5e2", false, -150.0}, {"1.5E-1", false, 0.15},     {".5", false, 0.5},
        {"5.", false, 5.0},        {"28,443", true, 28.443},    {"28,443(12)", true, 28.443},
        {"28,443", false, no},     {"1.2.3", false, no},        {"abc", false, no},
        {"", false, no},           {"28.4(x)", false, no},      {"28.4(2", false, no},
        {"0x1p3", false, no},      {"1e", false, no},           {"inf", false, no},
    };
    for (const NumberCase& c : cases) {
        const double got = parsePeakNumber(c.text, c.decimalComma);
        // NaN never compares equal, not even to itself, so a refusal has to be tested with isnan
        // before the numeric comparison.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << "'" << c.text << "' read as " << got;
        else EXPECT_DOUBLE_EQ(c.expected, got) << "'" << c.text << "'";
    }
}

struct FormatCase {
    const char* what;
    std::string text;
    // Passed to the reader as the wish for d. It picks the d column where a file has both, so the
    // HighScore row with 28.4430 and 3.13548 gives 3.13548, and it makes a plain column d even
    // when the values rise.
    bool dSpacings;
    const char* format;
    PositionKind kind;
    std::vector<double> positions;
    // When filled, it must be as long as positions, because the test reads both with the same
    // index.
    std::vector<double> intensities;  // empty: not checked; NaN entries: none given
};

// Must stay above kFormats: objects in one source file are initialised in order of definition, and
// the table copies this value.
const double kNone = std::nan("");

// Rows without a usable position are expected to vanish without an error: the Fityk "nan" peak and
// the pdCIF "?" peak each turn three rows into two positions. Untold, a plain list counts as d
// when it falls (3.1357, 1.9202, 1.6375) and as 2-theta in the rising examples. Some literals are
// split after a \x escape because the escape would otherwise take in the digit that follows.
const FormatCase kFormats[] = {
    {"plain 2-theta with comments", "# Si\n28.441 100 0.08\n\n47.300 55 # strong\n56.12\n", false, "plain columns",
     PositionKind::TwoTheta, {28.441, 47.300, 56.12}, {100, 55, kNone}},
    {"plain, semicolons and decimal commas", "28,443;100\n47,3;55\n", false, "plain columns", PositionKind::TwoTheta,
     {28.443, 47.3}, {100, 55}},
    {"plain, tabs and decimal commas", "28,443\t100\n47,3\t55\n", false, "plain columns", PositionKind::TwoTheta,
     {28.443, 47.3}, {100, 55}},
    {"plain, commas between values", "28.443,100\n47.3, 55\n", false, "plain columns", PositionKind::TwoTheta,
     {28.443, 47.3}, {100, 55}},
    {"plain, after a UTF-8 byte order mark", "\xEF\xBB\xBF" "28.441 100\n47.300 55\n", false, "plain columns",
     PositionKind::TwoTheta, {28.441, 47.300}, {100, 55}},
    {"plain d, falling", "3.1357 100\n1.9202 55\n1.6375 30\n", false, "plain columns", PositionKind::DSpacing,
     {3.1357, 1.9202, 1.6375}, {}},
    {"plain d, as told", "1.6375\n3.1357\n", true, "plain columns", PositionKind::DSpacing, {1.6375, 3.1357}, {}},
    {"HighScore CSV", "Pos. [\xC2\xB0" "2Th.],Height [cts],FWHM Left [\xC2\xB0" "2Th.],d-spacing [\xC3\x85],Rel. Int. [%]\r\n"
                      "28.4430,1523.20,0.0800,3.13548,100.00\r\n47.3012,820.10,0.0900,1.92018,53.84\r\n",
     false, "CSV table", PositionKind::TwoTheta, {28.443, 47.3012}, {1523.2, 820.1}},
    {"HighScore CSV, d wanted", "Pos. [\xC2\xB0" "2Th.],Height [cts],d-spacing [\xC3\x85]\n28.4430,1523.20,3.13548\n",
     true, "CSV table", PositionKind::DSpacing, {3.13548}, {1523.2}},
    {"semicolon, decimal commas", "2Theta;Intensity;FWHM\n28,443;100;0,08\n47,300(3);55;0,09\n", false,
     "semicolon table", PositionKind::TwoTheta, {28.443, 47.3}, {100, 55}},
    {"TSV with esds", "# exported\n2theta\tI\n28.443(2)\t100\n47.300(4)\t55\n", false, "TSV table",
     PositionKind::TwoTheta, {28.443, 47.3}, {100, 55}},
    {"TSV with decimal commas", "2theta\tI\tFWHM\n28,443\t100\t0,08\n47,3\t55\t0,09\n", false, "TSV table",
     PositionKind::TwoTheta, {28.443, 47.3}, {100, 55}},
    {"CSV of d and relative intensity", "\"d\",\"Rel. Int. [%]\"\n\"3.1357\",\"100\"\n\"1.9202\",\"55\"\n", false,
     "CSV table", PositionKind::DSpacing, {3.1357, 1.9202}, {100, 55}},
    {"CSV with a title line", "Peak list of sample 7\n2-theta,Height\n28.44,100\n", false, "CSV table",
     PositionKind::TwoTheta, {28.44}, {100}},
    {"Fityk info peaks",
     "# PeakType\tCenter\tHeight\tArea\tFWHM\tparameters...\n"
     "%_1  Gaussian\t28.4418 \t1523.2 \t130.1 \t0.0802 \t1523.2 28.4418 0.0401\n"
     "%_2  PseudoVoigt\t47.3021 \t820.4 \t77.7 \t0.0891 \t820.4 47.3021 0.0445 0.5\n"
     "%_3  Linear\tnan \tnan \tnan \tnan \t12.5 0.01\n",
     false, "Fityk info peaks", PositionKind::TwoTheta, {28.4418, 47.3021}, {1523.2, 820.4}},
    {"pdCIF, DDL1 names",
     "data_si\n_pd_block_id x\nloop_\n_pd_peak_id\n_pd_peak_2theta_centroid\n_pd_peak_intensity\n"
     "1 28.443(2) 100\n2 47.300(3) 55\n3 ? 10\n",
     false, "pdCIF (DDL1 names)", PositionKind::TwoTheta, {28.443, 47.3}, {100, 55}},
    {"pdCIF, DDLm names",
     "#\\#CIF_2.0\ndata_si\nloop_\n_pd_peak.id\n_pd_peak.2theta_maximum\n_pd_peak.pk_height\n_pd_peak.d_spacing\n"
     "1 28.443 1523 3.1355\n2 47.301 820 1.9202\n",
     false, "pdCIF (DDLm names)", PositionKind::TwoTheta, {28.443, 47.301}, {1523, 820}},
    {"pdCIF, d wanted", "data_q\nloop_\n_pd_peak.2theta_centroid\n_pd_peak.d_spacing\n28.443 3.1355\n", true,
     "pdCIF (DDLm names)", PositionKind::DSpacing, {3.1355}, {}},
};

class PeakFormats : public ::testing::TestWithParam<FormatCase> {};

// Each case is read under the same name, PEAKS, which has no extension, so the format has to be
// recognised from the text itself.
TEST_P(PeakFormats, AreRecognisedAndRead) {
    const FormatCase& c = GetParam();
    const PeakList list = readPeakList(c.text, "PEAKS", c.dSpacings);
    EXPECT_EQ(c.format, list.format) << c.what;
    EXPECT_EQ(c.kind, list.kind) << c.what;
    // Stops the test here on a mismatch, since the loop below indexes list.peaks up to the
    // expected count and would run past the end of a shorter list.
    ASSERT_EQ(c.positions.size(), list.peaks.size()) << c.what;
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
        EXPECT_DOUBLE_EQ(c.positions[i], list.peaks[i].position) << c.what << ", peak " << i + 1;
        if (c.intensities.empty()) continue;
        // A peak with no intensity column, such as the bare 56.12, must carry NaN and not 0, which
        // could pass for a measured value.
        if (std::isnan(c.intensities[i])) EXPECT_TRUE(std::isnan(list.peaks[i].intensity)) << c.what;
        else EXPECT_DOUBLE_EQ(c.intensities[i], list.peaks[i].intensity) << c.what << ", peak " << i + 1;
    }
}

// Test names may hold only letters, digits and underscores, so the index is used (case0, case1 and
// so on); the readable description appears in the failure messages instead.
INSTANTIATE_TEST_SUITE_P(EveryFormat, PeakFormats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& test) { return "case" + std::to_string(test.index); });

struct ErrorCase { const char* what; std::string text; const char* expected; };

TEST(PeakFormats, UnreadableFilesSayWhy) {
    const ErrorCase cases[] = {
        {"unknown", "Sample: quartz\nmeasured yesterday\n", "PEAKS: not a peak list in a known format; known: plain columns"},
        {"CIF without peaks", "data_x\n_cell_length_a 5.43\n", "PEAKS: a CIF without a _pd_peak loop"},
        {"broken CIF", "data_x\nloop_\n_pd_peak_2theta_centroid\n'unterminated\n", "PEAKS: not readable as CIF"},
        {"CIF non-number", "data_x\nloop_\n_pd_peak_2theta_centroid\nabc\n", "PEAKS: data block x, peak 1: the position is not a number (found 'abc')"},
        {"bad table row", "2theta,I\n28.44,100\n47.3x,55\n", "PEAKS line 3: the position is not a number (found '47.3x,55')"},
        {"empty table", "2theta;I\n", "PEAKS: the table has a header but no peak rows"},
        {"empty file", "", "PEAKS: not a peak list in a known format"},
        {"stray line in a plain list", "28.441 100\n47.300 55\nsee notes\n56.120 30\n",
         "PEAKS line 3: the lines before are a plain peak list (position [intensity [width]]) and this one holds "
         "something else than numbers; make it a comment with # (found 'see notes')"},
    };
    for (const ErrorCase& c : cases) {
        // Only PeakReadError counts as the right failure. Any other exception leaves the loop and
        // fails the test, so the cases after it do not run.
        try {
            readPeakList(c.text, "PEAKS", false);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PeakReadError& e) {
            // Position 0 means the message must begin with the expected text; what follows it is
            // left free, so the tail can change without touching this table.
            EXPECT_EQ(0u, std::string(e.what()).find(c.expected)) << c.what << ": " << e.what();
        }
    }
    // The list of known formats names every one of them.
    const std::string known = cohencell::assign::kKnownPeakFormats;
    // These names are matched as substrings and kept by hand: a format added to the reader is
    // checked here only once its name is added too.
    for (const char* name : {"plain columns", "CSV", "semicolon", "Fityk", "pdCIF"})
        EXPECT_NE(std::string::npos, known.find(name)) << name;
}

}  // namespace
