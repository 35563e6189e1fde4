#include "format.hpp"

#include <bit>
#include <cstring>

#include "fixed_fields.hpp"
#include "format_digits.hpp"

namespace cohencell {
namespace {

using detail::fill;
using detail::kPow10;
using detail::putDigits;

// Blanks over all `width` (1..16) characters at `out`, in a few stores.
inline void blankField(char* out, int width) {
    static constexpr char kBlanks[] = "        ";
    if (width >= 8) {
        std::memcpy(out, kBlanks, 8);
        std::memcpy(out + width - 8, kBlanks, 8);
    } else if (width >= 4) {
        std::memcpy(out, kBlanks, 4);
        std::memcpy(out + width - 4, kBlanks, 4);
    } else {
        out[0] = ' ';
        out[width - 1] = ' ';
        out[width >> 1] = ' ';
    }
}

// The number of decimal digits of x (0 for 0).
inline int digitCount(std::uint64_t x) {
    int count = 0;
    while (count < 18 && x >= kPow10[count]) ++count;
    return count;
}

// Stores the last `count` (0..8) bytes of `word` (memory order) so that they
// end at `end`, in at most two overlapping stores and nothing before end - count.
inline void putLastDigits(char* end, std::uint64_t word, int count) {
    static_assert(std::endian::native == std::endian::little);
    if (count >= 4) {
        const auto last = static_cast<std::uint32_t>(word >> 32);
        const auto first = static_cast<std::uint32_t>(word >> (64 - 8 * count));
        std::memcpy(end - count, &first, 4);
        std::memcpy(end - 4, &last, 4);
    } else if (count >= 2) {
        const auto last = static_cast<std::uint16_t>(word >> 48);
        const auto first = static_cast<std::uint16_t>(word >> (64 - 8 * count));
        std::memcpy(end - count, &first, 2);
        std::memcpy(end - 2, &last, 2);
    } else if (count == 1) {
        end[-1] = static_cast<char>(word >> 56);
    }
}

// Path 0 (fixed_fields.hpp) for any field: true when it wrote the field.
inline bool fixedByBinary(char* out, double value, int width, int decimals) {
    if (width < 1 || width > 16 || decimals < 1 || decimals > 15) return false;
    std::uint64_t rounded;
    if (!detail::roundedAtDecimals(value, decimals, rounded)) return false;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t scale = kPow10[decimals];
    const bool negative = (bits >> 63) != 0 && rounded != 0;
    if (rounded < kPow10[8] && decimals <= 7) {
        // All the digits in one word of eight (the first in the lowest byte):
        // its last `decimals` after the point, the ones before them (from
        // the first that is not 0) before it.
        const std::uint64_t digits = detail::eightDigits(static_cast<std::uint32_t>(rounded));
        int wholeDigits = 8 - std::countr_zero(digits ^ detail::kAsciiZeros) / 8 - decimals;  // 64 zero bits when R = 0
        if (wholeDigits < 0) wholeDigits = 0;
        const int length = (negative ? 1 : 0) + wholeDigits + 1 + decimals;
        if (length > width) {
            fill(out, width, '*');
            return true;
        }
        blankField(out, width);
        char* p = out + width;
        putLastDigits(p, digits, decimals);
        p -= decimals + 1;
        *p = '.';
        putLastDigits(p, digits << (8 * decimals), wholeDigits);
        if (negative) p[-1 - wholeDigits] = '-';
        return true;
    }
    const std::uint64_t whole = rounded / scale;
    const int wholeDigits = digitCount(whole);
    const int length = (negative ? 1 : 0) + wholeDigits + 1 + decimals;
    if (length > width) {
        fill(out, width, '*');
        return true;
    }
    blankField(out, width);
    char* p = out + width - decimals;
    putDigits(p, rounded - whole * scale, decimals);
    *--p = '.';
    p -= wholeDigits;
    putDigits(p, whole, wholeDigits);
    if (negative) p[-1] = '-';
    return true;
}

}  // namespace

char* writeFixed(char* out, double value, int width, int decimals) {
    if (fixedByBinary(out, value, width, decimals)) return out + width;
    return detail::writeFixedBySixteen(out, value, width, decimals);
}

std::string formatFixed(double value, int width, int decimals) {
    if (width <= 0) return std::string();
    std::string text(static_cast<std::size_t>(width), ' ');
    writeFixed(text.data(), value, width, decimals);
    return text;
}

char* writeInteger(char* out, std::int32_t value, int width) {
    if (width <= 0) return out;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    int length = value < 0 ? 2 : 1;  // the digits of |value| (at least one) and the sign
    for (std::uint32_t rest = magnitude; rest >= 10; rest /= 10) ++length;
    if (length > width) return fill(out, width, '*');
    char* const end = out + width;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    fill(out, static_cast<int>(p - out), ' ');
    return end;
}

std::string formatInteger(std::int32_t value, int width) {
    if (width <= 0) return std::string();
    std::string text(static_cast<std::size_t>(width), ' ');
    writeInteger(text.data(), value, width);
    return text;
}

}  // namespace cohencell
