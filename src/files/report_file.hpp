// The report file.
//
// The file is opened without truncation, so that an existing report survives
// a run that ends before writing anything; it is cut to length zero just
// before its first line. Every line goes straight to the file with CR LF, so
// a run that stops part-way leaves exactly the whole lines written before.
#pragma once

#include <string>
#include <string_view>

#include "cohencell/cohencell.hpp"

namespace cohencell {

class ReportFile : public LineSink {
public:
    ReportFile() = default;
    ~ReportFile() override;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creating when absent) for writing; throws FileOpenError.
    void open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Writes one line and CR LF; false when it cannot, with the reason in error().
    bool writeLine(std::string_view text) override;
    // "cannot write to report file X: No space left on device"
    const std::string& error() const { return error_; }

    int linesWritten() const { return lines_; }

private:
    bool fail(const std::string& what);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    int lines_ = 0;
};

}  // namespace cohencell
