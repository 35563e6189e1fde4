#include "fp_check.hpp"

#include <cfenv>

#include "errors.hpp"

namespace cohencell {

void clearFloatingPointFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

void checkFloatingPoint(const std::string& where) {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised == 0) return;
    const char* kind = (raised & FE_INVALID)     ? "invalid operation"
                       : (raised & FE_DIVBYZERO) ? "division by zero"
                                                 : "overflow";
    throw FloatingPointError(std::string("floating-point error: ") + kind + " in " + where);
}

}  // namespace cohencell
