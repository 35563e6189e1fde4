#include "fp_check.hpp"

#include <cfenv>

#include "errors.hpp"

namespace cohencell {
namespace {

struct KindText {
    FloatingPointKind kind;
    int flag;
    const char* text;
};

// In the order of precedence when several flags are raised together.
constexpr KindText kKinds[] = {
    {FloatingPointKind::InvalidOperation, FE_INVALID, "invalid operation"},
    {FloatingPointKind::DivisionByZero, FE_DIVBYZERO, "division by zero"},
    {FloatingPointKind::Overflow, FE_OVERFLOW, "overflow"},
};

}  // namespace

void clearFloatingPointFlags() { std::feclearexcept(FE_ALL_EXCEPT); }

FloatingPointKind raisedFloatingPoint() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised == 0) return FloatingPointKind::None;
    for (const KindText& k : kKinds) {
        if (raised & k.flag) return k.kind;
    }
    return FloatingPointKind::None;
}

void throwFloatingPoint(FloatingPointKind kind, const std::string& where, int reflection) {
    const char* text = "";
    for (const KindText& k : kKinds) {
        if (k.kind == kind) text = k.text;
    }
    Failure f;
    f.kind = FailureKind::FloatingPoint;
    f.floatingPoint = kind;
    f.step = where;
    f.reflection = reflection;
    f.message = std::string("floating-point error: ") + text + " in " + where;
    throw FloatingPointError(std::move(f));
}

}  // namespace cohencell
