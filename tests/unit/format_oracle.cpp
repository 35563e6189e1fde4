#include "format_oracle.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cohencell::oracle {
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

// Digits of the exact binary value of `magnitude`: glibc prints the exact
// decimal expansion for any precision. Returns the exponent of 0.D x 10^e.
int exactDigits(double magnitude, int precision, std::string& digits) {
    char buffer[800];
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, magnitude);
    digits.clear();
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    }
    return std::atoi(p + 1) + 1;
}

// |x| = 0.D x 10^e with D of 16 digits, rounded half up on the exact value.
void sixteenDigits(double magnitude, std::string& digits, int& exponent) {
    // Forty digits settle the 17th unless the ones after it are all 0 or all 9
    // (where the rounding of the print itself may have carried into it); then
    // 767 digits, enough for the exact expansion of any double, decide.
    std::string all;
    exponent = exactDigits(magnitude, 40, all);
    const std::string tail = all.substr(kSignificant + 1);
    if (tail.find_first_not_of('0') == std::string::npos || tail.find_first_not_of('9') == std::string::npos) {
        exponent = exactDigits(magnitude, 766, all);
    }
    const bool roundUp = all[kSignificant] >= '5';
    digits = all.substr(0, kSignificant);
    if (roundUp && incrementDigits(digits)) {
        digits.assign(kSignificant, '0');
        digits[0] = '1';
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
        text.assign(static_cast<std::size_t>(decimals) + 1, '0');
        text[0] = '.';
    } else {
        const int kept = shown < kSignificant ? shown : kSignificant;
        std::string rounded = digits.substr(0, kept);
        const bool roundUp = kept < kSignificant && digits[kept] >= '5';
        if (roundUp && incrementDigits(rounded)) {
            rounded.assign(static_cast<std::size_t>(kept) + 1, '0');
            rounded[0] = '1';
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

std::string formatInteger(int value, int width) {
    const std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) > width) return std::string(width, '*');
    return std::string(width - text.size(), ' ') + text;
}

}  // namespace cohencell::oracle
