// Numbers as cohencell reads them everywhere: the console answers, records 2
// onwards of the input data file, and the number options of every program
// (so --zero 1.5d-2 means what the dialogue's 1.5d-2 means).
//
// An integer is an optional sign and decimal digits. A real may add a
// decimal point and an exponent introduced by E or D (either case) or
// directly by its sign: 1.5E2 = 1.5d2 = 1.5+2 = 150. Hexadecimal, "inf" and
// "nan" are no numbers, and a value that does not fit its type is refused.
#pragma once

#include <cstdint>
#include <string_view>

namespace cohencell {

// False when the text is not a number of its kind or does not fit it. Both
// leave the floating-point flags as they found them.
bool parseInteger(std::string_view text, std::int32_t& value);
bool parseReal(std::string_view text, double& value);

}  // namespace cohencell
