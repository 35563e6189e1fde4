// The report line being built. Positioning blanks are held back and written
// only when text follows them, so no line ends in positioning blanks. A line
// goes to its sink whole; a sink that cannot take it ends the writing (the
// writers of writer.cpp turn that into their false result).
#pragma once

#include <string>
#include <string_view>

#include "cohencell/cohencell.hpp"

namespace cohencell {

struct SinkFailed {};

class ReportLine {
public:
    explicit ReportLine(LineSink& sink) : sink_(sink) {}
    ReportLine& skipBlanks(int count);
    ReportLine& putText(std::string_view text);
    ReportLine& putFixed(double value, int width, int decimals);
    ReportLine& putInteger(int value, int width);
    // Hands the line to the sink; throws SinkFailed when it is refused.
    void endLine();

private:
    LineSink& sink_;
    std::string buffer_;
    int pendingBlanks_ = 0;
};

}  // namespace cohencell
