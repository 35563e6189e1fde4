#include "fp_check.hpp"

#include <cfenv>

#include "errors.hpp"
#include "platform/fp_flags.hpp"

// The flags are read where the target defines all three of them; WebAssembly
// (musl) defines none, and FE_ALL_EXCEPT as 0.
#if defined(FE_INVALID) && defined(FE_DIVBYZERO) && defined(FE_OVERFLOW)
#define COHENCELL_FP_FLAGS 1
#else
#define COHENCELL_FP_FLAGS 0
#endif

namespace cohencell {
namespace {

const char* kindText(FloatingPointKind kind) {
    switch (kind) {
        case FloatingPointKind::InvalidOperation: return "invalid operation";
        case FloatingPointKind::DivisionByZero: return "division by zero";
        case FloatingPointKind::Overflow: return "overflow";
        case FloatingPointKind::None: break;
    }
    return "none";
}

// The order of precedence when several events happened: the higher wins.
int rank(FloatingPointKind kind) {
    switch (kind) {
        case FloatingPointKind::InvalidOperation: return 3;
        case FloatingPointKind::DivisionByZero: return 2;
        case FloatingPointKind::Overflow: return 1;
        case FloatingPointKind::None: break;
    }
    return 0;
}

// The watch of the calling thread: refinements on other threads keep their
// own.
thread_local FloatingPointKind softwareRecord = FloatingPointKind::None;
thread_local bool lastCheckDisagreed = false;

std::vector<std::string>& disagreements() {
    thread_local std::vector<std::string> list;
    return list;
}

#if COHENCELL_FP_FLAGS
FloatingPointKind flagsRaised() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised & FE_INVALID) return FloatingPointKind::InvalidOperation;
    if (raised & FE_DIVBYZERO) return FloatingPointKind::DivisionByZero;
    if (raised & FE_OVERFLOW) return FloatingPointKind::Overflow;
    return FloatingPointKind::None;
}
#endif

}  // namespace

namespace fpwatch {

void note(FloatingPointKind kind) {
    // Strictly higher only: after Overflow and then InvalidOperation, a later DivisionByZero
    // changes nothing.
    if (rank(kind) > rank(softwareRecord)) softwareRecord = kind;
}

bool noted() { return softwareRecord != FloatingPointKind::None; }

}  // namespace fpwatch

FloatingPointScope::FloatingPointScope() : flags_(platform::raisedFlags()), software_(softwareRecord) {
    clearFloatingPointFlags();
}

FloatingPointScope::~FloatingPointScope() {
    platform::restoreFlags(flags_);
    softwareRecord = software_;
}

void clearFloatingPointFlags() {
#if COHENCELL_FP_FLAGS
    platform::clearFlags(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
    // Done in both builds; without flags this is the only record to empty.
    softwareRecord = FloatingPointKind::None;
}

FloatingPointKind raisedFloatingPoint() {
#if COHENCELL_FP_FLAGS
    const FloatingPointKind flags = flagsRaised();
    // Set afresh by each check, so that throwFloatingPoint can tell whether the newest list entry
    // belongs to the event it reports.
    lastCheckDisagreed = flags != softwareRecord;
    if (lastCheckDisagreed) {
        disagreements().push_back(std::string("flags ") + kindText(flags) + ", software " + kindText(softwareRecord));
    }
    // The worse of the two: on Linux they agree; a C library that returns a
    // NaN without raising the flag (mingw's sqrt without -fno-math-errno)
    // still ends the run.
    return rank(flags) >= rank(softwareRecord) ? flags : softwareRecord;
#else
    return softwareRecord;
#endif
}

bool anyFloatingPointEvent() {
#if COHENCELL_FP_FLAGS
    if (flagsRaised() != FloatingPointKind::None) return true;
#endif
    return softwareRecord != FloatingPointKind::None;
}

void throwFloatingPoint(FloatingPointKind kind, const std::string& where, int reflection) {
    // The last entry is the one raisedFloatingPoint added at the check that found this event, so
    // the list must not be cleared between that check and this call.
    if (lastCheckDisagreed) disagreements().back() += " in " + where;
    Failure f;
    f.kind = FailureKind::FloatingPoint;
    f.floatingPoint = kind;
    f.step = where;
    f.reflection = reflection;
    f.message = std::string("floating-point error: ") + kindText(kind) + " in " + where;
    throw FloatingPointError(std::move(f));
}

bool floatingPointFlagsAvailable() { return COHENCELL_FP_FLAGS != 0; }

const std::vector<std::string>& floatingPointDisagreements() { return disagreements(); }

void clearFloatingPointDisagreements() { disagreements().clear(); }

}  // namespace cohencell
