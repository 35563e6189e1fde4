// Reading and clearing the IEEE exception flags at the cost of the check
// itself. On x86-64 the library's feclearexcept saves and reloads the whole
// x87 environment (fnstenv / fldenv, a hundred cycles or more) even when no
// x87 instruction ran; the engine's double arithmetic is SSE2, whose flags
// live in MXCSR. So the SSE flags are cleared in MXCSR directly and the
// library is called only when the x87 status word holds one of the flags
// too. Elsewhere these are the library's functions.
#pragma once

#include <cfenv>

#if (defined(__x86_64__) || defined(_M_X64)) && defined(FE_INVALID) && defined(__GNUC__)
#include <xmmintrin.h>
#define COHENCELL_FP_FLAGS_X86 1
#else
#define COHENCELL_FP_FLAGS_X86 0
#endif

namespace cohencell::platform {

// feclearexcept(flags), with nothing written when none of them is raised.
inline void clearFlags(int flags) {
#if COHENCELL_FP_FLAGS_X86
    // The FE_ values are the status bits of both MXCSR and the x87 status
    // word (invalid 0x01, divide-by-zero 0x04, overflow 0x08, underflow 0x10,
    // inexact 0x20).
    const unsigned bits = static_cast<unsigned>(flags) & FE_ALL_EXCEPT;
    const unsigned csr = _mm_getcsr();
    if ((csr & bits) != 0) _mm_setcsr(csr & ~bits);
    unsigned short x87 = 0;
    __asm__ __volatile__("fnstsw %0" : "=am"(x87));
    if ((x87 & bits) != 0) std::feclearexcept(static_cast<int>(x87 & bits));
#else
    if (std::fetestexcept(flags) != 0) std::feclearexcept(flags);
#endif
}

// The exception flags raised now (FE_ALL_EXCEPT bits), and their return
// after a stretch of arithmetic: `restoreFlags(raisedFlags())` leaves the
// flags as they were. On x86-64 the flags go straight into MXCSR (those of
// the x87 status word are merged into it: fetestexcept reads both), for the
// library's fesetexceptflag of MinGW-w64 disturbs the exception masks, and
// a masked underflow then traps.
inline int raisedFlags() {
#if COHENCELL_FP_FLAGS_X86
    unsigned short x87 = 0;
    __asm__ __volatile__("fnstsw %0" : "=am"(x87));
    return static_cast<int>((_mm_getcsr() | x87) & FE_ALL_EXCEPT);
#elif defined(FE_ALL_EXCEPT) && FE_ALL_EXCEPT != 0
    return std::fetestexcept(FE_ALL_EXCEPT);
#else
    return 0;
#endif
}

inline void restoreFlags(int flags) {
#if COHENCELL_FP_FLAGS_X86
    clearFlags(FE_ALL_EXCEPT);
    const unsigned bits = static_cast<unsigned>(flags) & FE_ALL_EXCEPT;
    if (bits != 0) _mm_setcsr(_mm_getcsr() | bits);
#elif defined(FE_ALL_EXCEPT) && FE_ALL_EXCEPT != 0
    std::feclearexcept(FE_ALL_EXCEPT);
    if (flags != 0) std::feraiseexcept(flags);
#else
    (void)flags;
#endif
}

}  // namespace cohencell::platform
