// The fast formatting (report/format.cpp, format_sixteen.cpp, std::to_chars)
// against the first method (format_oracle.cpp, glibc's exact printf):
// identical text on a randomized table of millions of doubles over every
// magnitude and every width/decimals pair the reports use, on the half-way
// cases of both roundings, on the carries, on powers of ten, subnormals and
// signed zeros.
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

#include "report/uint128.hpp"
#include "format_comparison.hpp"
#include "format_oracle.hpp"
#include "report/fixed_fields.hpp"
#include "report/format.hpp"

namespace cohencell {
namespace {

using namespace format_comparison;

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
        Uint128 five = 1;
        for (int i = 0; i < j; ++i) five *= 5;
        const Uint128 low = (static_cast<Uint128>(10000000000000000u) + five - 1) / five;
        const Uint128 high = static_cast<Uint128>(100000000000000000u) / five;
        const std::uint64_t mMax = std::uint64_t{1} << 53;
        if (low >= mMax) continue;
        const std::uint64_t lo = static_cast<std::uint64_t>(low);
        const std::uint64_t hi = high < mMax ? static_cast<std::uint64_t>(high) : mMax;
        if (hi <= lo) continue;
        for (long i = 0; i < n / 2; ++i) {
            const std::uint64_t m = (lo + random() % (hi - lo)) | 1u;  // odd: exactly j binary places
            const Uint128 digits = static_cast<Uint128>(m) * five;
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
        Uint128 five = 1;
        for (int i = 0; i < j; ++i) five *= 5;
        for (long i = 0; i < n; ++i) {
            const std::uint64_t m = ((std::uint64_t{1} << 53) - 1 - random() % (std::uint64_t{1} << 50)) | 1u;
            const double v = std::ldexp(static_cast<double>(static_cast<std::uint64_t>(
                                            (static_cast<Uint128>(10000000000000000u) / five) + m % 1000000)),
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
