// std::to_chars for a double in scientific form, shortest round trip, for
// the WebAssembly builds: the C++ library of emscripten 3.1.6 (libc++ 13)
// declares the floating-point overloads but has none. Included before every
// source of the web builds (-include); a no-op where the library has them.
#pragma once

#include <charconv>
#include <version>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_to_chars)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace std {

// The fewest significant digits that read back as `value` (printf rounds
// correctly, so at that length they are also the closest to it).
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format) {
    char text[40];
    int length = 0;
    if (format == chars_format::scientific) {
        for (int precision = 0; precision <= 16; ++precision) {
            length = std::snprintf(text, sizeof text, "%.*e", precision, value);
            if (std::strtod(text, nullptr) == value) break;
        }
    } else {
        length = std::snprintf(text, sizeof text, "%.17g", value);
    }
    if (length < 0 || last - first < length) return {last, errc::value_too_large};
    std::memcpy(first, text, static_cast<std::size_t>(length));
    return {first + length, errc{}};
}

}  // namespace std
#endif
