// In-process tests of the diagnosis: flags on real data, leverages worked by
// hand, deletion changes against an independent refit, correlations against
// the normal matrix itself, and the command-line endings.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "diagnose/diagnosis.hpp"
#include "run.hpp"
#include "report/format.hpp"

namespace fs = std::filesystem;
using namespace cohencell;
using namespace cohencell::diagnose;

namespace {

const fs::path kSource = SOURCE_ROOT;

// The silicon standard SRM 640e (NIST certificate, Cu Ka1): computed from the
// certified cell and rounded to 0.001 deg, so its residuals are pure rounding.
std::string siliconFile() { return testing_support::readFile(kSource / "examples" / "TORVA.TRV"); }

std::string goldenFile(const std::string& relative) {
    return testing_support::readFile(kSource / "tests" / "golden" / "crystal_systems" / relative);
}

// Replaces the one line that starts with `from` (a reflection line) by `to`.
std::string replaceLine(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find("\n" + from);
    EXPECT_NE(at, std::string::npos) << from;
    const std::size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + to + text.substr(end);
}

// Drops reflection line `index` (1-based, counted after the four header lines).
std::string withoutLine(const std::string& text, int index) {
    std::istringstream in(text);
    std::string line, out;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number != 4 + index) out += line + "\n";
    }
    return out;
}

struct Refined {
    std::unique_ptr<RefinedFile> file;
    Diagnosis diagnosis;
    Refinement view() const { return Refinement{file->problem, file->result}; }
    int lineCount() const { return static_cast<int>(file->result.lines.size()); }
    CellDimensions cell() const { return view().refinedCell(); }
};

class DiagnoseFile : public testing::Test {
protected:
    Refined refine(const std::string& contents, std::int32_t code) {
        const fs::path path = dir_.path() / ("case" + std::to_string(++count_) + ".TRV");
        testing_support::writeFile(path, contents);
        Options o;
        o.inputPath = path.string();
        o.code = cohencell::CorrectionCode{code};
        Refined r;
        r.file = refineFile(o);
        r.diagnosis = diagnoseRefinement(r.view());
        return r;
    }
    static std::vector<int> flaggedLines(const Refined& r) {
        std::vector<int> lines;
        for (int i = 1; i <= r.lineCount(); ++i) {
            if (r.diagnosis.line(i).flagged()) lines.push_back(i);
        }
        return lines;
    }
    testing_support::TempDir dir_;
    int count_ = 0;
};

TEST_F(DiagnoseFile, CleanSiliconFlagsNothing) {
    const Refined r = refine(siliconFile(), 2);
    EXPECT_EQ(std::vector<int>{}, flaggedLines(r));
    EXPECT_EQ(11, r.diagnosis.linesInFit);
    EXPECT_EQ(1, r.diagnosis.parameters);
}

// One line spoiled at a time, in its indices or its 2-theta: that line is
// flagged for its residual and no other line is flagged at all.
TEST_F(DiagnoseFile, SpoiledSiliconLineIsTheOnlyOneFlagged) {
    struct Case {
        int line;
        const char* original;
        const char* spoiled;
    };
    const Case cases[] = {
        {7, "5 1 1  94.947", "5 1 1  94.974 1.0"},   // digits transposed
        {5, "3 3 1  76.372", "4 2 0  76.372 1.0"},   // mis-indexed
        {1, "1 1 1  28.441", "1 1 1  28.491 1.0"},   // low angle, 0.05 deg off
        {11, "5 3 3 136.880", "5 3 3 136.860 1.0"},  // the line of highest leverage, 0.02 deg off
        {3, "3 1 1  56.120", "3 1 -1  56.130 1.0"},  // sign of an index: harmless; 0.01 deg off is not
    };
    for (const Case& c : cases) {
        const Refined r = refine(replaceLine(siliconFile(), c.original, c.spoiled), 2);
        EXPECT_EQ(std::vector<int>{c.line}, flaggedLines(r)) << c.spoiled;
        EXPECT_TRUE(r.diagnosis.line(c.line).outlier) << c.spoiled;
    }
}

// Cubic, code 2: one slot, so A = sum w^2 X^2 and h_i = w_i^2 X_i^2 / A.
// Lines 111, 200, 220 with weights 1, 1, 2: X = 3, 4, 8, w^2 X^2 = 9, 16, 256,
// sum 281. A fourth line of weight 0 has no leverage and is not counted in n.
TEST_F(DiagnoseFile, CubicLeveragesWorkedByHand) {
    const std::string trv =
        "Aluminium-like test cell\n1.5405929 173.0\n7\n4.05 4.05 4.05 90 90 90\n"
        "1 1 1 38.47 1.0\n2 0 0 44.72 1.0\n2 2 0 65.10 2.0\n3 1 1 78.23 0.0\n";
    const Refined r = refine(trv, 2);
    const double expected[] = {0.0, 9.0 / 281.0, 16.0 / 281.0, 256.0 / 281.0, 0.0};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(expected[i], r.diagnosis.line(i).leverage, 1e-14) << "line " << i;
    EXPECT_EQ(3, r.diagnosis.linesInFit);
    EXPECT_FALSE(r.diagnosis.line(4).inFit);
    EXPECT_NEAR(3.0 * 1.0 / 3.0, r.diagnosis.leverageLimit, 1e-15);
}

struct DataCase {
    const char* name;
    std::string (*contents)();
    std::int32_t code;
};

std::string quartz() { return goldenFile("sys4_hexagonal_quartz/files/TORVA.TRV"); }
std::string monoclinic() { return goldenFile("sys2_monoclinic/files/MONO.TRV"); }
std::string triclinic() { return goldenFile("sys1_triclinic/files/TRI.TRV"); }
std::string rhombohedral() { return goldenFile("sys5_rhombohedral/files/TORVA.TRV"); }
std::string spoiledSilicon() { return testing_support::readFile(kSource / "examples" / "SPOILED.TRV"); }

const DataCase kDataCases[] = {
    {"silicon code 2", siliconFile, 2},      {"silicon code 5", siliconFile, 5},
    {"spoiled silicon", spoiledSilicon, 2},  {"quartz code 2", quartz, 2},
    {"quartz code 5", quartz, 5},            {"monoclinic code 3", monoclinic, 3},
    {"triclinic code 4", triclinic, 4},      {"rhombohedral code 2", rhombohedral, 2},
};

TEST_F(DiagnoseFile, LeveragesSumToTheNumberOfParameters) {
    for (const DataCase& c : kDataCases) {
        const Refined r = refine(c.contents(), c.code);
        double sum = 0.0;
        for (int i = 1; i <= r.lineCount(); ++i) sum += r.diagnosis.line(i).leverage;
        EXPECT_NEAR(static_cast<double>(r.diagnosis.parameters), sum, 1e-9) << c.name;
    }
}

// The change of the cell when one line is left out, from the rank-one
// downdate, against a second refinement of the file without that line.
TEST_F(DiagnoseFile, DeletionChangesAgreeWithARefit) {
    for (const DataCase& c : kDataCases) {
        const std::string contents = c.contents();
        const Refined full = refine(contents, c.code);
        const Diagnosis& d = full.diagnosis;
        ASSERT_FALSE(d.quantities.empty()) << c.name;
        for (int i = 1; i <= full.lineCount(); ++i) {
            const Refined refit = refine(withoutLine(contents, i), c.code);
            ASSERT_TRUE(d.line(i).deletable) << c.name << " line " << i;
            for (std::size_t q = 0; q < d.quantities.size(); ++q) {
                const int decimals = d.quantities[q].isAngle ? 4 : 6;
                const double byRefit = cellValue(refit.cell(), d.quantities[q]) -
                                       cellValue(full.cell(), d.quantities[q]);
                EXPECT_EQ(formatFixed(byRefit, 13, decimals), formatFixed(d.line(i).cellChange[q], 13, decimals))
                    << c.name << " line " << i << " " << d.quantities[q].name;
                EXPECT_NEAR(byRefit, d.line(i).cellChange[q], 1e-9) << c.name << " line " << i;
            }
        }
    }
}

// Two refined parameters: the inverse of [[A11, A12], [A12, A22]] has the
// correlation -A12 / sqrt(A11 A22), with A summed here from the rows.
TEST_F(DiagnoseFile, TwoParameterCorrelationFromTheNormalMatrix) {
    for (std::int32_t code : {3, 4}) {
        const Refined r = refine(siliconFile(), code);
        double a11 = 0.0, a12 = 0.0, a22 = 0.0;
        for (const LineResult& line : r.file->result.lines) {
            const double x = line.h * line.h + line.k * line.k + line.l * line.l;
            const double theta = line.twoThetaObs * std::acos(-1.0) / 360.0;
            const double term = code == 3 ? std::sin(2 * theta) : std::sin(2 * theta) * std::cos(theta);
            const double w2 = line.weight * line.weight;
            a11 += w2 * x * x;
            a12 += w2 * x * term;
            a22 += w2 * term * term;
        }
        ASSERT_EQ(2u, r.diagnosis.slots.size());
        EXPECT_NEAR(-a12 / std::sqrt(a11 * a22), r.diagnosis.correlation[0][1], 1e-9) << "code " << code;
        EXPECT_NEAR(1.0, r.diagnosis.correlation[1][1], 1e-12);
    }
}

TEST_F(DiagnoseFile, ZeroErrorAndDisplacementWarning) {
    const Refined r = refine(siliconFile(), 5);
    bool found = false;
    for (const Correlation& pair : r.diagnosis.strongPairs) {
        if (pair.slotJ == 7 && pair.slotK == 8) found = pair.value < -kStrongCorrelation;
    }
    EXPECT_TRUE(found);
    std::ostringstream out, err;
    const fs::path path = dir_.path() / "SI.TRV";
    testing_support::writeFile(path, siliconFile());
    ASSERT_EQ(0, runDiagnose({path.string(), "--code", "5"}, out, err)) << err.str();
    EXPECT_NE(out.str().find("WARNING: zero error and displacement are correlated, r = -0.99"), std::string::npos)
        << out.str();
    // Large esds of the two terms are honest: one alone only when the lines
    // tell them apart, as the F-tests of the summary decide.
    EXPECT_NE(out.str().find("move 2-theta nearly alike over these lines"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Refine only one"), std::string::npos);
}

// Endings: usage errors, files and input errors, and a floating-point error.
TEST_F(DiagnoseFile, EndingsAndMessages) {
    const fs::path good = dir_.path() / "GOOD.TRV";
    testing_support::writeFile(good, siliconFile());
    const fs::path badHeader = dir_.path() / "BAD.TRV";
    testing_support::writeFile(badHeader, "title\n1.54x 173\n7\n");
    const fs::path badLine = dir_.path() / "LINE.TRV";
    testing_support::writeFile(badLine, replaceLine(siliconFile(), "4 0 0", "4 0 0 69.1z6 1.0"));
    const fs::path empty = dir_.path() / "EMPTY.TRV";
    testing_support::writeFile(empty, "");
    const fs::path noRadius = dir_.path() / "NORADIUS.TRV";
    testing_support::writeFile(noRadius, replaceLine(siliconFile(), "1.5405929", "1.5405929 0.0"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string missing = (dir_.path() / "MISSING.TRV").string();
    const Case cases[] = {
        {{}, 1, "no input file given"},
        {{good.string(), "--verbose"}, 1, "unknown option --verbose"},
        {{good.string(), "--code", "6"}, 1, "--code must be 1 to 5"},
        {{good.string(), "--code"}, 1, "--code needs a value"},
        {{good.string(), "--zero", "0.02"}, 1, "--zero, --ssd and --mu go with --code 1 only"},
        {{good.string(), "--code", "1", "--ssd", "abc"}, 1, "invalid number for --ssd: 'abc'"},
        {{missing}, 1, "cannot open input file " + missing + ": No such file or directory"},
        {{empty.string()}, 1, "the file is empty"},
        {{badHeader.string()}, 1, badHeader.string() + " line 2"},
        {{badLine.string()}, 1, badLine.string() + " line 8"},
        {{noRadius.string(), "--code", "1", "--ssd", "0.1"}, 2, "division by zero"},
        {{good.string(), "--svg", (dir_.path() / "no" / "such" / "dir.svg").string()}, 1,
         "cannot open " + (dir_.path() / "no" / "such" / "dir.svg").string() + " for writing: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const int status = runDiagnose(c.args, out, err);
        EXPECT_EQ(c.status, status) << c.message << "\n" << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << err.str();
        if (c.message.find("--") != std::string::npos || c.message == "no input file given") {
            EXPECT_NE(err.str().find("Usage: cohencell-diagnose FILE.TRV"), std::string::npos) << err.str();
        }
    }
}

}  // namespace
