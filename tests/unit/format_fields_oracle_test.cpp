// The report's fields of constant width (report/fixed_fields.hpp) against
// the oracle (format_oracle.cpp, glibc's exact printf): the integers of every
// length, the band around the half-way points where the shortcut hands a
// value to the exact method, and every word of eight digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "format_comparison.hpp"
#include "format_oracle.hpp"
#include "report/fixed_fields.hpp"
#include "report/format.hpp"

namespace cohencell {
namespace {

using namespace format_comparison;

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

}  // namespace
}  // namespace cohencell
