// The report's fixed-point fields on their fast path (path 0 of the proof
// below; format_sixteen.cpp holds paths 1 and 2, which decide every value path 0
// declines), and the fields of the report as templates on their width and
// decimals, for the line builders: all the layout arithmetic is then constant.
// Internal to src/report; the contracts are those of format.hpp.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "format.hpp"
#include "uint128.hpp"

namespace cohencell {
namespace detail {

static_assert(std::endian::native == std::endian::little, "digit words are built in memory order");

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr std::uint64_t kAsciiZeros = 0x3030303030303030u;
inline constexpr std::uint64_t kAsciiBlanks = 0x2020202020202020u;

// The 8 decimal digits of x < 10^8, leading zeros included, as the bytes of
// a word in memory order (the first digit in the lowest byte), in ASCII:
// four pairs from the table, the quotients by 10^4 and by 100 computed side
// by side (short chains of dependent operations).
inline std::uint64_t eightDigits(std::uint32_t x) {
    const std::uint32_t high = x / 10000, low = x % 10000;
    auto pair = [](std::uint32_t y) {
        std::uint16_t p;
        std::memcpy(&p, kDigitPairs + 2 * y, 2);
        return std::uint64_t{p};
    };
    return pair(high / 100) | pair(high % 100) << 16 | pair(low / 100) << 32 | pair(low % 100) << 48;
}

// ---------------------------------------------------------------------------
// Path 0, the common one: the shown digits straight from the binary value,
// without the 16-digit form (paths 1 and 2, format_sixteen.cpp, whose notation this
// follows), for 1 to 15 decimals d and 2^-64 <= v < 10^(15 - d), v = |value|.
//
// The two roundings as one. With E, t and n as above and D = 16 - s, where
// s = d + E + 1 is the number of digits shown (s <= 15 here, since
// v < 10^(15 - d); D >= 1), the 16-digit form is H = floor((n + 5) / 10)
// (which is floor(n / 10) + (n mod 10 >= 5)), and rounding it half up to D
// fewer digits gives R = floor((H + 5 x 10^(D-1)) / 10^D), the rounding of
// H at the fixed place 10^-d. Paths 1 and 2 compute the same R:
//   - a carry of H to 10^16 (their 10^15 one decade up, E + 1) is the same
//     number, 10^(E+1), rounded at the same place;
//   - s = 0 (D = 16): they round H with 16 digits dropped, R = [H >= 5 x
//     10^15], which is the formula (after a carry, 10^(E+1) = 10^-d, R = 1);
//   - s <= -1: they show zeros (R = 0), and so does the formula below, as
//     w < 10^s <= 1/10 there.
// Since floor(floor(a / b) / c) = floor(a / (b c)) and floor(floor(x) + j) =
// floor(x + j) for integers j,
//     R = floor((t + 5 + 5 x 10^D) / 10^(D+1)),   10^(D+1) = 10^(16-E) / 10^d,
//       = floor(w + 1/2 + eps),   w = v x 10^d,   eps = 10^(s-16) / 2.
// R is the integer of the shown digits (R = 10^(number of digits) on a carry
// into a new digit, which the integer part takes), and the sign, the
// overflow and the layout follow from it as in paths 1 and 2.
//
// eps is below 10^-1 / 2 and does not matter unless the fraction of w is in
// [1/2 - eps, 1/2): 10^E <= v gives eps <= w x 10^-15 / 2 = w x 5e-16.
// The fraction of w, in units of 2^-64, is F (rounded down), with
// F <= frac(w) x 2^64 < F + 1. If F >= 2^63, R = floor(w) + 1 (eps < 1/2
// adds nothing more). If F < 2^63 and 2^63 - F > (floor(w) + 1) x 9224 + 1
// (> w x 5e-16 x 2^64 + 1, as 5e-16 x 2^64 < 9223.4; no overflow, as
// floor(w) < 10^15), then frac(w) < (F + 1)
// / 2^64 < 1/2 - eps and R = floor(w). Otherwise (a fraction of w within
// about w x 5e-16 below one half) path 0 declines and paths 1 and 2 decide.
//
// w in integers: v = m x 2^-q exactly, q = 1075 - (biased exponent), here
// 3 <= q <= 116 (v < 10^15 < 2^50, v >= 2^-64). The integer part of v is
// m >> q (0 when q >= 53), its fraction f = m mod 2^q.
//   - q <= 63: f x 2^(64-q) < 2^64 is the fraction in units of 2^-64, exact,
//     and its product by 10^d (< 2^114) is the fraction of w: the high 64
//     bits are floor(frac(v) 10^d) < 10^d, the low 64 bits exactly F.
//   - q >= 64: v < 1, f = m, and m x 10^d (< 2^103) in 128 bits is w x 2^q:
//     floor(w) = that >> q, and F = its low q bits shifted to the top of 128
//     bits, high 64 of them (q - 64 bits dropped: rounded down).
// floor(w) = (m >> q) 10^d + floor(frac(v) 10^d) in the first case.
//
// The fields. R < 10^8 gives one word of its 8 digits (leading zeros
// included); the last d are the decimals, the ones before them from the
// first that is not 0 the integer part (none when R < 10^d: no digit before
// the point, as in paths 1 and 2), and the text is longer than the field
// exactly when the sign and those digits do not fit before the point.
// A larger R (more than 8 digits shown) goes the general way, writeFixed.
// ---------------------------------------------------------------------------


inline constexpr double kPow10Doubles[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr std::uint64_t kPow10Integers[16] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u, 10000000000u,
    100000000000u, 1000000000000u, 10000000000000u, 100000000000000u, 1000000000000000u,
};

// Path 0 for 1 <= decimals <= 15: R, the integer of the shown digits
// (|value| rounded to `decimals` as the report defines it, times
// 10^decimals), or false when path 0 declines (then nothing is known).
// The sign is the caller's: value's sign bit, shown only when R != 0.
inline bool roundedAtDecimals(double value, int decimals, std::uint64_t& rounded) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // 2^-64 <= v < 10^(15 - d) in one comparison: the bits of non-negative
    // doubles (infinity and NaN above every finite one) are in their order.
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    constexpr std::uint64_t kLowest = std::uint64_t{1075 - 116} << 52;  // 2^-64
    if (magnitude - kLowest >= std::bit_cast<std::uint64_t>(kPow10Doubles[15 - decimals]) - kLowest) return false;
    const int field = static_cast<int>(magnitude >> 52);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int q = 1075 - field;
    const std::uint64_t scale = kPow10Integers[decimals];
    std::uint64_t below;  // F
    if (q <= 63) {
        const Uint128 p = static_cast<Uint128>(m << (64 - q)) * scale;
        rounded = (m >> q) * scale + static_cast<std::uint64_t>(p >> 64);  // floor(w)
        below = static_cast<std::uint64_t>(p);
    } else {
        const Uint128 p = static_cast<Uint128>(m) * scale;
        rounded = static_cast<std::uint64_t>(p >> q);
        below = static_cast<std::uint64_t>((p << (128 - q)) >> 64);
    }
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    if (below >= kHalf) {
        ++rounded;
    } else if (kHalf - below <= (rounded + 1) * 9224 + 1) {
        return false;
    }
    return true;
}

// The last `count` bytes (memory order) of a word, as the low bytes of the
// result: count = 0 gives 0.
inline std::uint64_t lastBytes(std::uint64_t word, int count) {
    return count == 0 ? 0 : word >> (64 - 8 * count);
}

// Stores the `Count` low bytes of a word (memory order) at `out`.
template <int Count>
inline void storeBytes(char* out, std::uint64_t word) {
    static_assert(Count >= 0 && Count <= 8);
    if constexpr (Count > 0) std::memcpy(out, &word, Count);
}

// The first `lead` (0..7) bytes (memory order) of a word made blanks, the
// last of them a minus sign when `negative` (lead >= 1 then).
inline std::uint64_t leadBlanks(std::uint64_t word, int lead, bool negative) {
    const std::uint64_t mask = (std::uint64_t{1} << (8 * lead)) - 1;  // lead <= 7
    word = (word & ~mask) | (kAsciiBlanks & mask);
    return word ^ ((static_cast<std::uint64_t>(negative) * ('-' ^ ' ')) << (8 * lead) >> 8);
}

}  // namespace detail

// writeFixed(out, value, Width, Decimals) with constant Width and Decimals:
// the same text (the fields whose path 0 declines, or whose shown digits
// are more than 8, go to writeFixed itself).
template <int Width, int Decimals>
[[gnu::always_inline]] inline char* writeFixedField(char* out, double value) {
    constexpr int kBefore = Width - Decimals - 1;  // the room before the point
    static_assert(Decimals >= 1 && Decimals <= 7 && kBefore >= 0 && kBefore <= 6);
    std::uint64_t rounded;
    if (!detail::roundedAtDecimals(value, Decimals, rounded) || rounded >= 100000000u) {
        return writeFixed(out, value, Width, Decimals);
    }
    const bool negative = std::bit_cast<std::int64_t>(value) < 0 && rounded != 0;
    const std::uint64_t digits = detail::eightDigits(static_cast<std::uint32_t>(rounded));
    // The digits before the point: those of R before its last Decimals, from
    // the first that is not 0 (64 zero bits, none, when R = 0).
    // lead = kBefore - max(0, 8 - (leading zeros) - Decimals).
    int lead = kBefore + Decimals - 8 + static_cast<int>(static_cast<unsigned>(std::countr_zero(digits ^ detail::kAsciiZeros)) >> 3);
    if (lead > kBefore) lead = kBefore;
    if (lead < (negative ? 1 : 0)) {
        std::memset(out, '*', Width);
        return out + Width;
    }
    // The kBefore characters before the point: the last kBefore of the digits
    // before the point, as if R had leading zeros enough, then blanks and sign.
    std::uint64_t before = 0;
    if constexpr (kBefore > 0) {
        const std::uint64_t wholeWord = (digits << (8 * Decimals)) | (detail::kAsciiZeros >> (64 - 8 * Decimals));
        before = detail::leadBlanks(detail::lastBytes(wholeWord, kBefore), lead, negative);
    }
    const std::uint64_t after = digits >> (64 - 8 * Decimals);
    const std::uint64_t low = before | (std::uint64_t{'.'} << (8 * kBefore)) | (after << (8 * (kBefore + 1)));
    if constexpr (Width <= 8) {
        detail::storeBytes<Width>(out, low);
    } else {
        detail::storeBytes<8>(out, low);
        detail::storeBytes<Width - 8>(out + 8, after >> (8 * (7 - kBefore)));
    }
    return out + Width;
}

// writeInteger(out, value, Width) with a constant Width.
template <int Width>
[[gnu::always_inline]] inline char* writeIntegerField(char* out, std::int32_t value) {
    static_assert(Width >= 1 && Width <= 8);
    const std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (magnitude >= 100000000u) return writeInteger(out, value, Width);
    const std::uint64_t digits = detail::eightDigits(magnitude);
    int count = 8 - static_cast<int>(static_cast<unsigned>(std::countr_zero(digits ^ detail::kAsciiZeros)) >> 3);
    if (count == 0) count = 1;  // 0 shows one digit
    const bool negative = value < 0;
    const int lead = Width - count;
    if (lead < (negative ? 1 : 0)) {
        std::memset(out, '*', Width);
        return out + Width;
    }
    std::uint64_t text = detail::lastBytes(digits, Width);
    if (lead > 0) text = detail::leadBlanks(text, lead, negative);
    detail::storeBytes<Width>(out, text);
    return out + Width;
}

}  // namespace cohencell
