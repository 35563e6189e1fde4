// Floating-point exception watch. The run clears the IEEE flags when it starts
// and checks them after every step and before every report line is written;
// invalid operation, division by zero and overflow end the run. Underflow and
// inexact results are normal in this arithmetic and are never looked at.
#pragma once

#include <string>

namespace cohencell {

void clearFloatingPointFlags();

// Throws FloatingPointError naming the raised exception and `where` when
// invalid, divide-by-zero or overflow has been raised since the last clear.
void checkFloatingPoint(const std::string& where);

}  // namespace cohencell
