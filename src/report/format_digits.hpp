// Digits and padding shared by the report's field writers.
#pragma once

#include <cstdint>
#include <cstring>

#include "fixed_fields.hpp"

namespace cohencell::detail {

inline constexpr std::uint64_t kTen16 = 10000000000000000u;
inline constexpr std::uint64_t kTen17 = 100000000000000000u;
inline constexpr std::uint64_t kPow10[18] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u, 10000000000u,
    100000000000u, 1000000000000u, 10000000000000u, 100000000000000u, 1000000000000000u, kTen16, kTen17,
};

// Writes the last `count` (0..18) decimal digits of x at `out`, leading
// zeros included, two at a time.
inline void putDigits(char* out, std::uint64_t x, int count) {
    int i = count;
    for (; i >= 2; i -= 2) {
        std::memcpy(out + i - 2, kDigitPairs + 2 * (x % 100), 2);
        x /= 100;
    }
    if (i == 1) out[0] = static_cast<char>('0' + x % 10);
}

// A field's padding is a few characters: stored one by one, cheaper than a
// call of memset; longer runs go to memset.
inline char* fill(char* out, int count, char c) {
    if (count > 8) {
        std::memset(out, c, static_cast<std::size_t>(count));
        return out + count;
    }
    switch (count) {
        case 8: out[7] = c; [[fallthrough]];
        case 7: out[6] = c; [[fallthrough]];
        case 6: out[5] = c; [[fallthrough]];
        case 5: out[4] = c; [[fallthrough]];
        case 4: out[3] = c; [[fallthrough]];
        case 3: out[2] = c; [[fallthrough]];
        case 2: out[1] = c; [[fallthrough]];
        case 1: out[0] = c; return out + count;
        default: return out;
    }
}

// Paths 1 and 2 of writeFixed (format_sixteen.cpp): the 16-digit form, then
// its rounding to the decimals shown; any finite or non-finite value.
char* writeFixedBySixteen(char* out, double value, int width, int decimals);

}  // namespace cohencell::detail
