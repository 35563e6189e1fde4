// printf-style formatting into a string, for the messages and files of the
// peak fit (every pattern a literal of this module; a text longer than 511
// bytes is cut there).
#pragma once

#include <cstdio>
#include <string>

namespace cohencell::peaks {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace cohencell::peaks
