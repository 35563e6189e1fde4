#include "report_line.hpp"

#include "format.hpp"

namespace cohencell {

ReportLine& ReportLine::skipBlanks(int count) {
    pendingBlanks_ += count;
    return *this;
}

ReportLine& ReportLine::putText(std::string_view text) {
    buffer_.append(static_cast<std::size_t>(pendingBlanks_), ' ');
    pendingBlanks_ = 0;
    buffer_ += text;
    return *this;
}

ReportLine& ReportLine::putFixed(double value, int width, int decimals) {
    return putText(formatFixed(value, width, decimals));
}

ReportLine& ReportLine::putInteger(int value, int width) { return putText(formatInteger(value, width)); }

void ReportLine::endLine() {
    pendingBlanks_ = 0;
    if (!sink_.writeLine(buffer_)) throw SinkFailed{};
    buffer_.clear();
}

}  // namespace cohencell
