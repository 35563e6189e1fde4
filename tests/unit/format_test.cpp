// Fixed-width number formatting of the report. Expected texts worked by hand
// from the rounding rules (16 significant digits half up, then half away
// from zero to the decimals shown).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "report/fixed_fields.hpp"
#include "report/format.hpp"

namespace cohencell {
namespace {

struct FixedCase {
    double value;
    int width;
    int decimals;
    const char* expected;
};

class FormatFixed : public testing::TestWithParam<FixedCase> {};

TEST_P(FormatFixed, GivesExactText) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(c.expected, formatFixed(c.value, c.width, c.decimals))
        << "value " << c.value << " (" << c.width << "," << c.decimals << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixed,
    testing::Values(
        // zero, negative zero
        FixedCase{0.0, 6, 3, "  .000"}, FixedCase{0.0, 7, 4, "  .0000"}, FixedCase{-0.0, 6, 3, "  .000"},
        // no digit before the point below 1
        FixedCase{0.5, 7, 3, "   .500"}, FixedCase{-0.5, 7, 3, "  -.500"},
        // a minus sign only when a shown digit is not zero
        FixedCase{-0.0004, 6, 3, "  .000"}, FixedCase{-0.00004, 6, 3, "  .000"},
        FixedCase{-0.0006, 6, 3, " -.001"}, FixedCase{0.0006, 6, 3, "  .001"},
        // carries into the integer part, and overflow of the field
        FixedCase{0.9996, 6, 3, " 1.000"}, FixedCase{99.9996, 6, 3, "******"}, FixedCase{9.9996, 6, 3, "10.000"},
        FixedCase{0.0996, 6, 3, "  .100"},
        // half away from zero on the 16-digit form
        FixedCase{0.0625, 6, 3, "  .063"}, FixedCase{-0.0625, 6, 3, " -.063"}, FixedCase{1.0005, 6, 3, " 1.001"},
        FixedCase{2.5, 4, 0 + 1, " 2.5"}, FixedCase{0.25, 4, 1, "  .3"}, FixedCase{-0.25, 4, 1, " -.3"},
        // cell lengths: 10 to 99.99999 fill fixed(8,5); 100 does not fit
        FixedCase{5.431179, 8, 5, " 5.43118"}, FixedCase{12.99302, 8, 5, "12.99302"},
        FixedCase{100.0, 8, 5, "********"}, FixedCase{-5.0, 8, 5, "-5.00000"}, FixedCase{-10.0, 8, 5, "********"},
        // large magnitudes use zeros beyond the 16 significant digits
        FixedCase{1e20, 25, 3, "100000000000000000000.000"},
        FixedCase{123456789012345678.0, 22, 1, "  123456789012345700.0"},
        // a value just below the smallest shown digit
        FixedCase{0.00049999, 6, 3, "  .000"}, FixedCase{0.0005, 6, 3, "  .001"},
        FixedCase{1e-300, 6, 3, "  .000"},
        // wavelength, volume fields
        FixedCase{1.5405929, 8, 6, "1.540593"}, FixedCase{160.2065, 8, 3, " 160.207"},
        FixedCase{1234.5, 6, 1, "1234.5"}, FixedCase{-1234.5, 6, 1, "******"}));

TEST(FormatFixedSixteenDigits, RoundsTheSixteenDigitFormNotTheBinaryValue) {
    // 0.1 + 0.2 is 0.30000000000000004441; its 16-digit form is 0.3000000000000000.
    EXPECT_EQ(" .3000000000000000", formatFixed(0.1 + 0.2, 18, 16));
    // 2.675 is 2.67499999999999982236431605997495353221893310546875 in binary, but
    // its 16-digit form 2.675000000000000 rounds half up to 2.68.
    EXPECT_EQ("2.68", formatFixed(2.675, 4, 2));
}

// The report's fields with constant width and decimals (fixed_fields.hpp):
// the same texts, including where their path 0 hands over to writeFixed
// (more than 8 shown digits, a 16-digit tie).
template <int Width, int Decimals>
std::string field(double value) {
    char out[Width];
    return std::string(out, writeFixedField<Width, Decimals>(out, value));
}

TEST(FormatFixedField, GivesTheTextsOfFormatFixed) {
    EXPECT_EQ("  .000", (field<6, 3>(0.0)));
    EXPECT_EQ("  .000", (field<6, 3>(-0.0)));
    EXPECT_EQ("  .000", (field<6, 3>(-0.0004)));
    EXPECT_EQ(" -.001", (field<6, 3>(-0.0006)));
    EXPECT_EQ(" 1.000", (field<6, 3>(0.9996)));
    EXPECT_EQ("10.000", (field<6, 3>(9.9996)));
    EXPECT_EQ("******", (field<6, 3>(99.9996)));
    EXPECT_EQ("******", (field<6, 3>(-10.0)));
    EXPECT_EQ(" -9.999", (field<7, 3>(-9.999)));
    EXPECT_EQ("  9.999", (field<7, 3>(9.9995)));  // 9.99949999999999938...: 16 digits 9.999499999999999
    EXPECT_EQ(" 10.000", (field<7, 3>(9.99951)));
    EXPECT_EQ(" -.063", (field<6, 3>(-0.0625)));
    EXPECT_EQ(" 1.001", (field<6, 3>(1.0005)));
    EXPECT_EQ("  .3", (field<4, 1>(0.25)));
    EXPECT_EQ(" 5.43118", (field<8, 5>(5.431179)));
    EXPECT_EQ("12.99302", (field<8, 5>(12.99302)));
    EXPECT_EQ("********", (field<8, 5>(100.0)));
    EXPECT_EQ("-5.00000", (field<8, 5>(-5.0)));
    EXPECT_EQ("1.540593", (field<8, 6>(1.5405929)));
    EXPECT_EQ(" 160.207", (field<8, 3>(160.2065)));
    EXPECT_EQ("1234.5", (field<6, 1>(1234.5)));
    EXPECT_EQ("******", (field<6, 1>(-1234.5)));
    EXPECT_EQ("   8.92271", (field<10, 5>(8.922714)));
    EXPECT_EQ("   -.01175", (field<10, 5>(-0.011745)));
    EXPECT_EQ(" 999.99999", (field<10, 5>(999.99999)));
    EXPECT_EQ("1000.00000", (field<10, 5>(999.999995)));  // 9 shown digits: writeFixed
    EXPECT_EQ("1234.56789", (field<10, 5>(1234.56789)));
    EXPECT_EQ("**********", (field<10, 5>(-1234.56789)));
    EXPECT_EQ("    .00000", (field<10, 5>(1e-300)));
    EXPECT_EQ("    .00001", (field<10, 5>(0.000005)));
}

TEST(FormatIntegerField, GivesTheTextsOfFormatInteger) {
    char out[8];
    EXPECT_EQ("  0", std::string(out, writeIntegerField<3>(out, 0)));
    EXPECT_EQ(" -1", std::string(out, writeIntegerField<3>(out, -1)));
    EXPECT_EQ("-99", std::string(out, writeIntegerField<3>(out, -99)));
    EXPECT_EQ("***", std::string(out, writeIntegerField<3>(out, -100)));
    EXPECT_EQ("***", std::string(out, writeIntegerField<3>(out, 1000)));
    EXPECT_EQ(" 5", std::string(out, writeIntegerField<2>(out, 5)));
    EXPECT_EQ("-999999", std::string(out, writeIntegerField<7>(out, -999999)));
    EXPECT_EQ("*******", std::string(out, writeIntegerField<7>(out, -1000000)));
    EXPECT_EQ("9999999", std::string(out, writeIntegerField<7>(out, 9999999)));
    EXPECT_EQ("*******", std::string(out, writeIntegerField<7>(out, std::numeric_limits<int>::min())));
}

struct IntegerCase {
    int value;
    int width;
    const char* expected;
};

TEST(FormatInteger, RightJustifiesOrFillsWithAsterisks) {
    const IntegerCase cases[] = {
        {0, 3, "  0"},       {-1, 3, " -1"},        {-99, 3, "-99"},          {-100, 3, "***"},
        {999, 3, "999"},     {1000, 3, "***"},      {-999999, 7, "-999999"},  {-1000000, 7, "*******"},
        {9999999, 7, "9999999"}, {10000000, 7, "*******"}, {11, 2, "11"},
        {std::numeric_limits<int>::min(), 11, "-2147483648"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, formatInteger(c.value, c.width)) << c.value;
}

}  // namespace
}  // namespace cohencell
