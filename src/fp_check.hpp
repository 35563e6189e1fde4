// Floating-point exception watch. The engine clears the IEEE flags when it
// starts and checks them after every step; invalid operation, division by zero
// and overflow end the run. Underflow and inexact results are normal in this
// arithmetic and are never looked at. The description of the step is formed
// only when a flag is found raised, so the checks cost nothing on the way.
#pragma once

#include <string>

#include "cohencell/cohencell.hpp"

namespace cohencell {

void clearFloatingPointFlags();

// The first of invalid, divide-by-zero and overflow raised since the last
// clear, or FloatingPointKind::None.
FloatingPointKind raisedFloatingPoint();

// Throws FloatingPointError: "floating-point error: <kind> in <where>".
[[noreturn]] void throwFloatingPoint(FloatingPointKind kind, const std::string& where, int reflection = 0);

inline void checkFloatingPoint(const char* where) {
    const FloatingPointKind kind = raisedFloatingPoint();
    if (kind != FloatingPointKind::None) throwFloatingPoint(kind, where);
}

// `describe()` returns the step's description; called only on failure.
template <typename Describe>
void checkFloatingPointAt(int reflection, Describe&& describe) {
    const FloatingPointKind kind = raisedFloatingPoint();
    if (kind != FloatingPointKind::None) throwFloatingPoint(kind, describe(), reflection);
}

}  // namespace cohencell
