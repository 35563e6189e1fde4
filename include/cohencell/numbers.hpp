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
#include <optional>
#include <string>
#include <string_view>

namespace cohencell {

// False when the text is not a number of its kind or does not fit it. Both
// leave the floating-point flags as they found them.
bool parseInteger(std::string_view text, std::int32_t& value);
bool parseReal(std::string_view text, double& value);

// True when `text` has the form of a real, whatever its value (so also for
// 1e400, which parseReal refuses as beyond the range of a double).
bool hasRealForm(std::string_view text);

// A form field that holds one real (a web page's zero error, say): blanks
// and tabs around it are ignored, and a field of blanks only is 0, as an
// empty answer is at the console. Returns why the field is refused, for a
// message that names the field before it: "expected a real number, found
// 'abc'", with " (beyond the range of a double)" for a value of that form
// too large; nothing when `value` holds the number.
std::optional<std::string> readRealField(std::string_view text, double& value);

}  // namespace cohencell
