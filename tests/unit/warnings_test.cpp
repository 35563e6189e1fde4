// Warnings that a run gives without changing its result: trial cells that
// break their crystal system's constraints (with the physics each warning
// states checked on a refinement), the layout of reflection records, file-name
// answers, and the likely causes added to floating-point errors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/console.hpp"
#include "driver/dialogue.hpp"
#include "engine/constraints.hpp"
#include "records.hpp"

namespace cohencell {
namespace {

// Feeds small made-up problems to the checks and to the whole refinement, and compares the warning
// texts that come back. trialOnly builds a Problem holding just a system and a trial cell;
// refineHexagonal extends it with computed lines and refines it, while readText wraps reflection
// text in a complete input file for the reader. Texts are compared either whole, through joined,
// or by an opening or inner phrase. Line numbers in the expected texts depend on the values these
// helpers set.
const double kPi = 4.0 * std::atan(1.0);
// Serves both to compute the observed angles and as the problem's wavelength, so a fit can return
// the cell the angles were made from. readText spells the same value in its own text.
constexpr double kLambda = 1.540598;

// Ends each warning with a newline, so one string comparison checks number, order and text
// together, and an empty string means no warnings.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

Problem trialOnly(CrystalSystem system, const CellDimensions& trial) {
    Problem p;
    p.source = "T.TRV";
    p.trialCellLine = 4;
    p.crystalSystem = system;
    p.trialCell = trial;
    return p;
}

// Each broken constraint gives one warning that names the quantity, what it
// should be and the system; a cell that meets them gives none.
TEST(TrialCellWarnings, OneWarningPerBrokenConstraint) {
    struct Case {
        CrystalSystem system;
        CellDimensions trial;
        std::vector<std::string> starts;  // expected warnings, by their opening words
    };
    const std::string at = "T.TRV line 4: the trial ";
    const Case cases[] = {
        {CrystalSystem::Triclinic, {5, 6, 7, 80, 100, 110}, {}},
        {CrystalSystem::Reference, {5, 6, 7, 80, 100, 110}, {}},
        {CrystalSystem::Monoclinic, {5, 6, 7, 90, 104, 90}, {}},
        {CrystalSystem::Monoclinic, {5, 6, 7, 91, 104, 90}, {at + "alpha = 91 breaks the monoclinic constraint alpha = 90;"}},
        {CrystalSystem::Orthorhombic, {5, 6, 7, 90, 90, 90}, {}},
        {CrystalSystem::Orthorhombic, {5, 6, 7, 90, 89, 92},
         {at + "beta = 89 breaks the orthorhombic constraint beta = 90;",
          at + "gamma = 92 breaks the orthorhombic constraint gamma = 90;"}},
        {CrystalSystem::Hexagonal, {4.91, 4.91, 5.4, 90, 90, 120}, {}},
        {CrystalSystem::Hexagonal, {4.91, 4.91, 5.4, 90, 90, 90}, {at + "gamma = 90 breaks the hexagonal constraint gamma = 120;"}},
        {CrystalSystem::Hexagonal, {4.91, 5.3, 5.4, 90, 90, 120}, {at + "b = 5.3 breaks the hexagonal constraint b = a (4.91);"}},
        {CrystalSystem::Hexagonal, {4.91, 4.91, 5.4, 89, 90, 120}, {at + "alpha = 89 breaks the hexagonal constraint alpha = 90;"}},
        {CrystalSystem::Rhombohedral, {5.1, 5.1, 5.1, 55, 55, 55}, {}},
        {CrystalSystem::Rhombohedral, {5.1, 5.1, 5.2, 55, 56, 55},
         {at + "c = 5.2 breaks the rhombohedral constraint c = a (5.1);",
          at + "beta = 56 breaks the rhombohedral constraint beta = alpha (55);"}},
        {CrystalSystem::Tetragonal, {3.25, 3.25, 4.95, 90, 90, 90}, {}},
        {CrystalSystem::Tetragonal, {3.25, 3.26, 4.95, 90, 90, 90}, {at + "b = 3.26 breaks the tetragonal constraint b = a (3.25);"}},
        {CrystalSystem::Cubic, {5.43, 5.43, 5.43, 90, 90, 90}, {}},
        {CrystalSystem::Cubic, {4.21, 4.21, 4.12, 90, 90, 90}, {at + "c = 4.12 breaks the cubic constraint c = a (4.21);"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = trialCellWarnings(trialOnly(c.system, c.trial));
        ASSERT_EQ(c.starts.size(), got.size()) << "system " << codeOf(c.system) << ":\n" << joined(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(0u, got[i].rfind(c.starts[i], 0)) << got[i];
        }
    }
}

// Hexagonal lines (Q = 4/3 (h^2 + hk + k^2) / a^2 + l^2 / c^2) refined from
// a trial cell; the warnings come back in the Result.
Result refineHexagonal(const CellDimensions& trial) {
    const double a = 4.9134, c = 5.4052;
    Problem p = trialOnly(CrystalSystem::Hexagonal, trial);
    p.wavelength = kLambda;
    p.radius = 173.0;
    p.correction.code = CorrectionCode::None;
    const int hkl[][3] = {{1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 2}, {1, 1, 1}, {2, 0, 0}, {1, 1, 2}, {2, 1, 1}};
    for (const auto& x : hkl) {
        const double q = 4.0 / 3.0 * (x[0] * x[0] + x[0] * x[1] + x[1] * x[1]) / (a * a) + x[2] * x[2] / (c * c);
        ObservedLine line;
        line.h = x[0];
        line.k = x[1];
        line.l = x[2];
        line.twoThetaObs = 2.0 * std::asin(kLambda * std::sqrt(q) / 2.0) * 180.0 / kPi;
        line.weight = 1.0;
        p.lines.push_back(line);
    }
    return refine(p);
}

// What the warnings say is what the refinement does: gamma = 90 on hexagonal
// axes scales a by sqrt(3)/2; a trial b off a carries its difference into b.
TEST(TrialCellWarnings, StateWhatTheRefinementDoes) {
    const Result right = refineHexagonal({4.91, 4.91, 5.40, 90, 90, 120});
    ASSERT_FALSE(right.failure);
    EXPECT_TRUE(right.warnings.empty()) << joined(right.warnings);
    EXPECT_NEAR(4.9134, right.cell->a.value, 1e-9);

    const Result gamma90 = refineHexagonal({4.91, 4.91, 5.40, 90, 90, 90});
    ASSERT_FALSE(gamma90.failure);
    EXPECT_NEAR(std::sqrt(3.0) / 2.0, gamma90.cell->a.value / right.cell->a.value, 1e-12);
    // The cell built at 90 degrees is 13 % from the trial: said once more
    // by the warning of a cell far from its trial.
    ASSERT_EQ(2u, gamma90.warnings.size());
    EXPECT_NE(gamma90.warnings[1].find("far from the trial cell (a = 4.2551"),
              std::string::npos)
        << gamma90.warnings[1];
    EXPECT_NE(gamma90.warnings[0].find("a and b come out wrong by a factor sqrt(3)/2 = 0.8660"), std::string::npos)
        << gamma90.warnings[0];

    const Result b530 = refineHexagonal({4.91, 5.30, 5.40, 90, 90, 120});
    ASSERT_FALSE(b530.failure);
    EXPECT_NEAR(4.9134, b530.cell->a.value, 1e-9);
    // The difference survives to first order (b* carries it, not b).
    EXPECT_NEAR(5.30 - 4.91, b530.cell->b.value - b530.cell->a.value, 0.005);
    ASSERT_EQ(1u, b530.warnings.size());
    EXPECT_NE(b530.warnings[0].find("the refined b will carry the trial's 5.3 - 4.91 difference"), std::string::npos)
        << b530.warnings[0];
}

ReadOutcome readText(const std::string& reflections) {
    const std::string file = "Title\n1.540598 173.0\n7\n5.43 5.43 5.43 90 90 90\n" + reflections;
    CorrectionChoice code;
    code.code = CorrectionCode::None;
    return readProblem(file, "T.TRV", code);
}

TEST(ReflectionLayoutWarnings, NameTheReflectionTheLinesAndWhatWasLeft) {
    struct Case {
        const char* reflections;
        std::string expected;  // every warning, one per line
    };
    // Values are read on across line ends until a reflection has five, and what remains on the
    // last line used is dropped. So a missing weight takes the 2 of the next reflection's 2 2 0
    // and loses that reflection. A final reflection that stays incomplete gives a warning, not a
    // failure.
    const Case cases[] = {
        {"1 1 1 28.441 1.0\n2 2 0 47.300 1.0\n", ""},
        {"1 1 1 28.441 1.0 strong\n", ""},                 // words after the values are a comment
        {"2 0 0 42.450 / 7\n", ""},                       // a slash ends the read on purpose
        {"1,1,1, 28.441,1.0,\n", ""},                     // a trailing comma is no number
        {"1 1 1 28.441 1.0\n\n", ""},                     // blank lines are passed over
        {"1 1 1 28.441\n2 2 0 47.300 1.0\n",
         "T.TRV line 5: reflection 1 has 4 of its 5 values on line 5 and takes its weight (2) from line 6, whose "
         "rest (2 0 47.300 1.0) is not read: the reflection on line 6 is lost; give each reflection its five values "
         "h k l 2-theta weight on a line of its own\n"},
        {"1 1 1\n28.441 1.0\n",
         "T.TRV line 5: reflection 1 has 3 of its 5 values on line 5 and takes its 2-theta (28.441) and weight (1) "
         "from line 6: if a value is missing on line 5, every reflection after it is read out of step; give each "
         "reflection its five values h k l 2-theta weight on a line of its own\n"},
        {"1 1 1 33,153 1.0\n",
         "T.TRV line 5: reflection 1 (1 1 1) is read with 2-theta 33 and weight 153 and leaves 1.0 unread; a comma "
         "separates values, so 33,153 is read as 33 and 153: write 33.153 with a decimal point\n"},
        {"1 1 1 28.441 1.0 2 2 0\n",
         "T.TRV line 5: reflection 1 (1 1 1) is read with 2-theta 28.441 and weight 1 and leaves 2 2 0 unread; only "
         "five values are read from a reflection line: give each reflection a line of its own\n"},
        {"1 1 1 28.441 1.0\n2 2 0\n",
         "T.TRV line 6: the file ends inside reflection 2, which has 3 of its 5 values, so it is not read; give it "
         "h k l 2-theta weight\n"},
    };
    for (const Case& c : cases) {
        const ReadOutcome read = readText(c.reflections);
        ASSERT_FALSE(read.failure) << read.failure->message;
        EXPECT_EQ(c.expected, joined(read.warnings)) << c.reflections;
    }
}

// A handful of reflections are named, the rest counted; the warnings found
// before an error are kept.
TEST(ReflectionLayoutWarnings, NameAHandfulThenCount) {
    std::string text;
    // The trailing 9 is a sixth number on each line, which earns one warning per reflection: five
    // are named and 8 - 5 = 3 are counted in a sixth warning.
    for (int i = 0; i < 8; ++i) text += "1 1 1 28.441 1.0 9\n";
    const ReadOutcome read = readText(text);
    ASSERT_EQ(6u, read.warnings.size()) << joined(read.warnings);
    EXPECT_EQ(0u, read.warnings[4].rfind("T.TRV line 9: reflection 5 ", 0)) << read.warnings[4];
    EXPECT_EQ("T.TRV: 3 more reflection(s) read across lines or with numbers left unread (the first 5 are named "
              "above)",
              read.warnings[5]);

    // The first reflection earns its warning before the x in the second makes the read fail.
    const ReadOutcome failed = readText("1 1 1 28.441 1.0 9\n1 1 x 28.441 1.0\n");
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(1u, failed.warnings.size()) << joined(failed.warnings);
}

TEST(FileNameWarnings, SayWhichNameIsUsed) {
    struct Case {
        const char* typed;
        const char* extension;
        const char* what;
        std::string expected;  // empty: no warning
    };
    // Eight characters is the limit that still passes, as 12345678 shows, and blanks around a name
    // bring no warning. The extension is recognised in either case but quoted as typed. QUARTZ.TRV
    // meets two conditions, yet they are merged into one warning: its first eight characters are
    // QUARTZ.T, and .TRV follows.
    const Case cases[] = {
        {"QUARTZ", ".TRV", "input file", ""},
        {"", ".TRV", "input file", ""},
        {"  ABC   ", ".OUT", "report", ""},
        {"12345678", ".OUT", "report", ""},
        {"PERICLASE", ".TRV", "input file",
         "the input file name answer 'PERICLASE' is longer than 8 characters: only 'PERICLAS' counts, and .TRV is "
         "added, so the input file is PERICLAS.TRV; give the file a name of at most 8 characters before .TRV"},
        {"MGO.OUT", ".OUT", "report",
         "the report name answer 'MGO.OUT' already ends in .OUT, and .OUT is added to it, so the report is "
         "MGO.OUT.OUT; type the name without .OUT"},
        {"abc.trv", ".TRV", "input file",
         "the input file name answer 'abc.trv' already ends in .trv, and .TRV is added to it, so the input file is "
         "abc.trv.TRV; type the name without .trv"},
        {"QUARTZ.TRV", ".TRV", "input file",
         "the input file name answer 'QUARTZ.TRV' already ends in .TRV and is longer than 8 characters: only "
         "'QUARTZ.T' counts, and .TRV is added, so the input file is QUARTZ.T.TRV; type the name without .TRV"},
        {"MGO.TXT", ".OUT", "report",
         "the report name answer 'MGO.TXT' has an extension of its own, and .OUT is added to it, so the report is "
         "MGO.TXT.OUT"},
    };
    for (const Case& c : cases) {
        // The warning is derived from the built name, so the file it mentions is the one
        // buildFileName produced.
        const std::vector<std::string> got = fileNameWarnings(buildFileName(c.typed, c.extension), c.what);
        // joined adds a newline per warning, so one is added to the expected text only when a
        // warning is due.
        EXPECT_EQ(c.expected.empty() ? "" : c.expected + "\n", joined(got)) << '"' << c.typed << '"';
    }
}

// A floating-point failure keeps its message and adds the likely cause.
TEST(FloatingPointCauses, TrialAnglesThatCannotMeetAndAnAngleThatIsNotReal) {
    // At a corner no angle may exceed the sum of the other two, and 170 > 10 + 10. The squared
    // volume factor, 1 minus the three squared cosines plus twice their product, is then about
    // -3.82 and has no real square root.
    Result bad = refineHexagonal({4.91, 4.91, 5.40, 10, 10, 170});
    ASSERT_TRUE(bad.failure);
    EXPECT_EQ(0u, bad.failure->message.rfind("floating-point error: invalid operation in the reciprocal of the trial "
                                             "cell (the trial lengths and angles must form a cell); the trial angles "
                                             "alpha, beta, gamma = 10, 10, 170 cannot meet at a corner of a cell",
                                             0))
        << bad.failure->message;

    Result zero = refineHexagonal({0, 4.91, 5.40, 90, 90, 120});
    ASSERT_TRUE(zero.failure);
    // The leading semicolon shows that the cause is appended to the original error message, not
    // put in its place.
    EXPECT_NE(zero.failure->message.find("; the trial a = 0 is not a length"), std::string::npos)
        << zero.failure->message;
}

}  // namespace
}  // namespace cohencell
