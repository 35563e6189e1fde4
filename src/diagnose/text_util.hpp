// Small text helpers of the diagnosis: padding, fixed decimals, wrapped
// paragraphs, report lines written to a stream, and how a reflection is named.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>

#include "diagnosis.hpp"

namespace cohencell::diagnose {

// Report lines written to the diagnosis text.
class StreamSink : public LineSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    bool writeLine(std::string_view line) override {
        out_ << line << "\n";
        return static_cast<bool>(out_);
    }

private:
    std::ostream& out_;
};

inline std::string trimmed(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

inline std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

inline std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

inline std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Writes `text` in lines of at most `width` characters, broken at blanks;
// the first line starts with `first`, the following ones with `rest`.
inline void writeWrapped(std::ostream& out, const std::string& first, const std::string& rest, const std::string& text,
                  std::size_t width = 100) {
    std::string line = first;
    std::size_t at = 0;
    bool empty = true;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!empty && line.size() + 1 + word.size() > width) {
            out << line << "\n";
            line = rest;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
        at = end + 1;
    }
    out << line << "\n";
}


inline std::string indices(const LineResult& r) {
    return std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l);
}

}  // namespace cohencell::diagnose
