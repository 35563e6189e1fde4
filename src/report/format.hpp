// Number-to-text rules of the report: every number in it goes through one of
// these functions. The write* forms put the field straight into a caller's
// buffer (no allocation); the format* forms return it as a string.
#pragma once

#include <cstdint>
#include <string>

namespace cohencell {

// A double in a field of `width` characters with `decimals` (>= 1) decimals.
// The value is first taken to 16 significant digits (half up on its exact
// decimal expansion), then rounded half away from zero to the decimals shown.
// No digit stands before the point when the rounded magnitude is below 1, a
// value whose shown digits are all zero has no minus sign, and a text that
// does not fit is `width` asterisks (as is an infinite or not-a-number value,
// which the run never lets reach the report).
//
// writeFixed writes exactly `width` characters (no terminating NUL) at `out`
// and returns `out + width`; a `width` of 0 or less writes nothing.
char* writeFixed(char* out, double value, int width, int decimals);
std::string formatFixed(double value, int width, int decimals);

// A 32-bit integer right-justified in `width` characters; asterisks when too
// long. writeInteger writes exactly `width` characters and returns `out + width`.
char* writeInteger(char* out, std::int32_t value, int width);
std::string formatInteger(std::int32_t value, int width);

// The two ways to the 16-digit form |x| = 0.D x 10^e (format_sixteen.cpp proves
// both), exposed for the tests; `magnitude` is finite and positive, and D is
// given as the integer of its 16 digits (10^15 <= D < 10^16).
namespace detail {
// Exact integer arithmetic; false (nothing written) outside 2^-36 to 2^54
// (about 1.5e-11 to 1.8e16).
bool sixteenDigitsByIntegers(double magnitude, std::uint64_t& digits, int& exponent);
// std::to_chars, for any magnitude.
std::uint64_t sixteenDigitsByToChars(double magnitude, int& exponent);
}  // namespace detail

}  // namespace cohencell
