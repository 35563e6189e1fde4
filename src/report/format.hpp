// Number-to-text rules of the report: every number in it goes through one of
// these two functions.
#pragma once

#include <cstdint>
#include <string>

namespace cohencell {

// A double in a field of `width` characters with `decimals` (>= 1) decimals.
// The value is first taken to 16 significant digits (half up on its exact
// decimal expansion), then rounded half away from zero to the decimals shown.
// No digit stands before the point when the rounded magnitude is below 1, a
// value whose shown digits are all zero has no minus sign, and a text that
// does not fit is `width` asterisks.
std::string formatFixed(double value, int width, int decimals);

// A 32-bit integer right-justified in `width` characters; asterisks when too long.
std::string formatInteger(std::int32_t value, int width);

}  // namespace cohencell
