// What the C++ library of emscripten 3.1.6 (libc++ 13) lacks of C++20 and the
// project uses, for the WebAssembly builds: std::bit_cast,
// std::make_unique_for_overwrite, and std::to_chars
// for a double in scientific form (shortest round trip, or a given number of
// digits, exactly as printf writes them: musl prints the exact decimal
// expansion). Included before every source of the web builds (-include); a
// no-op where the library has them, and in the few sources compiled as
// C++17 (gemmi's CIF parser under clang), which use none of them.
#pragma once

#if __cplusplus >= 202002L

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
#include <version>

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n) {
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
To bit_cast(const From& from) noexcept {
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}
}  // namespace std
#endif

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

inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
    const char* pattern = format == chars_format::scientific ? "%.*e" : format == chars_format::fixed ? "%.*f" : "%.*g";
    const int length = std::snprintf(nullptr, 0, pattern, precision, value);
    if (length < 0 || last - first < length + 1) {
        if (length >= 0 && last - first == length) {
            // No room for printf's terminating NUL: write through a copy.
            char* copy = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
            std::snprintf(copy, static_cast<std::size_t>(length) + 1, pattern, precision, value);
            std::memcpy(first, copy, static_cast<std::size_t>(length));
            std::free(copy);
            return {first + length, errc{}};
        }
        return {last, errc::value_too_large};
    }
    std::snprintf(first, static_cast<std::size_t>(last - first), pattern, precision, value);
    return {first + length, errc{}};
}

}  // namespace std
#endif

#endif  // C++20
