// The 16-digit form of a value and the fields written from it: the exact
// method for every field (paths 1 and 2), which the fixed fields' shortcut
// (format.cpp, fixed_fields.hpp) hands the rare values it cannot decide.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "format.hpp"
#include "format_digits.hpp"
#include "uint128.hpp"

namespace cohencell {
namespace {

using detail::fill;
using detail::kPow10;
using detail::kTen16;
using detail::kTen17;
using detail::putDigits;

constexpr int kSignificant = 16;

// ---------------------------------------------------------------------------
// The 16-digit form: |x| = 0.D x 10^e, D of 16 digits rounded half up on the
// exact binary value. (Most fields never compute it: path 0, in
// fixed_fields.hpp, rounds the binary value to the shown decimals directly
// with the same result, and hands the few values where the two roundings
// could differ to paths 1 and 2 below.)
//
// Let v > 0 be finite, E = floor(log10 v) and t = v * 10^(16 - E), so that
// 10^16 <= t < 10^17 (the exact value with 17 digits before the point), and
// n = floor(t). The 16-digit form, rounded half up on the exact value, is
//     H = floor(n / 10) + (n mod 10 >= 5):
// the 17th significant digit of the exact value decides alone (half up: an
// exact ...5000... rounds up like ...5001...), and H = 10^16 (a carry out of
// the first digit) stands for D = 1000000000000000 at e + 1.
//
// Path 1, integers, for 2^-36 <= v < 2^54 (about 1.5e-11 to 1.8e16: every
// value a report field shows with a non-zero digit and that fits). v = m * 2^k
// exactly, m < 2^53 an integer, so with q = 16 - E in [0, 27]
//     t = m * 5^q * 2^(q + k),
// and m * 5^q < 2^53 * 5^27 < 2^116 is exact in 128 bits; shifting it right
// by -(q + k) bits drops exactly the fraction of t (or shifting it left
// multiplies exactly; t < 2 * 10^17 < 2^58 then), so n is exact. E comes
// from the binary exponent b = k + 52 as floor(b log10 2), which is E or
// E - 1, and is corrected until 10^16 <= n < 10^17 (should it be neither,
// path 2 is taken). Nothing is rounded anywhere: this is the definition of H
// computed in integers.
//
// Path 2, std::to_chars (every other finite value: the smallest and the
// largest magnitudes, the subnormals).
// Step 1. std::to_chars(scientific, precision 16) gives 17 significant digits
// S (as an integer at the scale of t) and an exponent X. libstdc++ rounds
// correctly (half to even on the exact value); all the proof needs is that S
// is one of the two neighbours of t: S = n or S = n + 1. (S = 10^17 is
// printed as 1.0000000000000000 with X = E + 1; its digits then end in 0.)
// Let L = S mod 10 (the 17th digit printed) and P = floor(S / 10).
//   - S = n:      H = P + (L >= 5).
//   - S = n + 1, n mod 10 = 9: L = 0 and P = floor(n / 10) + 1 = H (the 9
//     rounds up, and the print has carried it already; with S = 10^17 the
//     same digits at X = E + 1 are the same number).
//   - S = n + 1, n mod 10 = d <= 8: L = d + 1 and H = P + (d >= 5) = P + (L >= 6).
// Hence, whichever neighbour was printed:
//   L in 0..4  ->  H = P;        L in 6..9  ->  H = P + 1;
//   L == 5     ->  undecided: S = n gives P + 1, S = n + 1 gives P. This is
//                  exactly the case where v lies within half a unit of the
//                  17th digit of the midpoint P + 1/2, on either side of it or
//                  on it (an exact tie, which rounds up).
// Here X = E (S ends in 5, so the print did not carry into a new digit).
// Step 2 (L == 5 only). Print the exact decimal expansion and use its 17th
// digit. v = m * 2^k with m a positive integer (odd after removing trailing
// zero bits). If k >= 0, v is an integer: its expansion has at most E + 1
// significant digits. If k < 0, v = (m * 5^-k) / 10^-k ends at or before the
// (-k)th decimal place: at most E + 1 - k significant digits. A precision
// (digits after the first) of p = E (k >= 0) or E - k (k < 0), at least 16,
// therefore loses no non-zero digit, and a correct conversion of a value
// that has an exact p + 1 digit form returns that form unrounded. The
// largest p is 766 (E = -308, k = -1074, at the smallest normal numbers), so
// the expansion fits in a buffer on the stack.
//
// The unit tests (format_oracle_test.cpp) hold both paths to each other on
// the range of path 1, and the whole to the exact multi-precision printf of
// glibc on millions of values, the ties and the carries among them.
// ---------------------------------------------------------------------------

constexpr int kMaxExactPrecision = 766;

struct Binary {
    std::uint64_t m;  // v = m * 2^k, m > 0
    int k;
    int field;  // the biased exponent; 0 for a subnormal
};

Binary decompose(double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int field = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (field == 0) return {fraction, -1074, 0};
    return {fraction | (std::uint64_t{1} << 52), field - 1075, field};
}


// x / 10^k for 0 <= k <= 17 and x < 2^57 (every dividend here is below
// 1.1 * 10^17), as one multiplication: with l = ceil(log2 10^k), S = 57 + l
// and M = floor(2^S / 10^k) + 1, M * 10^k - 2^S <= 10^k <= 2^l, so
// floor(x * M / 2^S) = floor(x / 10^k) for every x < 2^57 (Granlund and
// Montgomery, 1994); M <= 2^58 and x * M < 2^115.
struct Reciprocal {
    std::uint64_t multiplier;
    int shift;
};

constexpr Reciprocal reciprocalOf(std::uint64_t divisor) {
    int l = 0;
    while ((std::uint64_t{1} << l) < divisor) ++l;
    const int shift = 57 + l;
    const Uint128 power = static_cast<Uint128>(1) << shift;
    return {static_cast<std::uint64_t>(power / divisor) + 1, shift};
}

constexpr Reciprocal kReciprocals[18] = {
    reciprocalOf(kPow10[0]),  reciprocalOf(kPow10[1]),  reciprocalOf(kPow10[2]),  reciprocalOf(kPow10[3]),
    reciprocalOf(kPow10[4]),  reciprocalOf(kPow10[5]),  reciprocalOf(kPow10[6]),  reciprocalOf(kPow10[7]),
    reciprocalOf(kPow10[8]),  reciprocalOf(kPow10[9]),  reciprocalOf(kPow10[10]), reciprocalOf(kPow10[11]),
    reciprocalOf(kPow10[12]), reciprocalOf(kPow10[13]), reciprocalOf(kPow10[14]), reciprocalOf(kPow10[15]),
    reciprocalOf(kPow10[16]), reciprocalOf(kPow10[17]),
};

constexpr std::uint64_t dividedByPow10(std::uint64_t x, int k) {
    const Reciprocal r = kReciprocals[k];
    return static_cast<std::uint64_t>((static_cast<Uint128>(x) * r.multiplier) >> r.shift);
}

// The proof, spot-checked where a quotient changes and at the top of the range.
constexpr bool reciprocalsHold() {
    constexpr std::uint64_t top = (std::uint64_t{1} << 57) - 1;
    for (int k = 0; k < 18; ++k) {
        const std::uint64_t d = kPow10[k];
        const std::uint64_t last = top / d * d;
        for (std::uint64_t x : {d - 1, d, d + 1, 5 * d - 1, 5 * d, last - 1, last, top}) {
            if (x <= top && dividedByPow10(x, k) != x / d) return false;
        }
    }
    return true;
}
static_assert(reciprocalsHold());


// Reads the exponent of a std::to_chars scientific text starting at `e` ('e').
int readExponent(const char* e, const char* end) {
    const bool minus = e[1] == '-';
    int value = 0;
    for (const char* p = e + 2; p < end; ++p) value = value * 10 + (*p - '0');
    return minus ? -value : value;
}

// The first 16 digits of a std::to_chars scientific text (d.ddd...).
std::uint64_t readSixteen(const char* text) {
    std::uint64_t h = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i <= kSignificant; ++i) h = h * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return h;
}

// Path 1 (see above); inlined into writeFixed.
inline bool sixteenByIntegers(double magnitude, std::uint64_t& digits, int& exponent) {
    static constexpr std::uint64_t kPow5[28] = {
        1u, 5u, 25u, 125u, 625u, 3125u, 15625u, 78125u, 390625u, 1953125u, 9765625u, 48828125u,
        244140625u, 1220703125u, 6103515625u, 30517578125u, 152587890625u, 762939453125u,
        3814697265625u, 19073486328125u, 95367431640625u, 476837158203125u, 2384185791015625u,
        11920928955078125u, 59604644775390625u, 298023223876953125u, 1490116119384765625u,
        7450580596923828125u,
    };
    const Binary b = decompose(magnitude);
    if (b.field == 0) return false;
    // floor(log10 2^(k + 52)), the decimal exponent of v or one less.
    int e10 = ((b.k + 52) * 78913) >> 18;
    if (e10 < -11 || e10 > 15) return false;  // v below 2^-36 or from 2^54 on
    auto floorOfScaled = [&](int q) {  // floor(v * 10^q), 0 <= q <= 27
        const Uint128 p = static_cast<Uint128>(b.m) * kPow5[q];
        const int shift = q + b.k;
        return static_cast<std::uint64_t>(shift >= 0 ? p << shift : p >> -shift);
    };
    std::uint64_t n = floorOfScaled(16 - e10);
    if (n >= kTen17) n = floorOfScaled(16 - ++e10);
    if (n < kTen16 || n >= kTen17) return false;  // not reached: the estimate is E or E - 1
    std::uint64_t h = n / 10 + (n % 10 >= 5 ? 1 : 0);
    if (h == kTen16) {
        h /= 10;
        ++e10;
    }
    digits = h;
    exponent = e10 + 1;
    return true;
}

}  // namespace

namespace detail {

bool sixteenDigitsByIntegers(double magnitude, std::uint64_t& digits, int& exponent) {
    return sixteenByIntegers(magnitude, digits, exponent);
}

std::uint64_t sixteenDigitsByToChars(double magnitude, int& exponent) {
    // d.ddddddddddddddddde-ddd: 1 + 1 + 16 + 5 characters.
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kSignificant).ptr;
    int x = readExponent(text + 2 + kSignificant, end);
    std::uint64_t h = readSixteen(text);
    bool roundUp;
    if (text[1 + kSignificant] != '5') {
        roundUp = text[1 + kSignificant] > '5';
    } else {
        const Binary b = decompose(magnitude);
        const int k = b.k + std::countr_zero(b.m);  // m > 0: magnitude is not zero
        int precision = k >= 0 ? x : x - k;
        if (precision < kSignificant) precision = kSignificant;
        char exact[kMaxExactPrecision + 16];
        end = std::to_chars(exact, exact + sizeof exact, magnitude, std::chars_format::scientific, precision).ptr;
        x = readExponent(exact + 2 + precision, end);
        h = readSixteen(exact);
        roundUp = exact[1 + kSignificant] >= '5';
    }
    if (roundUp && ++h == kTen16) {
        h /= 10;
        ++x;
    }
    exponent = x + 1;
    return h;
}

// Paths 1 and 2: the 16-digit form, then its rounding to the decimals shown.
char* writeFixedBySixteen(char* out, double value, int width, int decimals) {
    if (width <= 0) return out;
    if (!std::isfinite(value)) return fill(out, width, '*');

    // |value| = 0.D x 10^intDigits, D = the 16 digits of `sixteen` (0 for zero).
    std::uint64_t sixteen = 0;
    int intDigits = 0;  // digits before the point (ip)
    if (value != 0.0) {
        const double magnitude = std::fabs(value);
        if (!sixteenByIntegers(magnitude, sixteen, intDigits)) {
            sixteen = detail::sixteenDigitsByToChars(magnitude, intDigits);
        }
    }
    if (intDigits < -decimals) {
        // Below the last shown decimal: the point and zeros, no sign.
        if (decimals + 1 > width) return fill(out, width, '*');
        out = fill(out, width - decimals - 1, ' ');
        *out++ = '.';
        return fill(out, decimals, '0');
    }

    // Keep the first `kept` digits of D, half up on the first one dropped
    // (adding half a unit of the last kept digit and cutting is the same).
    // A carry out of the first digit leaves 10^kept: a 1 and kept zeros,
    // which is one digit more, before the point as well as in all.
    int shown = decimals + intDigits;  // digits to show (nd)
    const bool onlyRoundedDigits = shown <= kSignificant;  // no zeros beyond the 16
    const int kept = onlyRoundedDigits ? shown : kSignificant;
    const int dropped = kSignificant - kept;
    std::uint64_t rounded = sixteen;
    if (dropped > 0) rounded = dividedByPow10(sixteen + 5 * kPow10[dropped - 1], dropped);
    int roundedSize = kept;
    bool negative = value < 0.0;
    if (rounded == kPow10[kept] && value != 0.0) {
        roundedSize = kept + 1;
        ++intDigits;
        ++shown;
    } else if (rounded == 0) {
        negative = false;  // every remaining digit is 0, or none remains
    }

    const int length = (negative ? 1 : 0) + (intDigits > 0 ? intDigits : 0) + 1 + decimals;
    if (length > width) return fill(out, width, '*');
    if (onlyRoundedDigits && decimals <= kSignificant) {
        // Right to left: the decimals (with the zeros after the point when
        // intDigits < 0, as leading zeros of the last `decimals` digits), the
        // point, the digits before it, the sign, the blanks.
        const std::uint64_t before = dividedByPow10(rounded, decimals);
        char* const end = out + width;
        char* p = end - decimals;
        putDigits(p, rounded - before * kPow10[decimals], decimals);
        *--p = '.';
        if (intDigits > 0) {
            p -= intDigits;
            putDigits(p, before, intDigits);
        }
        if (negative) *--p = '-';
        fill(out, static_cast<int>(p - out), ' ');
        return end;
    }
    out = fill(out, width - length, ' ');
    if (negative) *out++ = '-';
    // The shown digits: those of `rounded`, then zeros beyond the 16.
    char text[kSignificant + 2];
    putDigits(text, rounded, roundedSize);
    auto put = [&](int from, int to) {
        const int available = to < roundedSize ? to : roundedSize;
        if (from < available) {
            std::memcpy(out, text + from, static_cast<std::size_t>(available - from));
            out += available - from;
            from = available;
        }
        if (from < to) out = fill(out, to - from, '0');
    };
    int next = 0;
    if (intDigits > 0) {
        put(0, intDigits);
        next = intDigits;
    }
    *out++ = '.';
    if (intDigits < 0) out = fill(out, -intDigits, '0');
    put(next, shown);
    return out;
}

}  // namespace detail

}  // namespace cohencell
