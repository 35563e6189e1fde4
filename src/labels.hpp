// How messages name a place in the input: "QUARTZ.TRV line 7" for a line of
// a file, "line 4 (1 1 0)" for a reflection by its number and indices.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace cohencell
