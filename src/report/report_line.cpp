/*
 * Builds one line: text goes in behind any held-back blanks, and endLine hands the whole line to
 * the sink, then empties the object for reuse.
 */
#include "report_line.hpp"

#include <cstring>

#include "format.hpp"

namespace cohencell {

ReportLine& ReportLine::skipBlanks(int count) {
    pendingBlanks_ += count;
    return *this;
}

char* ReportLine::appendOnHeap(std::size_t count) {
    const std::size_t blanks = static_cast<std::size_t>(pendingBlanks_);
    pendingBlanks_ = 0;
    // Only the first move copies the characters built so far; from then on heap_ holds the line.
    if (!onHeap_) heap_.assign(local_, size_);
    onHeap_ = true;
    heap_.append(blanks, ' ');
    size_ = heap_.size() + count;
    heap_.resize(size_);
    return heap_.data() + size_ - count;
}

ReportLine& ReportLine::putText(std::string_view text) {
    char* out = append(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return *this;
}

void ReportLine::endLine() {
    pendingBlanks_ = 0;
    const std::string_view line(onHeap_ ? heap_.data() : local_, size_);
    if (!sink_.writeLine(line)) throw SinkFailed{};
    size_ = 0;
    onHeap_ = false;
    heap_.clear();
}

}  // namespace cohencell
