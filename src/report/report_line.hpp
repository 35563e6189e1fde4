// The report line being built. Positioning blanks are held back and written
// only when text follows them, so no line ends in positioning blanks. A line
// goes to its sink whole; a sink that cannot take it ends the writing (the
// writers of writer.cpp turn that into their false result).
//
// The characters are built in place (numbers are formatted straight into the
// line) in a buffer inside the object; only a line longer than that buffer,
// which no report line is, moves to the heap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cohencell/cohencell.hpp"
#include "fixed_fields.hpp"
#include "format.hpp"

namespace cohencell {

struct SinkFailed {};

class ReportLine {
public:
    explicit ReportLine(LineSink& sink) : sink_(sink) {}
    ReportLine(const ReportLine&) = delete;
    ReportLine& operator=(const ReportLine&) = delete;
    ReportLine& skipBlanks(int count);
    ReportLine& putText(std::string_view text);
    ReportLine& putFixed(double value, int width, int decimals) {
        writeFixed(append(width > 0 ? static_cast<std::size_t>(width) : 0), value, width, decimals);
        return *this;
    }
    ReportLine& putInteger(int value, int width) {
        writeInteger(append(width > 0 ? static_cast<std::size_t>(width) : 0), value, width);
        return *this;
    }
    // The same with a constant width and decimals (fixed_fields.hpp).
    template <int Width, int Decimals>
    ReportLine& putFixed(double value) {
        writeFixedField<Width, Decimals>(append(Width), value);
        return *this;
    }
    template <int Width>
    ReportLine& putInteger(int value) {
        writeIntegerField<Width>(append(Width), value);
        return *this;
    }
    // Hands the line to the sink; throws SinkFailed when it is refused.
    void endLine();

private:
    // The pending blanks, then room for `count` more characters; returns
    // where those go.
    char* append(std::size_t count) {
        const std::size_t start = size_;
        const std::size_t blanks = static_cast<std::size_t>(pendingBlanks_);
        if (onHeap_ || start + blanks + count > sizeof local_) return appendOnHeap(count);
        pendingBlanks_ = 0;
        size_ = start + blanks + count;
        char* out = local_ + start;
        for (std::size_t i = 0; i < blanks; ++i) *out++ = ' ';
        return out;
    }
    char* appendOnHeap(std::size_t count);

    LineSink& sink_;
    std::size_t size_ = 0;
    int pendingBlanks_ = 0;
    bool onHeap_ = false;
    char local_[192];
    std::string heap_;
};

}  // namespace cohencell
