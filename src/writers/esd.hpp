// Numbers as crystallographers quote them: a value with its estimated
// standard deviation (esd) in parentheses, 5.431179(3), by the IUCr rule.
//
// The esd is rounded to two significant digits when those two digits are 19
// or less and to one digit otherwise; the value is rounded to the same
// decimal place. The two digits are judged after rounding, so 0.000195 gives
// 20 and is quoted with one digit, (2); a one-digit rounding that carries to
// a power of ten is quoted as that one digit, 0.00096 -> (1) in the third
// decimal. An esd of 1 or more is written in units of the value's last digit
// with the value rounded likewise: 1234.5 with esd 25 is 1230(30).
//
// Rounding works on the shortest decimal text that reads back as the same
// double (0.000195 is rounded as the six digits a user sees, not as the
// binary fraction just below them), half away from zero; a value that
// rounds to zero is written without a minus sign.
#pragma once

#include <string>

#include "cohencell/writers.hpp"

namespace cohencell::writers {


// `value` rounded to the decimal place 10^place (place -3: three decimals),
// in positional notation; trailing zeros are kept ("90.000").
std::string formatAtPlace(double value, int place);

// The same with trailing zeros after the point and a bare point dropped
// ("90.000" -> "90", "4.250" -> "4.25").
std::string formatTrimmed(double value, int place);

// The decimal place of the esd's last quoted digit and its digits (1 to 19),
// by the rule above; esd must be finite and positive.
struct EsdDigits {
    int place = 0;   // power of ten of the last digit
    int digits = 0;  // the esd in units of 10^place
};
EsdDigits roundEsd(double esd);


}  // namespace cohencell::writers
