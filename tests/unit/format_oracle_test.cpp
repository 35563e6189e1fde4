// The fast formatting (report/format.cpp and format_sixteen.cpp, std::to_chars) against the first
// method (format_oracle.cpp, glibc's exact printf): identical text on a
// randomized table of millions of doubles over every magnitude and every
// width/decimals pair the reports use, on the half-way cases of both
// roundings, on the carries, on powers of ten, subnormals and signed zeros.
//
// COHENCELL_ORACLE_SCALE (a positive number, default 1) scales the random
// counts; COHENCELL_ORACLE_SEED changes the seed (default 20261222). The
// sanitizer build runs a tenth of the random counts unless the scale is set.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "format_oracle.hpp"
#include "report/fixed_fields.hpp"
#include "report/format.hpp"

namespace cohencell {
namespace {

struct Field {
    int width;
    int decimals;
};

// Every pair the cohencell report (report/sections.cpp) and the diagnosis
// (diagnose/report_text.cpp) use.
constexpr Field kFields[] = {
    {8, 6}, {8, 5}, {7, 3}, {6, 3}, {8, 3}, {7, 5}, {7, 4}, {6, 1}, {10, 5},  // report
    {8, 4}, {9, 3}, {8, 2}, {13, 4}, {13, 6},                                 // diagnosis
};

// The report's fields written by the templates of report/fixed_fields.hpp
// (constant width and decimals); false for the other pairs.
bool templatedField(double value, int width, int decimals, std::string& text) {
    char out[16];
    char* end = nullptr;
    switch (width * 100 + decimals) {
        case 806: end = writeFixedField<8, 6>(out, value); break;
        case 805: end = writeFixedField<8, 5>(out, value); break;
        case 703: end = writeFixedField<7, 3>(out, value); break;
        case 603: end = writeFixedField<6, 3>(out, value); break;
        case 803: end = writeFixedField<8, 3>(out, value); break;
        case 705: end = writeFixedField<7, 5>(out, value); break;
        case 704: end = writeFixedField<7, 4>(out, value); break;
        case 601: end = writeFixedField<6, 1>(out, value); break;
        case 1005: end = writeFixedField<10, 5>(out, value); break;
        default: return false;
    }
    text.assign(out, end);
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr double kDefaultScale = 0.1;
#else
constexpr double kDefaultScale = 1.0;
#endif

double scale() {
    const char* text = std::getenv("COHENCELL_ORACLE_SCALE");
    if (text == nullptr || *text == '\0') return kDefaultScale;
    const double value = std::strtod(text, nullptr);
    return value > 0.0 ? value : kDefaultScale;
}

std::uint64_t seed() {
    const char* text = std::getenv("COHENCELL_ORACLE_SEED");
    return (text == nullptr || *text == '\0') ? 20261222u : std::strtoull(text, nullptr, 10);
}

long scaled(long count) {
    const double n = static_cast<double>(count) * scale();
    return n < 1.0 ? 1 : static_cast<long>(n);
}

// Compares the two methods and keeps the first differences for the message.
class Comparison {
public:
    void check(double value, int width, int decimals) {
        ++count_;
        const std::string slow = oracle::formatFixed(value, width, decimals);
        std::string fast = formatFixed(value, width, decimals);
        if (fast == slow && (!templatedField(value, width, decimals, fast) || fast == slow)) return;
        ++failures_;
        if (failures_ <= 20) {
            char text[160];
            std::snprintf(text, sizeof text, "%a (%.17g) in (%d,%d): fast \"", value, value, width, decimals);
            messages_ += text + fast + "\", oracle \"" + slow + "\"\n";
        }
    }

    // The field of every pair, and a field wide enough for all 16 digits.
    void checkEverywhere(double value) {
        for (const Field& f : kFields) check(value, f.width, f.decimals);
        checkAllDigits(value);
    }

    // A field that shows all 16 significant digits (and the zeros beyond).
    void checkAllDigits(double value) {
        int decimals = 1;
        if (value != 0.0 && std::isfinite(value)) {
            const int e = static_cast<int>(std::floor(std::log10(std::fabs(value))));
            decimals = e < 16 ? 17 - e : 1;
        }
        check(value, decimals + 330, decimals);
    }

    void expectNone(const char* what) const {
        EXPECT_EQ(0, failures_) << what << ": " << failures_ << " of " << count_ << " differ, seed " << seed()
                                << ":\n" << messages_;
    }
    long count() const { return count_; }

private:
    long count_ = 0;
    long failures_ = 0;
    std::string messages_;
};

double parse(const char* text) {
    double value = 0.0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// The value and its two finite neighbours.
template <typename F>
void withNeighbours(double value, F f) {
    for (double v : {std::nextafter(value, -INFINITY), value, std::nextafter(value, INFINITY)}) {
        if (std::isfinite(v)) f(v);
    }
}

// The double nearest to (k + 1/2) x 10^-d for a random k that fills the
// field's digits (and a little beyond), negative half of the time when
// `signs`.
double halfWayPoint(std::mt19937_64& random, const Field& f, bool signs) {
    const int intRoom = f.width - f.decimals - 1;
    const std::uint64_t top = static_cast<std::uint64_t>(std::pow(10.0, intRoom + f.decimals));
    const std::uint64_t k = random() % (top + 10);
    const char* sign = signs && (random() & 1) ? "-" : "";
    char text[64];
    std::snprintf(text, sizeof text, "%s%" PRIu64 "5e-%d", sign, k, f.decimals + 1);
    return parse(text);
}

TEST(FormatOracle, RandomBitPatternsOfEveryMagnitude) {
    // Uniform over the bit patterns: every binary exponent, subnormals, both signs.
    std::mt19937_64 random(seed());
    Comparison c;
    const long n = scaled(300000);
    for (long i = 0; i < n; ++i) {
        double value;
        do {
            value = std::bit_cast<double>(random());
        } while (!std::isfinite(value));
        c.check(value, 8, 5);
        c.checkAllDigits(value);
    }
    c.expectNone("random bit patterns");
}

TEST(FormatOracle, RandomValuesInTheReportFields) {
    // Magnitudes from below the last shown decimal to beyond the field, with
    // a random 53-bit significand: each field sees its digits, its rounding,
    // its zero, its carries and its overflow.
    std::mt19937_64 random(seed() + 1);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    Comparison c;
    const long n = scaled(80000);
    for (const Field& f : kFields) {
        std::uniform_int_distribution<int> exponent(-f.decimals - 3, f.width);
        for (long i = 0; i < n; ++i) {
            const double magnitude = mantissa(random) * std::pow(10.0, exponent(random));
            const double value = (random() & 1) ? -magnitude : magnitude;
            c.check(value, f.width, f.decimals);
            if (i % 8 == 0) c.checkAllDigits(value);
        }
    }
    c.expectNone("random values in the report fields");
}

TEST(FormatOracle, HalfWayPointsOfTheShownDecimals) {
    // (k + 1/2) x 10^-d, the nearest double and its neighbours: the rounding
    // to the decimals shown, half away from zero on the 16-digit form.
    std::mt19937_64 random(seed() + 2);
    Comparison c;
    const long n = scaled(20000);
    for (const Field& f : kFields) {
        for (long i = 0; i < n; ++i) {
            withNeighbours(halfWayPoint(random, f, true), [&](double v) { c.check(v, f.width, f.decimals); });
        }
    }
    c.expectNone("half-way points of the shown decimals");
}

TEST(FormatOracle, ExactHalfWayPointsOfTheShownDecimals) {
    // odd / 2^(d+1) has d+1 decimals ending in 5: an exact tie at d decimals
    // (0.0625 at 3). Also its neighbours and its negative.
    Comparison c;
    for (const Field& f : kFields) {
        const double unit = std::ldexp(1.0, -(f.decimals + 1));
        const long limit = static_cast<long>(std::pow(10.0, f.width - f.decimals - 1) / unit) + 4;
        const long step = limit / scaled(2000) + 1;
        for (long odd = 1; odd < limit; odd += 2 * step) {
            for (int bits = 0; bits <= 4; ++bits) {
                const double value = static_cast<double>(odd) * std::ldexp(unit, -bits);
                withNeighbours(value, [&](double v) {
                    c.check(v, f.width, f.decimals);
                    c.check(-v, f.width, f.decimals);
                });
            }
        }
    }
    c.expectNone("exact half-way points of the shown decimals");
}

TEST(FormatOracle, SixteenDigitTiesAndTheirNeighbours) {
    // 17-digit decimals ending in 5 (the half-way points of the 16-digit
    // form), converted to the nearest double, with the neighbours, at every
    // decimal exponent; and the exactly representable ones, m x 2^-j with
    // m x 5^j of 17 digits (j <= 24), which must round up.
    std::mt19937_64 random(seed() + 3);
    Comparison c;
    const long n = scaled(200);
    for (int e = -323; e <= 308; ++e) {
        for (long i = 0; i < n; ++i) {
            const std::uint64_t d16 = 1000000000000000u + random() % 9000000000000000u;
            char text[64];
            std::snprintf(text, sizeof text, "%" PRIu64 "5e%d", d16, e - 16);
            const double value = parse(text);
            if (value == 0.0 || !std::isfinite(value)) continue;
            withNeighbours(value, [&](double v) { c.checkAllDigits(v); });
        }
    }
    long exact = 0;
    for (int j = 1; j <= 24; ++j) {
        unsigned __int128 five = 1;
        for (int i = 0; i < j; ++i) five *= 5;
        const unsigned __int128 low = (static_cast<unsigned __int128>(10000000000000000u) + five - 1) / five;
        const unsigned __int128 high = static_cast<unsigned __int128>(100000000000000000u) / five;
        const std::uint64_t mMax = std::uint64_t{1} << 53;
        if (low >= mMax) continue;
        const std::uint64_t lo = static_cast<std::uint64_t>(low);
        const std::uint64_t hi = high < mMax ? static_cast<std::uint64_t>(high) : mMax;
        if (hi <= lo) continue;
        for (long i = 0; i < n / 2; ++i) {
            const std::uint64_t m = (lo + random() % (hi - lo)) | 1u;  // odd: exactly j binary places
            const unsigned __int128 digits = static_cast<unsigned __int128>(m) * five;
            if (digits < 10000000000000000u || digits >= 100000000000000000u) continue;
            ++exact;
            withNeighbours(std::ldexp(static_cast<double>(m), -j), [&](double v) {
                c.checkEverywhere(v);
                c.checkEverywhere(-v);
            });
        }
    }
    EXPECT_GT(exact, scaled(200) * 5);
    c.expectNone("16-digit ties");
}

TEST(FormatOracle, CarriesPowersOfTenAndSpecialValues) {
    Comparison c;
    const double special[] = {
        0.0, -0.0, 0.9995, 0.9996, 99.9996, 9.9996, 99.99995, 999.9995, 9999.5, 99999.95, 0.0996, 0.0625,
        1.0005, 2.675, 0.1 + 0.2, 0.00049999, 0.0005, 0.00005, 0.000005, 0.0000005, 0.05, 0.5, 0.25,
        9.9999999999999995, 0.99999999999999995, 0.99999999999999994, 99999999.999999995,
        9999999999999999.0, 9999999999999998.0, 10000000000000001.0, 9999999999999999.5, 1e16, 1e17, 1e16 - 1,
        1e16 + 2, 1e17 - 16, 1e17 + 16, 99999999999999984.0, 99999999999999992.0, 12345678901234567.0,
        1234567890123456.5, 123456789012345678.0, 1e20, 1e22, 1e23, 1e300, 1e-300,
        DBL_MIN, DBL_MAX, DBL_TRUE_MIN, DBL_MIN * (1 - DBL_EPSILON), 2 * DBL_TRUE_MIN, 3 * DBL_TRUE_MIN,
        std::numeric_limits<double>::denorm_min() * 12345, 5.431179, 12.99302, 1.5405929, 160.2065,
    };
    for (double v : special) {
        withNeighbours(v, [&](double x) {
            c.checkEverywhere(x);
            c.checkEverywhere(-x);
        });
    }
    // Powers of ten and the values just below them (a carry into a new
    // digit), for every decimal exponent of a double.
    for (int e = -323; e <= 308; ++e) {
        char text[32];
        std::snprintf(text, sizeof text, "1e%d", e);
        const double p = parse(text);
        withNeighbours(p, [&](double x) { c.checkEverywhere(x); });
        for (const char* form : {"9.999999999999999e%d", "9.9999999999999995e%d", "9.99999999999999949e%d",
                                 "9.99999999999999951e%d", "1.0000000000000005e%d", "5e%d", "4.9999999999999995e%d"}) {
            std::snprintf(text, sizeof text, form, e);
            withNeighbours(parse(text), [&](double x) { c.checkEverywhere(x); });
        }
    }
    // Every field's carries: 10^k - half a unit of the last decimal, for each
    // number of integer digits, and the ones that overflow the field.
    for (const Field& f : kFields) {
        for (int k = -f.decimals; k <= f.width; ++k) {
            char text[64];
            std::snprintf(text, sizeof text, "%.*f", f.decimals + 1 + (k < 0 ? -k : 0),
                          std::pow(10.0, k) - 0.5 * std::pow(10.0, -f.decimals));
            withNeighbours(parse(text), [&](double x) {
                c.check(x, f.width, f.decimals);
                c.check(-x, f.width, f.decimals);
            });
        }
    }
    // Subnormals: all small multiples of the smallest, and random ones.
    std::mt19937_64 random(seed() + 4);
    for (int i = 1; i < 2000; ++i) c.checkAllDigits(i * DBL_TRUE_MIN);
    for (long i = 0; i < scaled(20000); ++i) {
        c.checkAllDigits(std::bit_cast<double>(random() & ((std::uint64_t{1} << 52) - 1)));
    }
    // Integers around 10^16 and 10^17, where the 16-digit form drops digits.
    for (long i = -1000; i <= 1000; ++i) {
        c.checkEverywhere(1e16 + 2.0 * static_cast<double>(i));
        c.checkEverywhere(1e17 + 16.0 * static_cast<double>(i));
        c.checkAllDigits(1e15 + 0.125 * static_cast<double>(i));
    }
    EXPECT_GT(c.count(), 100000);
    c.expectNone("carries, powers of ten and special values");
}

TEST(FormatOracle, TheIntegerPathAgreesWithTheToCharsPath) {
    // The two ways to the 16-digit form (format_sixteen.cpp) on the range where the
    // exact integer one applies: random significands at every binary exponent,
    // the exact 16-digit ties (m x 2^-j) and their neighbours.
    std::mt19937_64 random(seed() + 5);
    long compared = 0, differ = 0;
    std::string messages;
    auto compare = [&](double v) {
        std::uint64_t a = 0;
        int ea = 0, eb = 0;
        if (!detail::sixteenDigitsByIntegers(v, a, ea)) return;
        const std::uint64_t b = detail::sixteenDigitsByToChars(v, eb);
        ++compared;
        if (ea == eb && a == b && a >= 1000000000000000u && a < 10000000000000000u) return;
        if (++differ <= 20) {
            char text[160];
            std::snprintf(text, sizeof text, "%a: integers %" PRIu64 " e%d, to_chars %" PRIu64 " e%d\n", v, a, ea, b, eb);
            messages += text;
        }
    };
    const long n = scaled(20000);
    for (int exponent = -40; exponent <= 56; ++exponent) {
        for (long i = 0; i < n; ++i) {
            const std::uint64_t m = (std::uint64_t{1} << 52) | (random() & ((std::uint64_t{1} << 52) - 1));
            compare(std::ldexp(static_cast<double>(m), exponent - 52));
        }
    }
    for (int j = 1; j <= 24; ++j) {
        unsigned __int128 five = 1;
        for (int i = 0; i < j; ++i) five *= 5;
        for (long i = 0; i < n; ++i) {
            const std::uint64_t m = ((std::uint64_t{1} << 53) - 1 - random() % (std::uint64_t{1} << 50)) | 1u;
            const double v = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(
                                            (static_cast<unsigned __int128>(10000000000000000u) / five) + m % 1000000)),
                                        -j);
            withNeighbours(v, compare);
        }
    }
    // Where path 1 stops: it covers 2^-36 to 2^54 (1.5e-11 to 1.8e16).
    for (double v : {std::ldexp(1.0, -36), 1e-10, 0.1, 1.0, 9.999e15, 1e16, std::ldexp(1.0, 54) - 4}) {
        std::uint64_t a = 0;
        int e = 0;
        EXPECT_TRUE(detail::sixteenDigitsByIntegers(v, a, e)) << v;
    }
    for (double v : {std::ldexp(1.0, -36) * (1 - DBL_EPSILON), std::ldexp(1.0, 54), DBL_MIN, DBL_MAX}) {
        std::uint64_t a = 0;
        int e = 0;
        EXPECT_FALSE(detail::sixteenDigitsByIntegers(v, a, e)) << v;
    }
    EXPECT_GT(compared, scaled(20000) * 90);
    EXPECT_EQ(0, differ) << differ << " of " << compared << " differ, seed " << seed() << ":\n" << messages;
}

TEST(FormatOracle, IntegersOfEveryLength) {
    // Random 32-bit integers of every length (a uniform number of bits), the
    // ends of the range and the powers of ten around each width.
    std::mt19937_64 random(seed() + 6);
    std::vector<int> values = {0, -1, 1, 9, 10, -9, -10, 99, 100, -99, -100, 999, 1000, -999, -1000,
                               std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int p = 1, i = 0; i < 9; ++i, p *= 10) {
        for (int v : {p - 1, p, p + 1}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (long i = 0; i < scaled(200000); ++i) {
        const int bits = static_cast<int>(random() % 32);
        const int v = static_cast<int>(static_cast<std::uint32_t>(random()) >> bits);
        values.push_back((random() & 1) || v == std::numeric_limits<int>::min() ? v : -v);
    }
    long differ = 0;
    std::string messages;
    for (int v : values) {
        for (int width = 1; width <= 12; ++width) {
            const std::string fast = formatInteger(v, width), slow = oracle::formatInteger(v, width);
            if (fast == slow) continue;
            if (++differ <= 20) messages += std::to_string(v) + " in " + std::to_string(width) + ": \"" + fast + "\"\n";
        }
        // The widths the report writes with a constant (fixed_fields.hpp).
        char out[8];
        const std::pair<int, std::string> templated[] = {
            {2, std::string(out, writeIntegerField<2>(out, v))},
            {3, std::string(out, writeIntegerField<3>(out, v))},
            {7, std::string(out, writeIntegerField<7>(out, v))},
            {8, std::string(out, writeIntegerField<8>(out, v))},
        };
        for (const auto& [width, fast] : templated) {
            if (fast == oracle::formatInteger(v, width)) continue;
            if (++differ <= 20) messages += std::to_string(v) + " in <" + std::to_string(width) + ">: \"" + fast + "\"\n";
        }
    }
    EXPECT_EQ(0, differ) << messages;
}

TEST(FormatOracle, NearTheBandWherePathZeroDeclines) {
    // Path 0 (fixed_fields.hpp) rounds w = |v| 10^d itself unless the
    // fraction of w lies within about w x 5e-16 below one half, where the
    // 16-digit form may round up: the values around (k + 1/2) 10^-d, 32
    // neighbours on each side, in every field, against the oracle; and path 0
    // declines there only, seldom elsewhere.
    std::mt19937_64 random(seed() + 7);
    Comparison c;
    long declined = 0, accepted = 0;
    const long n = scaled(600);
    for (const Field& f : kFields) {
        for (long i = 0; i < n; ++i) {
            double v = halfWayPoint(random, f, false);
            for (int j = 0; j < 32; ++j) v = std::nextafter(v, 0.0);
            for (int j = 0; j <= 64; ++j, v = std::nextafter(v, INFINITY)) {
                c.check(v, f.width, f.decimals);
                c.check(-v, f.width, f.decimals);
                std::uint64_t rounded = 0;
                (detail::roundedAtDecimals(v, f.decimals, rounded) ? accepted : declined) += 1;
            }
        }
    }
    c.expectNone("near the band where path 0 declines");
    EXPECT_GT(declined, 0);
    EXPECT_GT(accepted, declined);
    // Random values in the fields: path 0 takes nearly all.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long randomDeclined = 0;
    for (long i = 0; i < scaled(100000); ++i) {
        std::uint64_t rounded = 0;
        if (!detail::roundedAtDecimals(1000.0 * unit(random), 3, rounded)) ++randomDeclined;
    }
    EXPECT_LT(randomDeclined, scaled(100000) / 1000 + 1);
}

TEST(FormatOracle, EightDigitWordsOfEveryNumberBelowTenToTheEight) {
    // fixed_fields.hpp's eightDigits against a decimal counter, for all x < 10^8.
    char counter[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    long differ = 0;
    for (std::uint32_t x = 0; x < 100000000u; ++x) {
        const std::uint64_t word = detail::eightDigits(x);
        if (std::memcmp(&word, counter, 8) != 0 && ++differ <= 5) ADD_FAILURE() << x;
        for (int i = 7; i >= 0 && ++counter[i] > '9'; --i) counter[i] = '0';
    }
    EXPECT_EQ(0, differ);
}

TEST(FormatOracle, NonFiniteValuesAreAsterisks) {
    EXPECT_EQ("********", formatFixed(INFINITY, 8, 3));
    EXPECT_EQ("******", formatFixed(-INFINITY, 6, 3));
    EXPECT_EQ("*******", formatFixed(NAN, 7, 4));
    std::string text;
    for (double v : {INFINITY, -INFINITY, NAN}) {
        ASSERT_TRUE(templatedField(v, 10, 5, text));
        EXPECT_EQ("**********", text);
    }
}

}  // namespace
}  // namespace cohencell
