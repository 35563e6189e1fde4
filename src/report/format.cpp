#include "format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cohencell {
namespace {

constexpr int kSignificant = 16;

// Adds one to the last digit of `digits`, carrying leftwards; returns true
// when the carry runs out of the first digit (or there is no digit).
bool incrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

// |x| = 0.D x 10^e with D of 16 digits, rounded half up on the exact value.
void sixteenDigits(double magnitude, std::string& digits, int& exponent) {
    // glibc prints the exact binary value for any precision; 767 significant
    // digits cover every double, so the 17th digit below is the true one.
    char buffer[800];
    std::snprintf(buffer, sizeof buffer, "%.766e", magnitude);
    std::string all;
    all.reserve(kSignificant + 1);
    const char* p = buffer;
    for (; *p != 'e' && static_cast<int>(all.size()) <= kSignificant; ++p) {
        if (*p >= '0' && *p <= '9') all.push_back(*p);
    }
    while (*p != 'e') ++p;
    exponent = std::atoi(p + 1) + 1;
    const bool roundUp = all[kSignificant] >= '5';
    digits = all.substr(0, kSignificant);
    if (roundUp && incrementDigits(digits)) {
        digits = "1" + std::string(kSignificant - 1, '0');
        ++exponent;
    }
}

}  // namespace

std::string formatFixed(double value, int width, int decimals) {
    std::string digits(kSignificant, '0');
    int exponent = 0;
    if (value != 0.0) sixteenDigits(std::fabs(value), digits, exponent);

    int intDigits = (value == 0.0) ? 0 : exponent;
    int shown = decimals + intDigits;
    bool negative = value < 0.0;
    std::string text;

    if (intDigits < -decimals) {
        text = "." + std::string(decimals, '0');
    } else {
        const int kept = shown < kSignificant ? shown : kSignificant;
        std::string rounded = digits.substr(0, kept);
        const bool roundUp = kept < kSignificant && digits[kept] >= '5';
        if (roundUp && incrementDigits(rounded)) {
            rounded = "1" + std::string(kept, '0');
            ++intDigits;
            ++shown;
        } else if (rounded.find_first_not_of('0') == std::string::npos) {
            negative = false;
        }
        auto digitAt = [&](int i) { return i < static_cast<int>(rounded.size()) ? rounded[i] : '0'; };
        if (negative) text.push_back('-');
        int next = 0;
        if (intDigits > 0) {
            for (; next < intDigits; ++next) text.push_back(digitAt(next));
        }
        text.push_back('.');
        if (intDigits < 0) text.append(static_cast<std::size_t>(-intDigits), '0');
        for (; next < shown; ++next) text.push_back(digitAt(next));
    }

    if (static_cast<int>(text.size()) > width) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

std::string formatInteger(std::int32_t value, int width) {
    const std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) > width) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

}  // namespace cohencell
