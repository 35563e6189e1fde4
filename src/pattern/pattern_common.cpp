// What the pattern readers share: numbers, text, and the checks every
// pattern passes before the peak search sees it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "readers.hpp"

namespace cohencell::pattern {

std::string_view trimText(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

double parseNumber(std::string_view text, bool decimalComma, double* esd) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    text = trimText(text);
    std::string_view esdDigits;
    if (const std::size_t open = text.find('('); open != std::string_view::npos) {
        if (text.back() != ')') return kNaN;
        esdDigits = text.substr(open + 1, text.size() - open - 2);
        if (esdDigits.empty() || !std::all_of(esdDigits.begin(), esdDigits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return kNaN;
        text = text.substr(0, open);
    }
    std::string s(text);
    if (decimalComma) std::replace(s.begin(), s.end(), ',', '.');
    // [sign] digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0, mantissa = 0, decimals = 0;
    long exponent = 0;
    const auto digits = [&](std::size_t& count) {
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++count;
        }
    };
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    digits(mantissa);
    if (i < s.size() && s[i] == '.') {
        ++i;
        digits(decimals);
    }
    if (mantissa + decimals == 0) return kNaN;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        const std::size_t start = ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        digits(expDigits);
        if (expDigits == 0 || expDigits > 4) return kNaN;
        exponent = std::strtol(s.c_str() + start, nullptr, 10);
    }
    if (i != s.size()) return kNaN;
    const double value = std::strtod(s.c_str(), nullptr);
    if (!std::isfinite(value)) return kNaN;
    if (esd != nullptr)
        *esd = esdDigits.empty() ? kNaN
                                 : std::strtod(std::string(esdDigits).c_str(), nullptr) *
                                       std::pow(10.0, static_cast<double>(exponent - static_cast<long>(decimals)));
    return value;
}

void finishPattern(Pattern& p, const std::string& name) {
    const std::size_t n = p.twoTheta.size();
    if (p.counts.size() != n || (!p.variance.empty() && p.variance.size() != n))
        throw PatternReadError(name + ": the file gives " + std::to_string(n) + " positions and " +
                               std::to_string(p.counts.size()) + " intensities");
    if (n < 2) throw PatternReadError(name + ": the pattern has " + std::to_string(n) + " point" + (n == 1 ? "" : "s"));
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(p.twoTheta[i]) || !std::isfinite(p.counts[i]) ||
            (!p.variance.empty() && !std::isfinite(p.variance[i])))
            throw PatternReadError(name + ": point " + std::to_string(i + 1) + " holds a value that is not a finite number");
    }
    // From high to low angle: turned round.
    if (p.twoTheta.front() > p.twoTheta.back()) {
        std::reverse(p.twoTheta.begin(), p.twoTheta.end());
        std::reverse(p.counts.begin(), p.counts.end());
        std::reverse(p.variance.begin(), p.variance.end());
        p.warnings.push_back("the points run from high to low 2-theta; read in rising order");
    }
    for (std::size_t i = 1; i < n; ++i)
        if (!(p.twoTheta[i] > p.twoTheta[i - 1]))
            throw PatternReadError(name + ": 2-theta does not rise from point " + std::to_string(i) + " (" +
                                   std::to_string(p.twoTheta[i - 1]) + ") to point " + std::to_string(i + 1) + " (" +
                                   std::to_string(p.twoTheta[i]) + ")");
    if (!(p.twoTheta.front() > 0.0 && p.twoTheta.back() < 180.0))
        throw PatternReadError(name + ": 2-theta runs from " + std::to_string(p.twoTheta.front()) + " to " +
                               std::to_string(p.twoTheta.back()) + ", not inside 0 to 180 degrees");
    // Counting statistics where the file gives no esd: the variance of a
    // count is the count (weights later take at least 1 count).
    if (p.variance.empty())
        for (double c : p.counts) p.variance.push_back(std::max(c, 0.0));
    std::size_t negative = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p.counts[i] < 0.0) ++negative;
        if (p.variance[i] < 0.0)
            throw PatternReadError(name + ": point " + std::to_string(i + 1) + " has a negative esd or variance");
    }
    if (negative > 0)
        p.warnings.push_back(std::to_string(negative) + " of the " + std::to_string(n) +
                             " points have negative intensities (a background already taken off?); their weights "
                             "are those of 1 count");
}

}  // namespace cohencell::pattern
