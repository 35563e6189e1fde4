// The shipped examples refined by the real binary: each must give back the
// cell its source publishes, within a few of the standard errors the fit
// itself reports, with standard errors of the size that the line list can
// support, and must still write the report shipped beside it.
//
// Tolerances. A report prints a, c and their errors to 5 decimals, so each
// printed number carries up to 0.000005 of rounding, and a published value
// given to 4 decimals carries 0.00005. A refined length passes when
//   |refined - published| <= 3 * (esd + 0.000005) + 0.000005 + published rounding,
// three standard errors being the usual bound for an unbiased fit. The
// expected esd is that of an independent unweighted least-squares fit of
// 1/d^2 to the same lines (the notes kept with the line lists); the reported
// one must lie within a factor of two of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runBinary;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

struct Length {
    double published;
    double publishedRounding;  // half a unit of the published value's last digit
    double expectedEsd;        // from an independent unweighted fit of the same lines
};

struct Example {
    const char* name;  // NAME.TRV and NAME.OUT in examples/
    int correctionCode;
    Length a;
    bool hasC;  // c differs from a (hexagonal and tetragonal)
    Length c;
};

// Published cells: silicon from the NIST SRM 640e certificate; quartz, corundum
// and indium from their powder-diffraction cards (PDF 46-1045, 46-1212, 5-0642).
const Example kExamples[] = {
    {"TORVA", 2, {5.431179, 0.0000005, 0.000003}, false, {}},
    {"QUARTZ", 2, {4.91344, 0.000005, 0.00015}, true, {5.40524, 0.000005, 0.00029}},
    {"CORUNDUM", 2, {4.7587, 0.00005, 0.00013}, true, {12.9929, 0.00005, 0.00027}},
    // The card's a is 0.0013 A (about two esd) above what its own 8 lines give.
    {"INDIUM", 2, {3.2517, 0.00005, 0.00060}, true, {4.9459, 0.00005, 0.00079}},
    // The certificate's angles read 0.050 degrees high, refined with a zero
    // error and a displacement: an independent fit gives a = 5.431152(44).
    {"SIZERO", 5, {5.431179, 0.0000005, 0.000044}, false, {}},
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name << ".TRV, code " << e.correctionCode; }

constexpr double kPrintRounding = 0.000005;

struct RefinedCell {
    double a = NAN, c = NAN, esdA = NAN, esdC = NAN;
    double zero = NAN, sdZero = NAN, ssd = NAN, sdSsd = NAN;
};

using testing_support::splitLines;

// Reads the refined lengths, their errors and the instrumental constants
// from the report's fixed lines.
RefinedCell parseReport(const std::string& bytes) {
    RefinedCell cell;
    const auto lines = splitLines(bytes);
    bool refinedSection = false;
    for (const std::string& line : lines) {
        if (line == " Refined Cell Dimensions") refinedSection = true;
        double b = 0.0, esdB = 0.0;
        if (refinedSection && std::isnan(cell.a)) {
            std::sscanf(line.c_str(), " a     = %lf A,    b    = %lf A,    c     = %lf A,", &cell.a, &b, &cell.c);
        }
        std::sscanf(line.c_str(), " Std. Errors in a, b and c are %lf, %lf and %lf A", &cell.esdA, &esdB, &cell.esdC);
        std::sscanf(line.c_str(), " Zero = %lf Deg 2Th, S.D. Zero = %lf Deg 2Th", &cell.zero, &cell.sdZero);
        std::sscanf(line.c_str(), " SSD  = %lf mm,      S.D. SSD  = %lf mm", &cell.ssd, &cell.sdSsd);
    }
    return cell;
}

struct Refinement {
    testing_support::RunResult run;
    std::string report;
};

Refinement refine(const std::string& name, const std::string& input, int code) {
    TempDir dir;
    writeFile(dir.path() / (name + ".TRV"), input);
    Refinement r;
    r.run = runBinary(COHENCELL_BINARY, dir.path(), name + "\n" + name + "\n" + std::to_string(code) + "\n");
    r.report = readFile(dir.path() / (name + ".OUT"));
    return r;
}

void expectNearPublished(const char* what, double refined, double esd, const Length& expected) {
    ASSERT_FALSE(std::isnan(refined) || std::isnan(esd)) << what << " not found in the report";
    const double tolerance = 3.0 * (esd + kPrintRounding) + kPrintRounding + expected.publishedRounding;
    EXPECT_LE(std::fabs(refined - expected.published), tolerance)
        << what << " = " << refined << " (esd " << esd << "), published " << expected.published;
    // The printed esd stands for any value within its rounding.
    EXPECT_GE(esd + kPrintRounding, expected.expectedEsd / 2.0) << what << ": esd " << esd << " too small";
    EXPECT_LE(esd - kPrintRounding, expected.expectedEsd * 2.0) << what << ": esd " << esd << " too large";
}

class ShippedExample : public testing::TestWithParam<Example> {};

TEST_P(ShippedExample, RefinesToThePublishedCell) {
    const Example& e = GetParam();
    const std::string input = readFile(fs::path(EXAMPLES_DIR) / (std::string(e.name) + ".TRV"));
    ASSERT_FALSE(input.empty()) << e.name << ".TRV is missing";

    const Refinement r = refine(e.name, input, e.correctionCode);
    ASSERT_EQ(0, r.run.status) << r.run.err;
    EXPECT_NE(r.run.out.find("Stop - Program terminated."), std::string::npos);
    // Nothing to warn about in a well-made file: standard error stays empty.
    EXPECT_EQ("", r.run.err);

    const RefinedCell cell = parseReport(r.report);
    expectNearPublished("a", cell.a, cell.esdA, e.a);
    if (e.hasC) expectNearPublished("c", cell.c, cell.esdC, e.c);

    // The report shipped beside the input is the one the program writes now.
    EXPECT_EQ(readFile(fs::path(EXAMPLES_DIR) / (std::string(e.name) + ".OUT")), r.report)
        << e.name << ".OUT is out of date: rerun the example";
}

INSTANTIATE_TEST_SUITE_P(Examples, ShippedExample, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example>& test) { return std::string(test.param.name); });

// The quartz lines with an instrumental error added to every 2-theta, each
// value rounded again to 0.001 deg as a diffractometer would list it.
std::string quartzWithShift(double (*shiftDeg)(double twoTheta)) {
    const auto lines = splitLines(readFile(fs::path(EXAMPLES_DIR) / "QUARTZ.TRV"));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int h = 0, k = 0, l = 0;
        double twoTheta = 0.0, weight = 0.0;
        if (i >= 4 && std::sscanf(lines[i].c_str(), "%d %d %d %lf %lf", &h, &k, &l, &twoTheta, &weight) == 5) {
            char row[64];
            std::snprintf(row, sizeof row, "%2d %2d %2d  %7.3f %.1f", h, k, l, twoTheta + shiftDeg(twoTheta), weight);
            out += row;
        } else {
            out += lines[i];
        }
        out += '\n';
    }
    return out;
}

const Length kQuartzA{4.91344, 0.000005, 0.00015};
const Length kQuartzC{5.40524, 0.000005, 0.00029};
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 173.0;  // mm, as in QUARTZ.TRV

// A counter reading 0.050 deg too high: the zero error refined with the cell
// (code 3) is the correction to add, -0.050, and the cell is the card's again.
TEST(InstrumentalTerms, ZeroOffsetIsRecoveredByCode3) {
    const Refinement r = refine("QZERO", quartzWithShift([](double) { return 0.050; }), 3);
    ASSERT_EQ(0, r.run.status) << r.run.err;
    const RefinedCell cell = parseReport(r.report);
    ASSERT_FALSE(std::isnan(cell.zero));
    EXPECT_NEAR(-0.050, cell.zero, 3.0 * (cell.sdZero + 0.0005));
    EXPECT_GT(cell.sdZero, 0.0);
    expectNearPublished("a", cell.a, cell.esdA, {kQuartzA.published, kQuartzA.publishedRounding, cell.esdA});
    expectNearPublished("c", cell.c, cell.esdC, {kQuartzC.published, kQuartzC.publishedRounding, cell.esdC});
}

// A specimen surface 0.20 mm off the focusing circle moves each line by
// (360/pi)(s/R) cos(theta) deg of 2-theta; code 4 gives back s = 0.20 mm.
TEST(InstrumentalTerms, SpecimenDisplacementIsRecoveredByCode4) {
    const Refinement r = refine("QSSD", quartzWithShift([](double twoTheta) {
                                    return (360.0 / kPi) * (0.20 / kRadius) * std::cos(twoTheta / 2.0 * kPi / 180.0);
                                }),
                                4);
    ASSERT_EQ(0, r.run.status) << r.run.err;
    const RefinedCell cell = parseReport(r.report);
    ASSERT_FALSE(std::isnan(cell.ssd));
    EXPECT_NEAR(0.20, cell.ssd, 3.0 * (cell.sdSsd + 0.0005));
    EXPECT_GT(cell.sdSsd, 0.0);
    expectNearPublished("a", cell.a, cell.esdA, {kQuartzA.published, kQuartzA.publishedRounding, cell.esdA});
    expectNearPublished("c", cell.c, cell.esdC, {kQuartzC.published, kQuartzC.publishedRounding, cell.esdC});
}

}  // namespace
