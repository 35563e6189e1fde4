// Warnings about observations no diffractometer gives (a 2-theta outside 0 to
// 180 degrees, weights that are negative or whose squares leave the range of
// a double) and about the header (a byte-order mark, a wavelength that is not
// positive), with the physics each warning states checked on a refinement.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "engine/constraints.hpp"
#include "records.hpp"

namespace cohencell {
namespace {

const double kPi = 4.0 * std::atan(1.0);
constexpr double kLambda = 1.5405929;
constexpr double kSilicon = 5.431;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Cubic lines from Bragg's law, 1/d^2 = (h^2 + k^2 + l^2) / a^2, one per file
// line from line 5 on, weight 1, code 2.
Problem silicon(int count = 6) {
    static const int hkl[][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1}, {4, 2, 2},
                                 {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}};
    Problem p;
    p.source = "T.TRV";
    p.title = std::string(kTitleLength, ' ');
    p.wavelength = kLambda;
    p.radius = 173.0;
    p.crystalSystem = CrystalSystem::Cubic;
    p.trialCell = {5.43, 5.43, 5.43, 90, 90, 90};
    p.trialCellLine = 4;
    p.correction.code = CorrectionCode::None;
    for (int i = 0; i < count; ++i) {
        const auto& x = hkl[i];
        ObservedLine line;
        line.h = x[0];
        line.k = x[1];
        line.l = x[2];
        const double q = (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / (kSilicon * kSilicon);
        line.twoThetaObs = 2.0 * std::asin(kLambda * std::sqrt(q) / 2.0) * 180.0 / kPi;
        line.weight = 1.0;
        line.sourceLine = 5 + i;
        p.lines.push_back(line);
    }
    return p;
}

const std::string kFirst = "T.TRV line 5: reflection 1 (1 1 1) ";
const std::string kOutside = ", outside the 0 to 180 degrees of any diffracted line; ";
const std::string kGiveAngle = "; give the observed 2-theta in degrees, between 0 and 180";
const std::string kSquare = ", whose square, the line's weight in the normal equations, ";
const std::string kNearOne = "; give weights on a scale near 1";

// The fit uses sin^2 theta only, so 2-theta and 360 - 2-theta, -2-theta and
// 360 + 2-theta are the same line: 200 is fitted as 160, -56.12 as 56.12,
// 370 as 10. The square of a weight leaves the normal doubles below
// sqrt(2.2e-308) = 1.49e-154 (and is 0 below sqrt(4.9e-324) = 2.2e-162) and
// overflows above sqrt(1.8e308) = 1.34e154.
TEST(ObservationWarnings, NameTheLineTheValueAndWhatTheFitMakesOfIt) {
    struct Case {
        double twoTheta;
        double weight;
        std::string expected;  // the warnings of the first line; empty: none
    };
    const std::string fits = ", and fits the cell to that";
    const Case cases[] = {
        {28.441, 1.0, ""},
        {179.99, 1.0, ""},
        {0.0, 1.0, ""},  // the corrected 2-theta 0 is an error of its own
        {200.0, 1.0,
         kFirst + "is read with 2-theta 200" + kOutside + "the refinement takes its 1/d^2 from sin^2 theta, as for a "
             "line at 2-theta 160" + fits + kGiveAngle},
        {-56.12, 1.0, kFirst + "is read with 2-theta -56.12" + kOutside + "the refinement takes its 1/d^2 from "
                          "sin^2 theta, as for a line at 2-theta 56.12" + fits + kGiveAngle},
        {370.0, 1.0, kFirst + "is read with 2-theta 370" + kOutside + "the refinement takes its 1/d^2 from sin^2 "
                         "theta, as for a line at 2-theta 10" + fits + kGiveAngle},
        {180.0, 1.0, kFirst + "is read with 2-theta 180" + kOutside + "the refinement takes it as the "
                         "back-reflection limit d = lambda / 2" + fits + kGiveAngle},
        {200.0, 0.0, kFirst + "is read with 2-theta 200" + kOutside + "the refinement takes its 1/d^2 from sin^2 "
                         "theta, as for a line at 2-theta 160 (its weight 0 keeps it out of the fit)" + kGiveAngle},
        {28.441, 1e-150, ""},
        {28.441, 1e154, ""},
        {28.441, -2.0,
         kFirst + "has the weight -2: the normal equations take its square, so the fit counts it as 2, but the "
             "weighted residual sum takes it as it is and subtracts the line's squared residual, so the standard "
             "errors come out too small, or the run fails on them when the sum turns negative, and "
             "cohencell-diagnose gives the line's residual the wrong sign; give the weight as a positive number"},
        {28.441, 1e-170, kFirst + "has the weight 1e-170" + kSquare + "is 0 in double precision: the line takes no "
                             "part in the fit, as if its weight were 0" + kNearOne},
        {28.441, 1e-160, kFirst + "has the weight 1e-160" + kSquare + "is below 2.2e-308, where double precision "
                             "keeps only some of its digits: the line takes part with a weight rounded off" +
                             kNearOne},
        {28.441, 1.5e154, kFirst + "has the weight 1.5e+154" + kSquare + "is beyond the largest double (about "
                              "1.8e308): the sums of the normal equations overflow" + kNearOne},
    };
    for (const Case& c : cases) {
        Problem p = silicon();
        p.lines[0].twoThetaObs = c.twoTheta;
        p.lines[0].weight = c.weight;
        EXPECT_EQ(c.expected.empty() ? "" : c.expected + "\n", joined(observationWarnings(p)))
            << c.twoTheta << " " << c.weight;
    }

    Problem huge = silicon();
    huge.lines[2].twoThetaObs = 1e300;
    const std::vector<std::string> got = observationWarnings(huge);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].rfind("T.TRV line 7: reflection 3 (3 1 1) is read with 2-theta 1e+300" + kOutside, 0))
        << got[0];
}

// Code 1 moves every line by the same constants: a zero error of 0.2 takes
// 179.9 to 180.1 (fitted as 179.9) and 179.95 to 180.15; one warning names
// the first, counts the other and points at the constants.
TEST(ObservationWarnings, OneForTheLinesTheCodeOneCorrectionMovesOutOfRange) {
    Problem p = silicon();
    p.correction.code = CorrectionCode::KnownConstants;
    p.correction.constants.zeroError = 0.2;
    p.lines[1].twoThetaObs = 179.9;
    p.lines[3].twoThetaObs = 179.95;
    EXPECT_EQ("T.TRV line 6: the known correction of code 1 moves reflection 2 (2 2 0) from 2-theta 179.9 to "
              "180.1, outside the 0 to 180 degrees of any diffracted line; the refinement takes its 1/d^2 from "
              "sin^2 theta, as for a line at 2-theta 179.9, and fits the cell to that; it moves 1 more "
              "reflection(s) out of that range; check the zero error, SSD and mu given for code 1\n",
              joined(observationWarnings(p)));
    p.correction.code = CorrectionCode::ZeroError;  // a refined zero error corrects no angle before the fit
    EXPECT_EQ("", joined(observationWarnings(p)));
}

TEST(ObservationWarnings, NameAHandfulOfEachKindThenCount) {
    Problem p = silicon(8);
    for (ObservedLine& line : p.lines) {
        line.twoThetaObs = 360.0 - line.twoThetaObs;
        line.weight = -1.0;
    }
    const std::vector<std::string> got = observationWarnings(p);
    ASSERT_EQ(12u, got.size()) << joined(got);
    EXPECT_EQ(0u, got[4].rfind("T.TRV line 9: reflection 5 (3 3 1) is read with 2-theta", 0)) << got[4];
    EXPECT_EQ("T.TRV: 3 more reflection(s) with 2-theta outside 0 to 180 degrees (the first 5 are named above)",
              got[5]);
    EXPECT_EQ(0u, got[6].rfind(kFirst + "has the weight -1:", 0)) << got[6];
    EXPECT_EQ("T.TRV: 3 more reflection(s) with a negative weight or one whose square leaves the range of double "
              "precision (the first 5 are named above)",
              got[11]);
}

// What the warnings say is what the refinement does.
TEST(ObservationWarnings, StateWhatTheRefinementDoes) {
    const Result right = refine(silicon());
    ASSERT_FALSE(right.failure) << right.failure->message;
    ASSERT_TRUE(right.cell);
    EXPECT_TRUE(right.warnings.empty()) << joined(right.warnings);
    EXPECT_NEAR(kSilicon, right.cell->a.value, 1e-9);

    // A 2-theta beyond 180 is fitted as 360 minus it.
    Problem folded = silicon();
    folded.lines[2].twoThetaObs = 200.0;
    Problem mirror = silicon();
    mirror.lines[2].twoThetaObs = 160.0;
    const Result beyond = refine(folded), at160 = refine(mirror);
    ASSERT_FALSE(beyond.failure);
    ASSERT_FALSE(at160.failure);
    EXPECT_NEAR(at160.cell->a.value, beyond.cell->a.value, 1e-12);
    EXPECT_GT(std::fabs(beyond.cell->a.value - kSilicon), 0.01);
    ASSERT_EQ(2u, beyond.warnings.size()) << joined(beyond.warnings);
    EXPECT_NE(beyond.warnings[1].find("far from the trial cell"), std::string::npos) << beyond.warnings[1];

    // A negative weight: the cell of its size, smaller standard errors (its
    // line's squared residual is subtracted from the sum), none at all when
    // the line holds most of the sum.
    Problem offset = silicon();
    offset.lines[4].twoThetaObs += 0.02;
    Problem negative = offset;
    negative.lines[1].weight = -1.0;
    const Result plus = refine(offset), minus = refine(negative);
    ASSERT_FALSE(plus.failure);
    ASSERT_FALSE(minus.failure) << minus.failure->message;
    EXPECT_DOUBLE_EQ(plus.cell->a.value, minus.cell->a.value);
    EXPECT_LT(minus.cell->a.esd, plus.cell->a.esd);
    EXPECT_EQ(1u, minus.warnings.size());
    Problem most = offset;
    most.lines[4].weight = -1.0;
    const Result failed = refine(most);
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ("floating-point error: invalid operation in the standard errors of the cell", failed.failure->message);

    // A weight whose square is 0 leaves its line out, as weight 0 does.
    Problem tiny = offset, none = offset;
    tiny.lines[4].weight = 1e-170;
    none.lines[4].weight = 0.0;
    const Result small = refine(tiny), zero = refine(none);
    ASSERT_FALSE(small.failure);
    EXPECT_EQ(zero.cell->a.value, small.cell->a.value);
    EXPECT_EQ(zero.cell->a.esd, small.cell->a.esd);
    // The weight's own warning, then the one about the degrees of freedom it
    // still counts in, as a line of weight 0 does.
    ASSERT_EQ(2u, small.warnings.size());
    EXPECT_NE(std::string::npos, small.warnings[1].find("(or of a weight whose square is 0 in double precision)"));
}

// Weights whose squares are all 0: the normal equations are singular, and
// not because of the indices.
TEST(ObservationWarnings, UnderflowingWeightsAreNamedAsTheCauseOfASingularFit) {
    Problem p = silicon(3);
    for (ObservedLine& line : p.lines) line.weight = 1e-170;
    const Result r = refine(p);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(FailureKind::Unrefinable, r.failure->kind);
    EXPECT_EQ("T.TRV: the normal equations are singular: a cannot be refined: the weights are so small (the largest "
              "in size is 1e-170) that their squares, by which the lines enter the normal equations, are 0 in "
              "double precision; give weights on a scale near 1",
              r.failure->message);
    EXPECT_EQ("a", r.failure->quantity);
    EXPECT_EQ(3u, r.warnings.size()) << joined(r.warnings);
}

ReadOutcome readHeader(const std::string& firstLines) {
    const std::string file = firstLines + "7\n5.43 5.43 5.43 90 90 90\n1 1 1 28.441 1.0\n";
    CorrectionChoice code;
    code.code = CorrectionCode::None;
    return readProblem(file, "T.TRV", code);
}

TEST(HeaderWarnings, AByteOrderMarkAndAWavelengthThatIsNotPositive) {
    struct Case {
        const char* firstLines;  // title, wavelength and radius
        std::string expected;
    };
    const std::string bom = "T.TRV line 1: the file starts with a UTF-8 byte-order mark (the bytes EF BB BF), which "
                            "is read as the first 3 of the title's 80 characters: the report shows them before the "
                            "title and keeps only the title's first 77 characters; save the file as plain text "
                            "without a byte-order mark\n";
    const std::string positive = ", but a wavelength is a positive number of Angstrom";
    const std::string give = "; give the wavelength of the radiation (1.540598 for Cu K-alpha1)\n";
    const Case cases[] = {
        {"Silicon\n1.5405929 173.0\n", ""},
        {"\xEF\xBB\xBFSilicon\n1.5405929 173.0\n", bom},
        {"Silicon \xEF\xBB\xBF\n1.5405929 173.0\n", ""},  // only at the start of the file
        {"Silicon\n0.0 173.0\n", "T.TRV line 2: the wavelength is read as 0" + positive +
                                     "; the observed 1/d^2 = (2 sin theta / lambda)^2 divides by it" + give},
        {"Silicon\n\n, 173.0\n", "T.TRV: the wavelength is read as 0" + positive +
                                     "; the observed 1/d^2 = (2 sin theta / lambda)^2 divides by it" + give},
        {"Silicon\n\n-1.5405929\n173.0\n",
         "T.TRV line 3: the wavelength is read as -1.5405929" + positive + "; the observed 1/d^2 = (2 sin theta / "
             "lambda)^2 takes only its size, so the cell is refined as for 1.5405929, but the calculated 2-theta "
             "values of the report, 2 arcsin(lambda / 2d), come out negative; give the wavelength without the "
             "minus sign\n"},
    };
    for (const Case& c : cases) {
        const ReadOutcome read = readHeader(c.firstLines);
        ASSERT_FALSE(read.failure) << read.failure->message;
        EXPECT_EQ(c.expected, joined(read.warnings)) << c.firstLines;
    }

    // The mark stays in the title the report echoes.
    const ReadOutcome marked = readHeader("\xEF\xBB\xBFSilicon\n1.5405929 173.0\n");
    EXPECT_EQ("\xEF\xBB\xBFSilicon" + std::string(kTitleLength - 10, ' '), marked.problem.title);
}

// A negative wavelength fits the cell of its size; the calculated angles
// 2 arcsin(lambda / 2d) come out negative.
TEST(HeaderWarnings, ANegativeWavelengthDoesWhatItsWarningSays) {
    Problem p = silicon();
    p.wavelength = -kLambda;
    const Result r = refine(p);
    ASSERT_FALSE(r.failure) << r.failure->message;
    EXPECT_NEAR(kSilicon, r.cell->a.value, 1e-9);
    for (const LineResult& line : r.lines) EXPECT_LT(line.twoThetaCalc, 0.0);
}

}  // namespace
}  // namespace cohencell

namespace cohencell {
namespace {

// Lines of weight 0 add nothing to the fit but one each to its degrees of
// freedom: the warning gives the factor, and leaving them out of the file
// gives the larger standard errors it names.
TEST(WeightZeroWarning, GivesTheFactorThatLeavingTheLinesOutUndoes) {
    Problem p = silicon(10);
    for (std::size_t i = 0; i < p.lines.size(); ++i) p.lines[i].twoThetaObs += (i % 3 == 0 ? 0.004 : -0.002);
    p.lines[2].weight = 0.0;
    p.lines[7].weight = 0.0;
    const Result with = refine(p);
    ASSERT_FALSE(with.failure);
    // 10 lines less the cubic a: 9 degrees of freedom; the 8 lines in the fit leave 7.
    const std::string expected =
        "T.TRV: 2 reflection(s) of weight 0 count in the degrees of freedom, 9 = 10 lines less 1 refined "
        "parameter(s), though they take no part in the fit, whose 8 line(s) leave 7: the standard errors come out "
        "smaller than those lines give, by the square root of 7/9; leave the lines of weight 0 out of the file for "
        "the standard errors of the lines in the fit";
    ASSERT_FALSE(with.warnings.empty());
    EXPECT_EQ(expected, with.warnings.back());

    Problem without = p;
    without.lines.erase(without.lines.begin() + 7);
    without.lines.erase(without.lines.begin() + 2);
    const Result alone = refine(without);
    ASSERT_FALSE(alone.failure);
    for (const std::string& w : alone.warnings) EXPECT_EQ(std::string::npos, w.find("weight 0")) << w;
    ASSERT_TRUE(with.cell && alone.cell);
    EXPECT_DOUBLE_EQ(with.cell->a.value, alone.cell->a.value);
    EXPECT_NEAR(std::sqrt(7.0 / 9.0), with.cell->a.esd / alone.cell->a.esd, 1e-12);
}

TEST(WeightZeroWarning, NoneLeftOrNoResult) {
    // Two lines in the fit for the cubic a leave 1; with four of weight 0 the
    // count is 5 and the warning says 1/5. One line in the fit leaves none.
    Problem p = silicon(6);
    for (int i : {2, 3, 4, 5}) p.lines[static_cast<std::size_t>(i)].weight = 0.0;
    const Result two = refine(p);
    ASSERT_FALSE(two.failure);
    EXPECT_NE(std::string::npos, two.warnings.back().find("whose 2 line(s) leave 1: ")) << two.warnings.back();
    EXPECT_NE(std::string::npos, two.warnings.back().find("the square root of 1/5;")) << two.warnings.back();
    p.lines[1].weight = 0.0;
    const Result one = refine(p);
    ASSERT_FALSE(one.failure);
    EXPECT_NE(std::string::npos,
              one.warnings.back().find("whose 1 line(s) leave none: the standard errors rest on no scatter"))
        << one.warnings.back();
    // A weight whose square is 0 leaves its line out of the fit as 0 does.
    Problem tiny = silicon(6);
    tiny.lines[5].weight = 1e-170;
    const Result vanishing = refine(tiny);
    ASSERT_FALSE(vanishing.failure);
    EXPECT_NE(std::string::npos,
              vanishing.warnings.back().find("1 reflection(s) of weight 0 (or of a weight whose square is 0 in double "
                                             "precision) count in the degrees of freedom, 5 = 6 lines less 1"))
        << vanishing.warnings.back();
    // A refinement that fails says nothing of its standard errors.
    p.lines[0].weight = 0.0;
    const Result none = refine(p);
    ASSERT_TRUE(none.failure);
    for (const std::string& w : none.warnings) EXPECT_EQ(std::string::npos, w.find("degrees of freedom")) << w;
}

}  // namespace
}  // namespace cohencell
