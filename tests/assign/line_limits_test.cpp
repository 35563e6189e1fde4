// The limits of the line generator: settings it cannot use and cells beyond
// its limits end with a LineGenerationError that names the cell, the largest
// 2-theta and the limit, before anything is enumerated (each case returns at
// once and holds no memory; under the sanitizer build, no report). Cases
// just inside the limits are still generated whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cohencell/lines.hpp"

namespace {

using cohencell::CellDimensions;
using cohencell::LineGenerationError;
using cohencell::LineSettings;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

LineSettings settingsOf(const CellDimensions& cell, double wavelength) {
    LineSettings s;
    s.cell = cell;
    s.wavelength = wavelength;
    return s;
}

struct RefusedCase {
    const char* what;
    CellDimensions cell;
    double wavelength;    // Angstrom
    double maxTwoTheta;   // degrees
    std::vector<std::string> message;  // parts the message must hold
};

const RefusedCase kRefused[] = {
    // 543.1 for 5.431: 4/3 pi (2 sin(45 deg) / 1.5405929)^3 543.1^3 = 5.19e8 reflections up to 90 degrees.
    {"a cubic cell typed 100 times too large", {543.1, 543.1, 543.1, 90, 90, 90}, 1.5405929, 90.0,
     {"up to 2-theta 90 deg", "a = 543.1", "about 519", "beyond the limit of 2000000 reflections"}},
    // a = 1e6 A: the box bound 1e6 x 0.92 is beyond any 32-bit index.
    {"a huge cell", {1e6, 1e6, 1e6, 90, 90, 90}, 1.5405929, 90.0, {"a = 1000000", "reflections", "2000000"}},
    {"a cell of the largest double", {1.7e308, 1.7e308, 1.7e308, 90, 90, 90}, 1.54, 90.0,
     {"a = 1.7e+308", "beyond the range of double precision"}},
    {"a cell of the smallest double", {5e-324, 5e-324, 5e-324, 90, 90, 90}, 1.54, 90.0,
     {"a = 4.9406565e-324", "beyond the range of double precision"}},
    // Every line up to 180 degrees at 1e-300 A: Q_max = 4e600, infinite in double.
    {"a tiny wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, 1e-300, 180.0,
     {"up to 2-theta 180 deg at the wavelength 1e-300 A", "a = 5.431", "2000000"}},
    {"a short wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, 0.001, 180.0, {"wavelength 0.001 A", "2000000"}},
    // Q_max = 1e-8: the sphere holds 4/3 pi 1e-12 x 1e9 x 1e-6 x 1e-6, nothing, but h would reach 1e5.
    {"a needle cell", {1e9, 1e-6, 1e-6, 90, 90, 90}, 1.0, 2.0 * std::asin(0.5e-4) * 180.0 / std::acos(-1.0),
     {"indices up to 100000", "beyond the limit of 46340"}},
    // Rhombohedral axes at 0.5 degrees: V = a^3 sqrt(1 - 3 cos^2 + 2 cos^3) = 6.6e4 A^3 for a = 1000, so about
    // 7 400 reflections up to sqrt(Q) = 0.3, in a box of (2 x 300 + 1)^3 = 2.2e8 index combinations.
    {"a flat rhombohedral cell", {1000, 1000, 1000, 0.5, 0.5, 0.5}, 1.0, 2.0 * std::asin(0.15) * 180.0 / std::acos(-1.0),
     {"combinations of h, k and l", "beyond the limit of 100000000"}},
};

TEST(LineLimits, CellsBeyondTheLimitsAreRefusedAtOnceWithTheCellTheAngleAndTheLimit) {
    for (const RefusedCase& c : kRefused) {
        const auto start = std::chrono::steady_clock::now();
        try {
            cohencell::generateLinesToTwoTheta(settingsOf(c.cell, c.wavelength), c.maxTwoTheta);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const LineGenerationError& e) {
            const std::string message = e.what();
            for (const std::string& part : c.message)
                EXPECT_NE(std::string::npos, message.find(part)) << c.what << ": '" << part << "' not in: " << message;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << c.what;
    }
}

struct UnusableCase {
    const char* what;
    CellDimensions cell;
    double wavelength;
    const char* message;
};

const UnusableCase kUnusable[] = {
    {"zero wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, 0.0, "the wavelength 0 A is not a finite positive number"},
    {"negative wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, -1.54, "the wavelength -1.54 A"},
    {"infinite wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, kInf, "the wavelength inf A"},
    {"NaN wavelength", {5.431, 5.431, 5.431, 90, 90, 90}, kNaN, "not a finite positive number"},
    {"infinite length", {kInf, 5.431, 5.431, 90, 90, 90}, 1.54, "a length that is not a finite positive number"},
    {"NaN length", {5.431, kNaN, 5.431, 90, 90, 90}, 1.54, "a length that is not a finite positive number"},
    {"zero length", {5.431, 5.431, 0.0, 90, 90, 90}, 1.54, "a length that is not a finite positive number"},
    {"negative length", {-5.431, 5.431, 5.431, 90, 90, 90}, 1.54, "a length that is not a finite positive number"},
    {"angle of 180", {5, 5, 5, 90, 180, 90}, 1.54, "make no cell"},
    {"NaN angle", {5, 5, 5, 90, kNaN, 90}, 1.54, "make no cell"},
    {"one angle above the sum of the others", {5, 5, 5, 10, 10, 170}, 1.54, "make no cell"},
    {"angles of 360 together", {5, 5, 5, 120, 120, 120}, 1.54, "make no cell"},
};

TEST(LineLimits, SettingsThatMakeNoLinesAreRefused) {
    for (const UnusableCase& c : kUnusable) {
        try {
            cohencell::generateLines(settingsOf(c.cell, c.wavelength), 0.5);
            ADD_FAILURE() << c.what << ": not refused";
        } catch (const LineGenerationError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << c.what << ": " << e.what();
        }
    }
}

// Within the limits nothing changes: a cubic cell of 60 A (by the sphere,
// 4/3 pi (2 sin 30 deg / 1.5406)^3 60^3 = 2.5e5 reflections up to 60
// degrees, far below the limit) is generated whole, and a call's own cap
// below that count refuses it.
TEST(LineLimits, ALargeCellWithinTheLimitIsGeneratedAndACallsOwnCapHolds) {
    LineSettings s = settingsOf({60.0, 60.0, 60.0, 90, 90, 90}, 1.5405929);
    const auto lines = cohencell::generateLinesToTwoTheta(s, 60.0);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.back().twoTheta, 60.0);
    // A primitive cubic lattice has a line for every sum h^2 + k^2 + l^2 of three squares: from
    // 1 to (2 sin 30 deg x 60 / 1.5405929)^2 = 1516.8, less the sums 4^a (8 b + 7) that are none (Legendre).
    int sums = 0;
    for (int n = 1; n <= 1516; ++n) {
        int m = n;
        while (m % 4 == 0) m /= 4;
        if (m % 8 != 7) ++sums;
    }
    EXPECT_EQ(static_cast<std::size_t>(sums), lines.size());
    s.maxReflections = 100000;
    EXPECT_THROW(cohencell::generateLinesToTwoTheta(s, 60.0), LineGenerationError);
}

}  // namespace
