// What the formatting tests share: the fields of the report and the
// diagnosis, the scale and seed of the randomized tables (COHENCELL_ORACLE_SCALE,
// COHENCELL_ORACLE_SEED), and a comparison of the fast formatting with the
// oracle (format_oracle.cpp, glibc's exact printf) that keeps the first
// differences for the message.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "format_oracle.hpp"
#include "report/fixed_fields.hpp"
#include "report/format.hpp"

namespace cohencell::format_comparison {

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
inline bool templatedField(double value, int width, int decimals, std::string& text) {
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

inline double scale() {
    const char* text = std::getenv("COHENCELL_ORACLE_SCALE");
    if (text == nullptr || *text == '\0') return kDefaultScale;
    const double value = std::strtod(text, nullptr);
    return value > 0.0 ? value : kDefaultScale;
}

inline std::uint64_t seed() {
    const char* text = std::getenv("COHENCELL_ORACLE_SEED");
    return (text == nullptr || *text == '\0') ? 20261222u : std::strtoull(text, nullptr, 10);
}

inline long scaled(long count) {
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

inline double parse(const char* text) {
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
inline double halfWayPoint(std::mt19937_64& random, const Field& f, bool signs) {
    const int intRoom = f.width - f.decimals - 1;
    const std::uint64_t top = static_cast<std::uint64_t>(std::pow(10.0, intRoom + f.decimals));
    const std::uint64_t k = random() % (top + 10);
    const char* sign = signs && (random() & 1) ? "-" : "";
    char text[64];
    std::snprintf(text, sizeof text, "%s%" PRIu64 "5e-%d", sign, k, f.decimals + 1);
    return parse(text);
}

}  // namespace cohencell::format_comparison
