#include "number_text.hpp"

#include "cohencell/numbers.hpp"

#include <cfenv>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "../platform/fp_flags.hpp"
#include "free_format.hpp"

namespace cohencell {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Rewrites a real of valid form for strtod (mantissa, 'e', exponent);
// false when the form is invalid.
bool normalReal(std::string_view text, std::string& normal) {
    normal.clear();
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) normal.push_back(text[pos++]);
    int mantissaDigits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++mantissaDigits) normal.push_back(text[pos]);
    if (pos < text.size() && text[pos] == '.') {
        normal.push_back(text[pos++]);
        for (; pos < text.size() && isDigit(text[pos]); ++pos, ++mantissaDigits) normal.push_back(text[pos]);
    }
    if (mantissaDigits == 0) return false;
    if (pos == text.size()) return true;
    const char c = text[pos];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
        ++pos;
    } else if (c != '+' && c != '-') {
        return false;
    }
    normal.push_back('e');
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) normal.push_back(text[pos++]);
    int exponentDigits = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos, ++exponentDigits) normal.push_back(text[pos]);
    return exponentDigits > 0 && pos == text.size();
}

// The real of a text converted by the library; false when the form is
// invalid or the value beyond the range of a double. May raise
// floating-point flags.
bool convertByLibrary(std::string_view text, double& value) {
    std::string normal;
    if (!normalReal(text, normal)) return false;
    double converted = 0.0;
    bool done = false;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    // std::from_chars and strtod both round correctly to the nearest double;
    // from_chars takes no sign '+' and leaves values beyond the range (or
    // below it) to strtod, whose results there the program has always used.
    const char* first = normal.data();
    const char* last = first + normal.size();
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, converted, std::chars_format::general);
    done = r.ec == std::errc() && r.ptr == last;
#endif
    if (!done) converted = std::strtod(normal.c_str(), nullptr);
    if (!std::isfinite(converted)) return false;  // beyond the range of a double
    value = converted;
    return true;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr std::uint64_t kMaxExactInteger = std::uint64_t{1} << 53;

}  // namespace

bool hasRealForm(std::string_view text) {
    std::string normal;
    return normalReal(text, normal);
}

// Most numbers of a data file ("47.300", "1.5d-2") have a few significant
// digits and a small exponent. Their digits make an integer m <= 2^53 and
// their value is m * 10^e or m / 10^-e with |e| <= 22: both operands are
// exact doubles, so the one multiplication or division, rounded to nearest,
// is the correctly rounded value, the one strtod gives (Clinger's fast
// path). Evaluated in double precision only (no x87 extended precision,
// which would round twice). Other numbers go to the library. The form is
// checked here as normalReal checks it.
namespace {

// The conversion of convertRealUnheld. With `Short` (a text of at most 19
// bytes), no count of significant digits is kept: there are at most 19, and
// the leading zeros that the count leaves out add nothing to `digits`.
template <bool Short>
bool convertReal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    std::uint64_t digits = 0;  // the significant digits, while there are at most 19
    int significant = 0;       // digits from the first non-zero one on
    long long scale = 0;       // the power of ten of the last digit in `digits`
    bool anyDigit = false;
    for (; p != end && isDigit(*p); ++p) {
        anyDigit = true;
        if constexpr (!Short) {
            if (digits == 0 && *p == '0') continue;
        }
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        if constexpr (!Short) {
            if (++significant > 19) return convertByLibrary(text, value);
        }
    }
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p) {
            anyDigit = true;
            --scale;
            if constexpr (!Short) {
                if (digits == 0 && *p == '0') continue;
            }
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            if constexpr (!Short) {
                if (++significant > 19) return convertByLibrary(text, value);
            }
        }
    }
    if (!anyDigit) return false;
    if (p != end) {
        if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
            ++p;
        } else if (*p != '+' && *p != '-') {
            return false;
        }
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        if (p == end) return false;
        long long exponent = 0;
        for (; p != end && isDigit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');  // large enough to leave the shortcut
        }
        if (p != end) return false;
        scale += negativeExponent ? -exponent : exponent;
    }
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    if (digits <= kMaxExactInteger && scale >= -kMaxExactPower && scale <= kMaxExactPower) {
        const double m = static_cast<double>(digits);
        const double magnitude = scale >= 0 ? m * kExactPowersOfTen[scale] : m / kExactPowersOfTen[-scale];
        value = negative ? -magnitude : magnitude;
        return true;
    }
#endif
    return convertByLibrary(text, value);
}

}  // namespace

bool convertRealUnheld(std::string_view text, double& value) {
    return text.size() <= 19 ? convertReal<true>(text, value) : convertReal<false>(text, value);
}

bool parseInteger(std::string_view text, std::int32_t& value) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return false;
    std::int64_t magnitude = 0;
    for (; pos < text.size(); ++pos) {
        if (!isDigit(text[pos])) return false;
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

bool parseReal(std::string_view text, double& value) {
    // Converting text is not arithmetic of the run: its overflow or inexact
    // flags must not reach the floating-point watch.
    const HeldConversionFlags held;
    return convertRealUnheld(text, value);
}

std::optional<std::string> readRealField(std::string_view text, double& value) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        value = 0.0;
        return std::nullopt;
    }
    const std::string_view number = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    if (parseReal(number, value)) return std::nullopt;
    return "expected a real number, found '" + std::string(number) + "'" +
           (hasRealForm(number) ? " (beyond the range of a double)" : "");
}

HeldConversionFlags::HeldConversionFlags() : before_(std::fetestexcept(FE_ALL_EXCEPT)) {}

HeldConversionFlags::~HeldConversionFlags() {
    // Kept as a bit set, not with fesetexceptflag: MinGW-w64 writes that into the trap mask.
    const int raised = std::fetestexcept(FE_ALL_EXCEPT) & ~before_;
    if (raised != 0) platform::clearFlags(raised);
}

}  // namespace cohencell
