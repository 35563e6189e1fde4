// How messages name a place in the input: "QUARTZ.TRV line 7" for a line of
// a file, "line 4 (1 1 0)" for a reflection by its number and indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cohencell {

// `source` alone when the line is unknown (0).
inline std::string fileLineLabel(const std::string& source, int line) {
    if (line <= 0) return source;
    return source + " line " + std::to_string(line);
}

inline std::string reflectionLabel(int index, std::int32_t h, std::int32_t k, std::int32_t l) {
    return "line " + std::to_string(index) + " (" + std::to_string(h) + " " + std::to_string(k) + " " +
           std::to_string(l) + ")";
}

// "a", "a and b", "a, b and c".
inline std::string listedInProse(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

// A file name as a message can show it: a NUL byte (which would end the
// message) as \x00.
inline std::string shownFileName(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        if (c == '\0') {
            shown += "\\x00";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace cohencell
