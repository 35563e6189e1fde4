#include "esd.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace cohencell::writers {
namespace {

// A decimal number: (negative ? -1 : 1) x digits x 10^exponent, the digits
// without leading zeros ("0" for zero).
struct Decimal {
    bool negative = false;
    std::string digits = "0";
    int exponent = 0;
};

// The shortest round-trip text of a finite double, from its scientific form
// "d.ddde-XX".
Decimal shortestDecimal(double value) {
    Decimal d;
    if (value == 0.0) return d;
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string text(buffer, written.ptr);
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    d.digits.clear();
    for (std::size_t j = i; j < e; ++j) {
        if (text[j] != '.') d.digits += text[j];
    }
    d.exponent = std::stoi(text.substr(e + 1)) - static_cast<int>(d.digits.size() - 1);
    return d;
}

void dropLeadingZeros(std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    digits = first == std::string::npos ? "0" : digits.substr(first);
}

// Adds one to a string of decimal digits.
void increment(std::string& digits) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
        digits.insert(digits.begin(), '1');
    } else {
        ++digits[i];
    }
}

// Rounds half away from zero so that the last digit stands at 10^place.
Decimal roundAt(const Decimal& d, int place) {
    Decimal r;
    r.negative = d.negative;
    r.exponent = place;
    if (d.digits == "0") return r;
    if (place <= d.exponent) {
        r.digits = d.digits + std::string(static_cast<std::size_t>(d.exponent - place), '0');
        return r;
    }
    const int n = static_cast<int>(d.digits.size());
    const int drop = place - d.exponent;
    if (drop > n) return r;  // below half a unit of the place
    r.digits.assign(d.digits, 0, static_cast<std::size_t>(n - drop));
    if (r.digits.empty()) r.digits.push_back('0');
    if (d.digits[static_cast<std::size_t>(n - drop)] >= '5') increment(r.digits);
    dropLeadingZeros(r.digits);
    return r;
}

// Positional text of a decimal whose last digit stands at 10^exponent.
std::string positional(const Decimal& d) {
    std::string text;
    if (d.exponent >= 0) {
        text = d.digits == "0" ? "0" : d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    } else {
        const std::size_t decimals = static_cast<std::size_t>(-d.exponent);
        std::string digits = d.digits;
        if (digits.size() < decimals + 1) digits.insert(0, decimals + 1 - digits.size(), '0');
        text = digits.substr(0, digits.size() - decimals) + "." + digits.substr(digits.size() - decimals);
    }
    const bool zero = d.digits == "0";
    return (d.negative && !zero ? "-" : "") + text;
}

}  // namespace

std::string formatShortest(double value) {
    return positional(shortestDecimal(value));
}

std::string formatAtPlace(double value, int place) { return positional(roundAt(shortestDecimal(value), place)); }

std::string formatTrimmed(double value, int place) {
    std::string text = formatAtPlace(value, place);
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

EsdDigits roundEsd(double esd) {
    const Decimal d = shortestDecimal(std::fabs(esd));
    const int leading = d.exponent + static_cast<int>(d.digits.size()) - 1;  // power of the first digit
    const Decimal two = roundAt(d, leading - 1);
    EsdDigits result;
    if (two.digits.size() == 3) {  // 99.5 -> 100: the two digits are 10, one place up
        result = {leading, 10};
    } else {
        result = {leading - 1, std::stoi(two.digits)};
    }
    if (result.digits <= 19) return result;
    const Decimal one = roundAt(d, leading);
    if (one.digits == "10") return {leading + 1, 1};
    return {leading, std::stoi(one.digits)};
}

std::string formatWithEsd(double value, double esd) {
    if (!(esd > 0.0) || !std::isfinite(esd)) return formatShortest(value);
    const EsdDigits e = roundEsd(esd);
    std::string quoted = std::to_string(e.digits);
    if (e.place > 0) quoted += std::string(static_cast<std::size_t>(e.place), '0');
    return formatAtPlace(value, e.place) + "(" + quoted + ")";
}

}  // namespace cohencell::writers
