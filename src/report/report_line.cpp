#include "report_line.hpp"

#include <cstring>

#include "format.hpp"

namespace cohencell {

ReportLine& ReportLine::skipBlanks(int count) {
    pendingBlanks_ += count;
    return *this;
}

char* ReportLine::append(std::size_t count) {
    const std::size_t blanks = pendingBlanks_ > 0 ? static_cast<std::size_t>(pendingBlanks_) : 0;
    pendingBlanks_ = 0;
    const std::size_t start = size_;
    size_ += blanks + count;
    char* data;
    if (!onHeap_ && size_ <= sizeof local_) {
        data = local_;
    } else {
        if (!onHeap_) heap_.assign(local_, start);
        onHeap_ = true;
        heap_.resize(size_);
        data = heap_.data();
    }
    std::memset(data + start, ' ', blanks);
    return data + start + blanks;
}

ReportLine& ReportLine::putText(std::string_view text) {
    char* out = append(text.size());
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return *this;
}

ReportLine& ReportLine::putFixed(double value, int width, int decimals) {
    writeFixed(append(width > 0 ? static_cast<std::size_t>(width) : 0), value, width, decimals);
    return *this;
}

ReportLine& ReportLine::putInteger(int value, int width) {
    writeInteger(append(width > 0 ? static_cast<std::size_t>(width) : 0), value, width);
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
