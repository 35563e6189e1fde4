// The floating-point watch: the software record (the one a target without
// IEEE flags relies on, as WebAssembly) must name, at every check, the event
// the hardware flags name. Here the flags exist, so each check compares the
// two and lists any difference (floatingPointDisagreements): the primitive
// operations, the floating-point endings of whole refinements, and a sweep
// of refinements of spoiled problems.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "fp_check.hpp"

namespace cohencell {
namespace {

// Fixture for tests that read two records kept outside it: the floating-point flags and the list
// of disagreements. Both outlive a test, so each test starts by emptying them; otherwise an event
// or a difference left by one test would be charged to the next.
class FpWatch : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and keeps the test body from running, so the two
        // clears below are passed over. TearDown still runs after a skip.
        if (!floatingPointFlagsAvailable()) GTEST_SKIP() << "no floating-point flags to compare with";
        clearFloatingPointDisagreements();
        clearFloatingPointFlags();
    }
    void TearDown() override { clearFloatingPointFlags(); }
};

// Operands the compiler cannot fold, so that the operations run (and raise).
volatile double vZero = 0.0, vOne = 1.0, vHuge = 1e308, vTiny = 1e-300, vMinusOne = -1.0, vTwo = 2.0;

// One operation and the single event that the check after it must name. The operation is a plain
// function pointer, so the lambdas in the table can capture nothing and take their operands from
// the volatile globals above.
struct Primitive {
    const char* name;
    double (*operation)();
    // None covers an exact result and also underflow and inexact results, which raise IEEE flags
    // but do not count as errors here.
    FloatingPointKind expected;
};

// Several rows raise more than one event, and the expected kind shows which one wins. In (1 / 0) *
// 0 the quotient records a division by zero, then infinity times 0 is invalid, and the invalid
// operation is reported. The row 1 / (1e308 * 10) ends in an ordinary 0, so looking at the final
// result alone would miss the overflow; the infinite divisor has to be noticed.
const Primitive kPrimitives[] = {
    {"1 / 0", [] { return watchedQuotient(vOne, vZero); }, FloatingPointKind::DivisionByZero},
    {"0 / 0", [] { return watchedQuotient(vZero, vZero); }, FloatingPointKind::InvalidOperation},
    {"-1 / 0", [] { return watchedQuotient(vMinusOne, vZero); }, FloatingPointKind::DivisionByZero},
    {"1e308 * 10", [] { return watched(vHuge * 10.0); }, FloatingPointKind::Overflow},
    {"1 / 1e-300 / 1e-300", [] { return watchedQuotient(vOne / vTiny, vTiny); }, FloatingPointKind::Overflow},
    {"1 / (1e308 * 10), a zero", [] { return watchedQuotient(vOne, vHuge * 10.0); }, FloatingPointKind::Overflow},
    {"sqrt(-1)", [] { return watched(std::sqrt(vMinusOne)); }, FloatingPointKind::InvalidOperation},
    {"asin(2)", [] { return watched(std::asin(vTwo)); }, FloatingPointKind::InvalidOperation},
    {"acos(-2)", [] { return watched(std::acos(-vTwo)); }, FloatingPointKind::InvalidOperation},
    {"(1 / 0) * 0", [] { return watched(watchedQuotient(vOne, vZero) * vZero); }, FloatingPointKind::InvalidOperation},
    {"1e308 * 10 - 1e308 * 10", [] { return watched(vHuge * 10.0 - vHuge * 10.0); }, FloatingPointKind::InvalidOperation},
    {"1e-300 * 1e-300, an underflow", [] { return watched(vTiny * vTiny); }, FloatingPointKind::None},
    {"1 / 3, inexact", [] { return watchedQuotient(vOne, 3.0); }, FloatingPointKind::None},
    {"0 / 1", [] { return watchedQuotient(vZero, vOne); }, FloatingPointKind::None},
};

TEST_F(FpWatch, PrimitiveOperationsAreRecordedAsTheFlagsRecordThem) {
    for (const Primitive& p : kPrimitives) {
        clearFloatingPointFlags();
        // The volatile sink makes the result used, so the call cannot be dropped as having no
        // effect.
        volatile double sink = p.operation();
        (void)sink;
        // This check must come before the look at the disagreements, because the comparison of the
        // two records is made when a check is done.
        EXPECT_EQ(raisedFloatingPoint(), p.expected) << p.name;
        // The streamed text is evaluated only when the expectation fails, that is when the list is
        // not empty, so back() is not called on an empty list.
        EXPECT_TRUE(floatingPointDisagreements().empty()) << p.name << ": " << floatingPointDisagreements().back();
        clearFloatingPointDisagreements();
    }
}

// ---------------------------------------------------------------- whole refinements

struct Ending {
    const char* name;
    const char* file;
    // The correction code, passed to the reader through the CorrectionChoice and not written in
    // the problem text.
    std::int32_t code;
    // In the order zero error, SSD, mu: {0.0, 0.1, 0.0} is an SSD of 0.1. An empty {} is used by
    // the cases with code 2.
    InstrumentConstants constants;
    const char* message;  // the whole message; empty: the refinement completes
};

const char* const kSilicon =
    "Silicon\n1.5405929 173.0\n7\n5.43 5.43 5.43 90 90 90\n"
    "1 1 1 28.441 1.0\n2 2 0 47.300 1.0\n3 1 1 56.120 1.0\n4 0 0 69.126 1.0\n3 3 1 76.372 1.0\n"
    "4 2 2 88.025 1.0\n5 1 1 94.947 1.0\n4 4 0 106.701 1.0\n5 3 1 114.084 1.0\n";

// Returns the silicon text with up to two replacements; an empty header or replaceLine leaves its
// part alone. Only the first occurrence is replaced, and it may be part of a line: replacing "5 3
// 1 114.084" keeps the weight that follows. A replaceLine that does not occur makes
// std::string::replace throw std::out_of_range, so it must match kSilicon character for character.
std::string silicon(const std::string& header, const std::string& replaceLine, const std::string& by) {
    std::string text = kSilicon;
    // 15 is the length of "1.5405929 173.0"; the two must change together.
    if (!header.empty()) text.replace(text.find("1.5405929 173.0"), 15, header);
    if (!replaceLine.empty()) text.replace(text.find(replaceLine), replaceLine.size(), by);
    return text;
}

// The quartz example (indexed on hexagonal axes) given code 5, rhombohedral.
const std::string kQuartzOnHexagonalAxesAsRhombohedral =
    "Quartz lines (hexagonal axes) as rhombohedral\n1.540598 173.0\n5\n4.91 4.91 5.40 90 90 120\n"
    " 1  0  0   20.860 1.0\n 1  0  1   26.640 1.0\n 1  1  0   36.544 1.0\n 1  0  2   39.465 1.0\n"
    " 1  1  1   40.301 1.0\n 2  0  0   42.450 1.0\n 1  1  2   50.138 1.0\n 2  1  1   59.961 1.0\n"
    " 2  1  2   67.744 1.0\n 2  0  3   68.142 1.0\n";

TEST_F(FpWatch, FloatingPointEndingsAgreeWithTheFlags) {
    // Each case drives one expression out of range. For 8 8 8 in a cube of 5.43 the sine is
    // 1.5405929 * sqrt(192) / (2 * 5.43), about 1.97, so its arc sine is invalid. A weight of
    // 1e200 fits a double but its square, 1e400, does not. With radius 0 the SSD decides the kind:
    // 0 / 0 is invalid, 0.1 / 0 a division by zero. The angles 10, 10, 170 fail because 170
    // exceeds 10 + 10.
    const std::vector<std::pair<std::string, Ending>> cases = {
        {silicon("", "", ""), {"complete", "", 2, {}, ""}},
        {silicon("", "5 3 1 114.084", "8 8 8 179.990"),
         {"an arc sine beyond 1", "", 2, {},
          "floating-point error: invalid operation in the calculated 2-theta of line 9 (8 8 8) (arc sine "
          "outside [-1, 1]: the line cannot occur at this wavelength)"}},
        {silicon("", "1 1 1 28.441 1.0", "1 1 1 28.441 1e+200"),
         {"a weight whose square overflows", "", 2, {},
          "floating-point error: overflow in the observation equation of line 1 (1 1 1)"}},
        {silicon("", "1 1 1 28.441 1.0", "1 1 1 28.441 1e+300"),
         {"a weight of 1e300", "", 2, {},
          "floating-point error: overflow in the observation equation of line 1 (1 1 1)"}},
        {silicon("1.5405929 0.0", "", ""),
         {"code 1, radius 0, SSD 0: 0/0", "", 1, {0.0, 0.0, 0.0},
          "floating-point error: invalid operation in the 2-theta correction of reflection 1 (TEST.TRV line 5): "
          "the diffractometer radius is 0"}},
        {silicon("1.5405929 0.0", "", ""),
         {"code 1, radius 0, SSD 0.1", "", 1, {0.0, 0.1, 0.0},
          "floating-point error: division by zero in the 2-theta correction of reflection 1 (TEST.TRV line 5): "
          "the diffractometer radius is 0"}},
        {silicon("1.5405929 0.0", "", ""),
         {"code 1, radius 0, SSD 0, mu 5", "", 1, {0.0, 0.0, 5.0},
          "floating-point error: invalid operation in the 2-theta correction of reflection 1 (TEST.TRV line 5): "
          "the diffractometer radius is 0"}},
        {silicon("1.5405929 173.0", "", ""),
         {"code 1, SSD 1e308", "", 1, {0.0, 1e308, 0.0},
          "floating-point error: overflow in the 2-theta correction of reflection 1 (TEST.TRV line 5)"}},
        {silicon("1.5405929 173.0", "", ""),
         {"code 1, mu 1e-320", "", 1, {0.0, 0.0, 1e-320},
          "floating-point error: overflow in the 2-theta correction of reflection 1 (TEST.TRV line 5)"}},
        {silicon("1.5405929 173.0", "", ""),
         {"code 1, mu 1e308", "", 1, {0.0, 0.0, 1e308},
          "floating-point error: overflow in the 2-theta correction of reflection 1 (TEST.TRV line 5)"}},
        {silicon("", "5.43 5.43 5.43 90 90 90", "5 6 7 10 10 170"),
         {"trial angles that cannot close", "", 2, {},
          "floating-point error: invalid operation in the reciprocal of the trial cell (the trial lengths and "
          "angles must form a cell); the trial angles alpha, beta, gamma = 10, 10, 170 cannot meet at a corner of "
          "a cell: each must lie between 0 and 180, be less than the sum of the other two, and the three together "
          "less than 360"}},
        {silicon("", "5.43 5.43 5.43 90 90 90", "5.43 5.43 5.43 0 90 90"),
         {"a trial angle of 0", "", 2, {},
          "floating-point error: invalid operation in the reciprocal of the trial cell (the trial lengths and "
          "angles must form a cell); the trial angles alpha, beta, gamma = 0, 90, 90 cannot meet at a corner of a "
          "cell: each must lie between 0 and 180, be less than the sum of the other two, and the three together "
          "less than 360"}},
        {silicon("", "5.43 5.43 5.43 90 90 90", "1e200 5.43 1e200 90 90 90"),
         {"a trial volume beyond the range", "", 2, {},
          "floating-point error: overflow in the reciprocal of the trial cell (the trial lengths and angles must "
          "form a cell)"}},
        {silicon("0.0 173.0", "", ""),
         {"a wavelength of 0", "", 2, {},
          "floating-point error: division by zero in the observation equation of line 1 (1 1 1)"}},
        {kQuartzOnHexagonalAxesAsRhombohedral,
         {"code 5 on hexagonal-indexed lines", "", 2, {},
          "floating-point error: invalid operation in the refined cell"}},
    };
    for (const auto& [text, c] : cases) {
        CorrectionChoice choice;
        choice.code = CorrectionCode{c.code};
        choice.constants = c.constants;
        const ReadOutcome read = readProblem(text, "TEST.TRV", choice);
        // The text itself must be readable in every case, so that the failure under test comes
        // from the refinement and not from the reader.
        ASSERT_FALSE(read.failure) << c.name << ": " << read.failure->message;
        const Result result = refine(read.problem);
        if (c.message[0] == '\0') {
            EXPECT_FALSE(result.failure) << c.name << ": " << result.failure->message;
        } else {
            // ASSERT leaves the test here when no failure is present; the two lines below
            // dereference result.failure and need one.
            ASSERT_TRUE(result.failure) << c.name;
            EXPECT_EQ(result.failure->message, c.message) << c.name;
            EXPECT_EQ(result.failure->kind, FailureKind::FloatingPoint) << c.name;
        }
        EXPECT_TRUE(floatingPointDisagreements().empty()) << c.name << ": " << floatingPointDisagreements().front();
        // Emptied after each case so that a difference is reported under the name of the case that
        // caused it.
        clearFloatingPointDisagreements();
    }
}

// ---------------------------------------------------------------- the sweep

// Problems spoiled at random with one to three values at the edges of the
// range of a double, on every crystal system and correction code: the
// refinements end wherever they end, and at every check the two records
// must agree.
Problem spoiled(const Problem& base, std::mt19937_64& random) {
    // Draws one of the listed values with equal chance.
    auto pick = [&random](std::initializer_list<double> values) {
        std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
        return *(values.begin() + d(random));
    };
    // Draws an index from 0 to n - 1. n must be at least 1, since 0 - 1 wraps round to the largest
    // size_t.
    auto any = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    Problem p = base;
    // The draw from 0 to 7 plus 1 gives the codes 1 to 8; the correction code below likewise runs
    // from 1 to 5.
    p.crystalSystem = CrystalSystem{static_cast<std::int32_t>(1 + any(8))};
    p.correction.code = CorrectionCode{static_cast<std::int32_t>(1 + any(5))};
    InstrumentConstants& k = p.correction.constants;
    CellDimensions& t = p.trialCell;
    const double edges[] = {0.0, 1e-320, 1e-300, 1e-160, 1e160, 1e200, 1e300, 1e308, -1e308};
    // The random sign applies to zero too, giving -0.0. The two draws stand on either side of a
    // multiplication, whose operands C++ may evaluate in either order, so the same seed can give
    // other problems under another compiler.
    auto edge = [&] { return (any(2) == 0 ? 1.0 : -1.0) * edges[any(std::size(edges))]; };
    const int spoils = 1 + static_cast<int>(any(3));
    for (int s = 0; s < spoils; ++s) {
        // Drawn on every pass, even when the chosen case spoils no line. Moving it into the cases
        // would shift all later random numbers and change the sweep. The problem must have at
        // least one line.
        ObservedLine& line = p.lines[any(p.lines.size())];
        switch (any(10)) {
            case 0: k.zeroError = edge(); break;
            case 1: k.ssd = edge(); break;
            case 2: k.mu = edge(); break;
            case 3: p.radius = edge(); break;
            case 4: p.wavelength = pick({0.0, 1e-320, 1e-200, 1e-150, 1e155, 1e160, 1e308, -1.54, 3.0, 100.0}); break;
            case 5: *(&t.a + any(3)) = edge(); break;
            case 6: *(&t.alpha + any(3)) = pick({0.0, 180.0, 120.0, 60.0, 1e308, 360.0, 10.0, 170.0, 90.0000001}); break;
            case 7: line.weight = edge(); break;
            case 8: line.twoThetaObs = pick({179.99, 180.0, 1e-4, 1e308, 360.0, 1e-320, 400.0, -30.0}); break;
            default: line.h = line.k = line.l = 0; break;
        }
    }
    return p;
}

TEST_F(FpWatch, SpoiledProblemsAgreeWithTheFlagsAtEveryCheck) {
    const std::vector<std::string> bases = {kSilicon, kQuartzOnHexagonalAxesAsRhombohedral,
                                            silicon("", "5.43 5.43 5.43 90 90 90", "5 6 7 80 100 95"),
                                            silicon("", "5.43 5.43 5.43 90 90 90", "5.43 5.43 5.43 90 90 120")};
    // A fixed seed makes the sweep repeatable with the same build.
    std::mt19937_64 random(20261222);
    int failures = 0, disagreeing = 0;
    std::string first;
    for (int run = 0; run < 12000; ++run) {
        // The four texts are taken in turn, 3000 runs each.
        const std::string& text = bases[static_cast<std::size_t>(run) % bases.size()];
        CorrectionChoice choice;
        // The code chosen for reading does not matter to the refinement, as spoiled() replaces it.
        choice.code = CorrectionCode::None;
        const ReadOutcome read = readProblem(text, "TEST.TRV", choice);
        ASSERT_FALSE(read.failure);
        const Problem problem = spoiled(read.problem, random);
        const Result result = refine(problem);
        if (result.failure && result.failure->kind == FailureKind::FloatingPoint) ++failures;
        if (!floatingPointDisagreements().empty()) {
            // Counts runs, not single differences, and describes only the first such run. The run
            // number alone does not recreate the problem: the generator carries on from run to
            // run, so the loop must be replayed from 0.
            if (disagreeing++ == 0) {
                first = "run " + std::to_string(run) + " (system " + std::to_string(codeOf(problem.crystalSystem)) +
                        ", code " + std::to_string(codeOf(problem.correction.code)) + "): " +
                        floatingPointDisagreements().front() +
                        (result.failure ? "; the run ended: " + result.failure->message : "; the run completed");
            }
            clearFloatingPointDisagreements();
        }
    }
    EXPECT_EQ(disagreeing, 0) << first;
    // Guards against an empty success: if the spoiled values stopped causing errors, the records
    // would agree trivially. The bound is a third of the 12000 runs.
    EXPECT_GT(failures, 4000) << "the sweep should end many refinements with a floating-point error";
}

// A loop of lines checked once at its end must end where a check after every
// line would: at the first line that raised an event or threw, with that
// line's message, from the state restart() puts back.
TEST_F(FpWatch, LinesCheckedOnceEndAtTheFirstLineThatFailed) {
    struct Case {
        const char* what;
        int eventLine;  // 0: none
        int throwLine;  // 0: none
        const char* expected;  // the message, or "" for a clean loop
    };
    const Case cases[] = {
        {"a clean loop", 0, 0, ""},
        {"an overflow on line 3", 3, 0, "floating-point error: overflow in line 3"},
        {"an overflow on the last line", 6, 0, "floating-point error: overflow in line 6"},
        {"an overflow before a throw", 2, 5, "floating-point error: overflow in line 2"},
        {"a throw before an overflow", 5, 2, "refused at line 2"},
        {"a throw on the line of the overflow", 4, 4, "floating-point error: overflow in line 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearFloatingPointFlags();
        double sum = 0.0;
        int restarts = 0, linesRun = 0;
        std::string message;
        try {
            // The arguments are the number of lines, the work for one line (numbered from 1), the
            // restart, and the name of a line for the message.
            forEachLineChecked(
                6,
                [&](int i) {
                    ++linesRun;
                    // Added before the event or the throw, so the failing line is counted in the
                    // sum as well.
                    sum = sum + i;
                    if (i == c.eventLine) watched(vHuge * vHuge);
                    if (i == c.throwLine && !anyFloatingPointEvent()) {
                        throw InputError("refused at line " + std::to_string(i));
                    }
                },
                [&] {
                    ++restarts;
                    sum = 0.0;
                },
                [](int i) { return "line " + std::to_string(i); });
        } catch (const CohencellError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.expected);
        if (c.eventLine == 0 && c.throwLine == 0) {
            EXPECT_EQ(restarts, 0);
            // Six calls show that a clean loop is run once, with no second, checked pass.
            EXPECT_EQ(linesRun, 6);
            EXPECT_EQ(sum, 21.0);
        } else {
            EXPECT_EQ(restarts, 1);
            // The checked run starts from the state put back: the lines up
            // to the failing one, once each.
            const int failing = message.find("refused") != std::string::npos ? c.throwLine : c.eventLine;
            EXPECT_EQ(sum, failing * (failing + 1) / 2.0);
        }
    }
    EXPECT_TRUE(floatingPointDisagreements().empty());
}

// ---------------------------------------------------------------- the caller's flags

// A refinement leaves the caller's floating-point flags as it found them:
// those raised before it stay raised (the inexact and underflow flags too),
// and none of its own, not even those of a floating-point failure, leak out.
TEST_F(FpWatch, RefinementRestoresTheCallersFlags) {
    const char* kQuartz =
        "alpha-Quartz\n1.540598 173.0\n4\n4.91 4.91 5.40 90 90 120\n"
        " 1  0  0   20.860 1.0\n 1  0  1   26.640 1.0\n 1  1  0   36.544 1.0\n 1  0  2   39.465 1.0\n";
    const ReadOutcome good = readProblem(kQuartz, "Q.TRV", CorrectionChoice{CorrectionCode::None, {}});
    ASSERT_FALSE(good.failure);
    Problem failing = good.problem;
    failing.wavelength = 1e-320;  // 1/d^2 of every line overflows
    // Overflow and underflow are paired with FE_INEXACT because feraiseexcept may raise inexact
    // along with either. Listed alone, they could leave more flags set than the value compared
    // below.
    const int kinds[] = {0, FE_INEXACT | FE_UNDERFLOW, FE_INVALID, FE_DIVBYZERO | FE_OVERFLOW | FE_INEXACT};
    // Pointers, not copies, so that p == &failing tells which problem is being run.
    for (const Problem* p : std::initializer_list<const Problem*>{&good.problem, &failing}) {
        for (const int before : kinds) {
            // Reading the text or an earlier pass may have left flags set; they must go before the
            // chosen set is raised.
            std::feclearexcept(FE_ALL_EXCEPT);
            if (before != 0) std::feraiseexcept(before);
            const Result r = refine(*p);
            EXPECT_EQ(p == &failing, r.failure.has_value());
            // Compares the whole set of flags, so both a lost flag of the caller and a leaked one
            // of the refinement fail the test.
            EXPECT_EQ(before, std::fetestexcept(FE_ALL_EXCEPT)) << "flags " << before << " before, "
                                                                 << (p == &failing ? "failing" : "good") << " problem";
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace cohencell
