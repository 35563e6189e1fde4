// Report lines written by the section writers with values given directly:
// exact text where the layout is subtle, and fixed lengths whatever the values.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "files/report_file.hpp"
#include "report/sections.hpp"

namespace cohencell {
namespace {

// Fixture for the section writers: a test writes through report_ into T.OUT under its own
// temporary directory, then calls lines() to read the text back. The order of the members matters,
// since they are destroyed in reverse: report_ goes before the directory holding its file.
class Sections : public testing::Test {
protected:
    // Closes the report before reading it, so call this only after the last write. The lines come
    // back without their CR LF.
    std::vector<std::string> lines() {
        report_.close();
        const std::string bytes = testing_support::readFile(path_);
        std::vector<std::string> out;
        std::size_t start = 0;
        // Splitting resumes just past each terminator, so a blank line yields an empty string:
        // "\r\na\r\n" gives "" and "a", with start ending at 5, the file size.
        for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", start)) {
            out.push_back(bytes.substr(start, at - start));
            start = at + 2;
        }
        // An unterminated tail would not reach the returned list; this comparison is what exposes
        // it.
        EXPECT_EQ(bytes.size(), start) << "every line ends with CR LF";
        return out;
    }
    void SetUp() override {
        path_ = dir_.path() / "T.OUT";
        report_.open(path_.string());
    }
    testing_support::TempDir dir_;
    std::filesystem::path path_;
    ReportFile report_;
};

TEST_F(Sections, FirstBurstForTheReferenceCell) {
    writeTitleBlock(report_, std::string(80, 'T'));
    writeHeadingBlock(report_);
    writeRefinementCodeBlock(report_, CorrectionCode::KnownConstants);
    writeCrystalSystemBlock(report_, CrystalSystem::Reference);
    writeWavelengthBlock(report_, 1.5405929);
    writeTrialCellBlock(report_, CrystalSystem::Reference, CellDimensions{5.43, 12.5, 123.0, 90.0, 100.5, 120.0});
    // The reference system adds no line between the refinement code and the wavelength. For c,
    // 123.00000 needs nine characters and its field has eight, hence the asterisks.
    const std::vector<std::string> expected = {
        "",
        "",
        std::string(80, 'T'),
        std::string(33, ' ') + ",",
        " Refined Cell Dimensions by Cohen s Method of Least Squares",
        " " + std::string(58, '-'),
        "",
        " Refinement Code:",
        "   1: 2Theta corrected for pre-determined zero error, etc",
        " Wavelength = 1.540593 A",
        "",
        " Cell Dimensions",
        " ---------------",
        " a     =  5.43000 A,    b    = 12.50000 A,    c     =    ******** A,",
        " Alpha =  90.000 Deg.,  Beta = 100.500 Deg.,  Gamma = 120.000 Deg.",
    };
    EXPECT_EQ(expected, lines());
}

TEST_F(Sections, SecondBurstKeepsEveryLineLengthWithExtremeValues) {
    // Besides zero, these overflow a field, round to zero from below, or gain a digit by rounding:
    // -99999.9999 to three decimals is -100000.000.
    const double huge = 1e12, tiny = -1e-12, nasty = -99999.9999;
    for (double v : {0.0, huge, tiny, nasty}) {
        writeRefinedCellHeading(report_, v, v, v);
        writeCellLengthErrors(report_, v, v, v);
        const ValueWithError e{v, v};
        writeAnglesVolumeBlock(report_, RefinedCellResult{e, e, e, e, e, e, e});
        writeAxialRatioBlock(report_, AxialRatioResult{RatioKind::ABAndCB, e, e, e});
        writeAxialRatioBlock(report_, AxialRatioResult{RatioKind::CA, e, e, e});
        const CorrectionResult c{e, e, e, e, e, e};
        writeCorrectionCoefficients(report_, c);
        writeInstrumentConstants(report_, c);
        writeDSpacingHeading(report_, 100);
        LineResult row;
        row.h = -1000;
        row.k = 999;
        row.l = -99;
        row.twoThetaObs = row.twoThetaCor = row.twoThetaCalc = row.deltaTwoTheta = v;
        // The longest 32-bit value in decimal, eleven characters with its sign.
        row.vcTimes1e5 = std::numeric_limits<int>::min();
        row.dObs = row.dCalc = row.dDiff = v;
        writeDSpacingRow(report_, row);
        writeResidualSums(report_, ResidualSums{v, v, true, v});
    }
    // Line lengths without CR LF for one pass of the loop, in the order of the calls above: 36
    // entries, so four passes give 144 lines.
    const std::vector<std::size_t> lengths = {0,  24, 24, 68, 61, 66, 69, 0,  50, 31, 39, 15, 19, 0,  68, 51,
                                              51, 0,  50, 45, 47, 0,  0,  17, 17, 8,  51, 77, 0,  78, 0,  0,
                                              27, 27, 26, 0};
    const std::vector<std::string> all = lines();
    // Must stop the test on a mismatch, because the modulo below would pair lines with the wrong
    // lengths.
    ASSERT_EQ(4 * lengths.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(lengths[i % lengths.size()], all[i].size()) << "line " << i + 1 << ": '" << all[i] << "'";
    }
    // Index 29 is the d-spacing row of the first pass. The indices have no separator, so 999 and
    // -99 fill their fields and touch.
    EXPECT_EQ(" ***999-99", all[29].substr(0, 10)) << "indices of -1000 and 999 in int(3)";
}

TEST_F(Sections, SingleLineHasNoDeviation) {
    // The false flag, not the 0.0 before it, turns the deviation into asterisks.
    writeResidualSums(report_, ResidualSums{0.01, 0.0, false, 1.2});
    const std::vector<std::string> expected = {"",
                                               "",
                                               " Sum Delta 2Theta  =   .010",
                                               " S.D. Delta 2Theta = ******",
                                               " Sum Vc X 100,000  =   1.2",
                                               ""};
    EXPECT_EQ(expected, lines());
}

TEST_F(Sections, AnExistingLongerReportKeepsNothingOfItsOldContent) {
    // SetUp has already opened the file, so it is released before being filled directly and
    // reopened.
    report_.close();
    testing_support::writeFile(path_, std::string(5000, 'x'));
    report_.open(path_.string());
    EXPECT_EQ(std::string(5000, 'x'), testing_support::readFile(path_)) << "opening must not truncate";
    writeTitleBlock(report_, std::string(80, ' '));
    EXPECT_EQ(4u, lines().size());
    // Two empty lines, the title's 80 blanks kept in full, and the 34-character comma line, each
    // with CR LF: 122 bytes. The size is read after lines() has closed the report.
    EXPECT_EQ(2 + 2 + 82 + 36, testing_support::readFile(path_).size());
}

}  // namespace
}  // namespace cohencell
