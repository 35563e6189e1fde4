// List-directed reading: one read of a fixed list of variables over lines.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "errors.hpp"
#include "input/free_format.hpp"
#include "test_support.hpp"

namespace cohencell {
namespace {

using testing_support::TextSource;

// Reads three reals (starting at -1, -2, -3 so untouched values show) and
// then the next line as text, to see where the following read would start.
struct RealsCase {
    const char* input;
    std::array<double, 3> expected;
    const char* nextLine;  // nullptr: the source is exhausted
};

class ReadThreeReals : public testing::TestWithParam<RealsCase> {};

TEST_P(ReadThreeReals, FillsValuesAndStopsAtTheRightLine) {
    const RealsCase& c = GetParam();
    TextSource text(c.input);
    std::array<double, 3> v = {-1.0, -2.0, -3.0};
    const std::array fields = {FreeField::ofReal(v[0], "x"), FreeField::ofReal(v[1], "y"),
                               FreeField::ofReal(v[2], "z")};
    ASSERT_EQ(ReadResult::Complete, readFreeFormat(text.source(), fields)) << c.input;
    EXPECT_EQ(c.expected, v) << c.input;
    std::string next;
    const bool more = text.source().nextLine(next);
    if (c.nextLine == nullptr) {
        EXPECT_FALSE(more) << c.input;
    } else {
        EXPECT_EQ(c.nextLine, next) << c.input;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReadThreeReals,
    testing::Values(
        // separators: blanks, tabs, commas with or without blanks around them
        RealsCase{"1 2 3\nNEXT", {1, 2, 3}, "NEXT"}, RealsCase{"1\t2\t 3", {1, 2, 3}, nullptr},
        RealsCase{"1,2,3", {1, 2, 3}, nullptr}, RealsCase{" 1 , 2 ,3 ", {1, 2, 3}, nullptr},
        // a read goes on over lines, blank lines passed over
        RealsCase{"1\n\n   \n2 3\nNEXT", {1, 2, 3}, "NEXT"}, RealsCase{"1 2\n\t\n3 4 5\nNEXT", {1, 2, 3}, "NEXT"},
        // the rest of the last line is discarded
        RealsCase{"1 2 3 4 5\nNEXT", {1, 2, 3}, "NEXT"}, RealsCase{"1 2 3 junk *\nNEXT", {1, 2, 3}, "NEXT"},
        // empty values leave their variable unchanged
        RealsCase{"1,,3", {1, -2, 3}, nullptr}, RealsCase{",2,3", {-1, 2, 3}, nullptr},
        RealsCase{"1, ,3", {1, -2, 3}, nullptr}, RealsCase{",,,", {-1, -2, -3}, nullptr},
        // a comma at a line end, then a value: no empty value in between
        RealsCase{"1,\n2,3", {1, 2, 3}, nullptr}, RealsCase{"1 2\n,3", {1, 2, 3}, nullptr},
        // a slash ends the read at once
        RealsCase{"1 /\nNEXT", {1, -2, -3}, "NEXT"}, RealsCase{"1,2/3", {1, 2, -3}, nullptr},
        RealsCase{"/", {-1, -2, -3}, nullptr},
        // repeats
        RealsCase{"3*0.5", {0.5, 0.5, 0.5}, nullptr}, RealsCase{"2*7 9", {7, 7, 9}, nullptr},
        RealsCase{"2* 9", {-1, -2, 9}, nullptr}, RealsCase{"1 5*4\nNEXT", {1, 4, 4}, "NEXT"},
        RealsCase{"2*,9", {-1, -2, 9}, nullptr},
        // real forms
        RealsCase{"1.5E2 1.5d2 1.5+2", {150, 150, 150}, nullptr}, RealsCase{"1.5e-1 1.5D+1 15-1", {0.15, 15, 1.5}, nullptr},
        RealsCase{".5 5. -0.25", {0.5, 5, -0.25}, nullptr}, RealsCase{"+7 -7 7", {7, -7, 7}, nullptr}));

struct ErrorCase {
    const char* input;
    const char* messagePart;
};

TEST(FreeFormat, RefusesInvalidValuesNamingLineFieldAndText) {
    const ErrorCase cases[] = {
        {"1.0 2 3", "TEST.TRV line 1: expected an integer for i, found '1.0'"},
        {"\n1 x 3", "TEST.TRV line 2: expected an integer for j, found 'x'"},
        {"1 2 3e1", "expected an integer for k, found '3e1'"},
        {"99999999999 1 1", "found '99999999999' (beyond the range of a 32-bit integer)"},
        {"2147483648 1 1", "found '2147483648' (beyond the range"},
        {"0*1 1 1", "repeat count"},
        {"-2*1 1 1", "repeat count"},
        {"1 2 3*4*5", "found '4*5'"},
        {"+ 1 1", "found '+'"},
        {"1 2 \x01", "found '\\x01'"},
    };
    for (const auto& c : cases) {
        TextSource text(c.input);
        std::int32_t i = 0, j = 0, k = 0;
        const std::array fields = {FreeField::ofInteger(i, "i"), FreeField::ofInteger(j, "j"),
                                   FreeField::ofInteger(k, "k")};
        testing_support::expectErrorContaining<InputError>([&] { readFreeFormat(text.source(), fields); },
                                                           c.messagePart, c.input);
    }
}

TEST(FreeFormat, IntegersAcceptTheirWholeRange) {
    TextSource text("-2147483648 2147483647 +0");
    std::int32_t i = 1, j = 1, k = 1;
    const std::array fields = {FreeField::ofInteger(i, "i"), FreeField::ofInteger(j, "j"), FreeField::ofInteger(k, "k")};
    ASSERT_EQ(ReadResult::Complete, readFreeFormat(text.source(), fields));
    EXPECT_EQ(-2147483647 - 1, i);
    EXPECT_EQ(2147483647, j);
    EXPECT_EQ(0, k);
}

TEST(FreeFormat, RealsBeyondTheDoubleRangeAreInvalid) {
    double v = 0.0;
    EXPECT_FALSE(parseReal("1e999", v));
    EXPECT_FALSE(parseReal("-1.0D400", v));
    EXPECT_FALSE(parseReal("1.5e", v));
    EXPECT_FALSE(parseReal(".", v));
    EXPECT_FALSE(parseReal("1.2.3", v));
    EXPECT_FALSE(parseReal("1,5", v));
    // Many digits are fine while the value fits.
    ASSERT_TRUE(parseReal("1" + std::string(300, '0'), v));
    EXPECT_EQ(1e300, v);
    ASSERT_TRUE(parseReal("0." + std::string(200, '0') + "1", v));
    EXPECT_EQ(1e-201, v);
}

// The same text in the form strtod reads: D for E, and an E put in front of
// an exponent introduced by its sign alone (1.5+2).
std::string forStrtod(std::string text) {
    for (char& c : text) {
        if (c == 'd' || c == 'D') c = 'e';
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((text[i] == '+' || text[i] == '-') && text[i - 1] != 'e' && text[i - 1] != 'E') {
            text.insert(i, 1, 'e');
            break;
        }
    }
    return text;
}

// Every accepted real is the double strtod gives, to the bit (the sign of
// zero included): on both sides of the limits of the exact shortcut (2^53 for
// the digits, 10^22 for the scale, 19 significant digits) and for values
// whose rounding takes every digit.
TEST(FreeFormat, RealsAreTheCorrectlyRoundedDoubles) {
    const char* texts[] = {
        "0.1", "0.3", "47.300", "9.9050", "1.5d-2", "15-1", "1.5+2", "+.5", "5.", "-0", "-0.0D0", "+0e5", "0e999",
        "1e22", "1e23", "1e-22", "1e-23", "3e22", "7e-23", "1.5e+0022", "1e0000000000000000000000000001",
        "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995", "9007199254740992e22",
        "9007199254740993e-22", "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
        "0.12345678901234567890", "000000000000000000000000123.5", "0.0000000000000000000000000123",
        "100000000000000000000000", "4503599627370496.5", "4503599627370497.5", "2.2250738585072011e-308",
        "2.2250738585072014e-308", "4.9406564584124654e-324", "2e-324", "1e-400", "1.7976931348623157e308",
        "1.7976931348623158e308", "0.1000000000000000055511151231257827021181583404541015625",
        "0.1000000000000000055511151231257827021181583404541015624", "-123.456D-7",
    };
    for (const char* text : texts) {
        const double expected = std::strtod(forStrtod(text).c_str(), nullptr);
        double v = -99.0;
        ASSERT_TRUE(parseReal(text, v)) << text;
        EXPECT_EQ(0, std::memcmp(&expected, &v, sizeof v)) << text << ": " << v << " against strtod " << expected;
    }
}

TEST(FreeFormat, RealFormsThatAreRefusedLeaveTheValue) {
    const char* texts[] = {"", "+", "-", ".", "e5", ".e1", "1e", "1e+", "1.5+", "1.5-", "1ee1", "1e1.5", "1d",
                           "1e5x", "1.2.3", "1,5", "--1", "1 2", "12345678901234567890x", "1.5e+-2", "0x10",
                           "inf", "nan", "1.7976931348623159e308", "-1e309"};
    for (const char* text : texts) {
        double v = -99.0;
        EXPECT_FALSE(parseReal(text, v)) << '"' << text << '"';
        EXPECT_EQ(-99.0, v) << '"' << text << '"';
    }
}

TEST(FreeFormat, EndOfInputBeforeOrInsideARead) {
    for (const char* input : {"", "\n  \n", "1 2", "1\n\n"}) {
        TextSource text(input);
        double x = 0.0, y = 0.0, z = 0.0;
        const std::array fields = {FreeField::ofReal(x, "x"), FreeField::ofReal(y, "y"), FreeField::ofReal(z, "z")};
        EXPECT_EQ(ReadResult::EndOfInput, readFreeFormat(text.source(), fields)) << '"' << input << '"';
    }
}

// Lines of values and blanks only, short ones (read from a mask of their
// blanks) and ones over 64 bytes (read byte by byte) mixed: each read of n
// reals takes the next n values from the lines, one after the other, and
// drops the rest of the line it ended on; its trace says where each value
// came from and where the dropped rest begins. The expected reads are worked
// out here from the values as they were laid out.
TEST(FreeFormat, ValuesAndBlanksAreReadAsTheyWereLaidOut) {
    std::mt19937 random(3);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const char* const kBlanks[] = {" ", "  ", "\t", " \t ", "     "};
    for (int trial = 0; trial < 300; ++trial) {
        struct Placed {
            std::string text;
            int line;
            std::size_t end;  // where it ends on its line
        };
        std::vector<Placed> placed;
        std::vector<std::size_t> lineLength;
        std::string text;
        const int lines = pick(1, 8);
        for (int line = 1; line <= lines; ++line) {
            std::string row;
            const std::size_t firstOnLine = placed.size();
            const int count = pick(0, 7);
            const int width = pick(0, 3) == 0 ? 70 : 0;  // some lines made long with blanks
            for (int k = 0; k < count; ++k) {
                row += k == 0 && pick(0, 1) == 0 ? "" : kBlanks[pick(0, 4)];
                std::string value = std::to_string(pick(-999, 9999));
                if (pick(0, 1) == 0) {
                    value += '.';
                    value += std::to_string(pick(0, 999));
                }
                if (pick(0, 4) == 0) {
                    value += 'e';
                    value += std::to_string(pick(-5, 5));
                }
                row += value;
                placed.push_back({value, line, row.size()});
            }
            if (pick(0, 4) == 0 && row.size() < 64) {
                // Exactly 64 bytes, the last of them a value's: blanks go in front.
                const std::size_t shift = 64 - row.size();
                row.insert(0, shift, ' ');
                for (std::size_t k = firstOnLine; k < placed.size(); ++k) placed[k].end += shift;
            }
            if (pick(0, 1) == 0) row += kBlanks[pick(0, 4)];
            if (row.size() < static_cast<std::size_t>(width)) row.append(static_cast<std::size_t>(width) - row.size(), ' ');
            if (pick(0, 5) == 0 && row.size() < 64) row.append(64 - row.size(), ' ');  // 64 bytes, blanks at the end
            lineLength.push_back(row.size());
            text += row + (pick(0, 3) == 0 ? "\r\n" : "\n");
        }
        const int n = pick(1, 5);
        TextSource source(text);
        std::size_t nextValue = 0;
        int lastLine = 0;  // the line the previous read ended on: the next starts after it
        while (true) {
            std::array<double, 5> v{};
            std::vector<FreeField> fields;
            for (int k = 0; k < n; ++k) fields.push_back(FreeField::ofReal(v[static_cast<std::size_t>(k)], "v"));
            ReadTrace trace;
            while (nextValue < placed.size() && placed[nextValue].line <= lastLine) ++nextValue;
            const ReadResult result = readFreeFormat(source.source(), fields, &trace);
            std::string context = "trial ";
            context += std::to_string(trial);
            context += ", value ";
            context += std::to_string(nextValue);
            if (nextValue + static_cast<std::size_t>(n) > placed.size()) {
                EXPECT_EQ(ReadResult::EndOfInput, result) << context;
                break;
            }
            ASSERT_EQ(ReadResult::Complete, result) << context;
            for (int k = 0; k < n; ++k) {
                const Placed& value = placed[nextValue + static_cast<std::size_t>(k)];
                EXPECT_EQ(std::strtod(value.text.c_str(), nullptr), v[static_cast<std::size_t>(k)]) << context << ": " << value.text;
                EXPECT_EQ(value.line, trace.lines[static_cast<std::size_t>(k)]) << context;
            }
            const Placed& last = placed[nextValue + static_cast<std::size_t>(n) - 1];
            EXPECT_EQ(placed[nextValue].line, trace.firstLine) << context;
            EXPECT_EQ(last.line, trace.lastLine) << context;
            EXPECT_EQ(last.end, trace.unreadFrom) << context;
            EXPECT_EQ(lineLength[static_cast<std::size_t>(last.line - 1)], trace.line.size()) << context;
            EXPECT_FALSE(trace.endedBySlash) << context;
            lastLine = last.line;
        }
    }
}

}  // namespace
}  // namespace cohencell
