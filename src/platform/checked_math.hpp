// log, log10, exp and pow that raise the floating-point flags their results
// call for. MinGW-w64's library functions raise none (log10(0.0) gives -inf
// without division by zero, exp(1000.0) gives inf without overflow), so the
// floating-point watch would let such a value through; glibc's functions
// raise them, and there these are the library functions themselves.
#pragma once

#include <cfenv>
#include <cmath>

namespace cohencell::checked {

#ifdef _WIN32

namespace detail {

inline double logarithm(double x, double result) {
    if (x == 0.0) {
        std::feraiseexcept(FE_DIVBYZERO);
    } else if (x < 0.0) {
        std::feraiseexcept(FE_INVALID);
    }
    return result;
}

// Raises what an infinite or not-a-number result of finite arguments means.
inline double fromFinite(double result, double x, double y, bool poleAtZero) {
    if (!std::isfinite(x) || !std::isfinite(y)) return result;
    if (std::isnan(result)) {
        std::feraiseexcept(FE_INVALID);
    } else if (std::isinf(result)) {
        std::feraiseexcept(poleAtZero && x == 0.0 ? FE_DIVBYZERO : FE_OVERFLOW);
    }
    return result;
}

}  // namespace detail

inline double log(double x) { return detail::logarithm(x, std::log(x)); }
inline double log10(double x) { return detail::logarithm(x, std::log10(x)); }
inline double exp(double x) { return detail::fromFinite(std::exp(x), x, 0.0, false); }
inline double pow(double x, double y) { return detail::fromFinite(std::pow(x, y), x, y, true); }

#else

inline double log(double x) { return std::log(x); }
inline double log10(double x) { return std::log10(x); }
inline double exp(double x) { return std::exp(x); }
inline double pow(double x, double y) { return std::pow(x, y); }

#endif

}  // namespace cohencell::checked
