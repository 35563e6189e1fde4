// The parenthesis notation against cases worked by hand from the IUCr rule:
// two significant digits of the esd when they are 19 or less, else one, the
// value rounded to the same place, half away from zero on the decimal text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "writers/esd.hpp"

namespace {

using cohencell::writers::formatAtPlace;
using cohencell::writers::formatShortest;
using cohencell::writers::formatTrimmed;
using cohencell::writers::formatWithEsd;

struct EsdCase {
    const char* expected;
    double value;
    double esd;
};

TEST(EsdNotation, TableOfCases) {
    const EsdCase cases[] = {
        {"5.431179(3)", 5.4311794, 0.0000031},    // silicon: one digit
        {"4.91339(15)", 4.913386, 0.000152},     // 15 <= 19: two digits
        {"4.9134(2)", 4.913386, 0.000198},       // 20 > 19: one digit
        {"4.91339(19)", 4.913386, 0.000194},     // the boundary: 19 is kept
        {"4.9134(2)", 4.913386, 0.000195},       // 19.5 rounds to 20: one digit, (2)
        {"4.9134(2)", 4.913386, 0.00024},        // 24: one digit
        {"4.9134(3)", 4.913386, 0.00025},        // one digit, half away from zero
        {"4.91339(10)", 4.913386, 0.0000995},    // 99.5 -> 100: two digits 10 a place up
        {"4.913(1)", 4.913386, 0.00096},         // 96 -> one digit 10: quoted (1) a place up
        {"4.91339(11)", 4.913386, 0.000105},     // 10.5 -> 11
        {"113.014(2)", 113.01368, 0.0021},
        {"113.0(13)", 113.01368, 1.3},           // esd above 1: still in the last digit
        {"113(2)", 113.01368, 2.3},
        {"113(3)", 113.01368, 2.5},
        {"1230(30)", 1234.5, 25.0},              // the esd in units of the value
        {"1200(100)", 1234.5, 96.0},
        {"-0.0123(4)", -0.012345, 0.00041},      // negative values round away from zero
        {"0.0000(2)", -0.0000012, 0.00021},      // no minus sign on a zero
        {"90.000(12)", 90.0, 0.012},
        {"0.0015(4)", 0.00145, 0.0004},          // half away from zero on the decimal text
        {"5.4311794", 5.4311794, 0.0},           // no esd: the value alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, formatWithEsd(c.value, c.esd)) << "value " << c.value << " esd " << c.esd;
    }
}

TEST(EsdNotation, NoDigitsForAnEsdThatIsNotPositive) {
    EXPECT_EQ("2.5", formatWithEsd(2.5, -0.1));
    EXPECT_EQ("2.5", formatWithEsd(2.5, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ("2.5", formatWithEsd(2.5, std::numeric_limits<double>::infinity()));
}

TEST(DecimalText, ShortestRoundTripInPositionalNotation) {
    const std::pair<const char*, double> cases[] = {
        {"1.540598", 1.540598}, {"0.00001", 1e-5}, {"123000", 1.23e5}, {"0", 0.0},
        {"-0.5", -0.5},         {"0.1", 0.1},      {"10.43", 20.86 / 2.0},
    };
    for (const auto& [expected, value] : cases) EXPECT_EQ(expected, formatShortest(value)) << value;
    const double x = 5.431179345712;
    EXPECT_EQ(x, std::stod(formatShortest(x)));
}

TEST(DecimalText, RoundedToAPlace) {
    EXPECT_EQ("90.000", formatAtPlace(89.99996, -3));
    EXPECT_EQ("2.28149", formatAtPlace(2.281485, -5));  // the decimal tie rounds up
    EXPECT_EQ("0.000", formatAtPlace(-0.0004, -3));
    EXPECT_EQ("-0.001", formatAtPlace(-0.0005, -3));
    EXPECT_EQ("1000", formatAtPlace(999.5, 0));
    EXPECT_EQ("0", formatAtPlace(0.04, 1));
    EXPECT_EQ("90", formatTrimmed(90.0000000001, -3));
    EXPECT_EQ("120", formatTrimmed(119.99999999, -3));
    EXPECT_EQ("109.471", formatTrimmed(109.4712206, -3));
    EXPECT_EQ("0", formatTrimmed(-0.0001, -3));
}

}  // namespace
