// Floating-point exception watch. The engine clears the watch when it starts
// and checks it after every step; invalid operation, division by zero and
// overflow end the run. Underflow and inexact results are normal in this
// arithmetic and are never looked at. The description of the step is formed
// only when an event is found, so the checks cost nothing on the way.
//
// Two records are kept:
//   - the IEEE exception flags, where the target has them (x86-64, AArch64);
//   - a record in software, for targets that have none: WebAssembly has no
//     floating-point flags at all, every operation silently goes on. The
//     steps hand it the values they produce (watched) and the divisions
//     whose divisor may be zero (watchedQuotient); it keeps the worst event
//     since the last clear by the rules the hardware follows:
//       * a NaN is made only by an invalid operation (0/0, inf - inf,
//         0 * inf, the root of a negative number, an arc sine or cosine
//         outside [-1, 1]) and stays a NaN through the arithmetic after it;
//       * from finite operands an infinity is made only by an overflow or by
//         a finite non-zero number divided by zero; watchedQuotient tells the
//         two apart, so every other infinity is an overflow;
//       * a value that a step computes and then drops (an intermediate
//         result overwritten, a divisor that turns an infinity into 0) must
//         be watched where it is made.
//     The worst event is named: invalid operation before division by zero
//     before overflow, as the flags are read.
// Where the target has flags, the worse of the two records decides (on Linux
// they agree at every check the tests make, and every check at which they
// differ is listed for the tests: floatingPointDisagreements); without flags
// the software record decides. So both builds end a run at the same step
// with the same message.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "errors.hpp"

namespace cohencell {

void clearFloatingPointFlags();

// One call of the engine's: the caller's exception flags (all of them, the
// inexact and underflow flags too) and the software record are saved and
// the watch cleared when it starts, and both are put back when it ends,
// whichever way it ends. The watch itself belongs to the calling thread.
class FloatingPointScope {
public:
    FloatingPointScope();
    ~FloatingPointScope();
    FloatingPointScope(const FloatingPointScope&) = delete;
    FloatingPointScope& operator=(const FloatingPointScope&) = delete;

private:
    int flags_;  // the caller's raised flags, FE_ALL_EXCEPT bits
    FloatingPointKind software_;
};

// The worst of invalid, divide-by-zero and overflow since the last clear, or
// FloatingPointKind::None.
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

// True when either record holds an event since the last clear; unlike
// raisedFloatingPoint, it notes no disagreement between them.
bool anyFloatingPointEvent();

// Runs step(i) for i = 1..n, the lines of one step of the run, and checks
// the watch once at the end instead of after every line (reading the flags
// costs about as much as a line's arithmetic). The watch is clear when the
// loop starts: the step before it was checked. Should the check find an
// event, or a line throw a CohencellError, restart() puts back the state the
// loop started from and the lines run again with a check after each, so the
// run ends at the first line that raised the event or threw, with the same
// message, exactly as when every line is checked. step(i) must therefore
// depend only on that state and write only what restart() restores.
template <typename Step, typename Restart, typename Describe>
void forEachLineChecked(int n, Step&& step, Restart&& restart, Describe&& describe) {
    try {
        for (int i = 1; i <= n; ++i) step(i);
        if (!anyFloatingPointEvent()) return;
    } catch (const CohencellError&) {
        // found again, in order, below
    }
    clearFloatingPointFlags();
    restart();
    for (int i = 1; i <= n; ++i) {
        step(i);
        checkFloatingPointAt(i, [&] { return describe(i); });
    }
}

// True when the target has the IEEE flags and they decide.
bool floatingPointFlagsAvailable();

// "flags overflow, software none" for every check since the program started
// (or since clearFloatingPointDisagreements) at which the two records
// differed; always empty without flags.
const std::vector<std::string>& floatingPointDisagreements();
void clearFloatingPointDisagreements();

// ---------------------------------------------------------------- the software record

namespace fpwatch {

void note(FloatingPointKind kind);

// True when the software record holds an event since the last clear.
bool noted();

// Tests on the bits: no floating-point operation, so no flag is touched.
inline std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);  // std::bit_cast is missing from some targets' libraries
    return bits;
}
inline bool nonFinite(double v) { return (bitsOf(v) & 0x7ff0000000000000ULL) == 0x7ff0000000000000ULL; }
inline bool isNaN(double v) { return (bitsOf(v) & 0x7fffffffffffffffULL) > 0x7ff0000000000000ULL; }
inline bool isZero(double v) { return (bitsOf(v) << 1) == 0; }

}  // namespace fpwatch

// Hands a value a step produced to the software record: a NaN counts as an
// invalid operation, an infinity as an overflow. Returns the value, so that
// it can wrap the expression that makes it.
inline double watched(double v) {
    if (fpwatch::nonFinite(v)) {
        fpwatch::note(fpwatch::isNaN(v) ? FloatingPointKind::InvalidOperation : FloatingPointKind::Overflow);
    }
    return v;
}

inline void watchValues(std::span<const double> values) {
    for (const double v : values) watched(v);
}

// numerator / denominator, with a finite non-zero numerator over a zero
// denominator recorded as a division by zero, and both operands and the
// quotient watched (an infinite divisor that makes the quotient 0 is seen).
inline double watchedQuotient(double numerator, double denominator) {
    if (fpwatch::isZero(denominator) && !fpwatch::nonFinite(numerator) && !fpwatch::isZero(numerator)) {
        fpwatch::note(FloatingPointKind::DivisionByZero);
    }
    watched(numerator);
    watched(denominator);
    return watched(numerator / denominator);
}

}  // namespace cohencell
