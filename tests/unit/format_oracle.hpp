// The report's number formatting as it was first written: glibc's printf
// takes every number to its exact decimal expansion (40 digits, and 767 when
// those end in all 0 or all 9), and the digits are then rounded as strings.
// Slow but plainly right; the tests hold the fast formatting to it.
#pragma once

#include <string>

namespace cohencell::oracle {

// The same contracts as cohencell::formatFixed and formatInteger (report/format.hpp).
std::string formatFixed(double value, int width, int decimals);
std::string formatInteger(int value, int width);

}  // namespace cohencell::oracle
