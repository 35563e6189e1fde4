// The report file and the line being built.
//
// The file is opened without truncation, so that an existing report survives
// a run that ends before writing anything; it is cut to length zero just
// before its first line. Every line goes straight to the file with CR LF, so
// a run that stops part-way leaves exactly the whole lines written before.
#pragma once

#include <string>

namespace cohencell {

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // Opens (creating when absent) for writing; throws FileOpenError.
    void open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Writes one line and CR LF. Checks the floating-point flags first, so
    // that no value of a failed computation can reach the file; throws
    // FloatingPointError or ReportWriteError.
    void writeLine(const std::string& text);

    int linesWritten() const { return lines_; }

private:
    int fd_ = -1;
    std::string path_;
    int lines_ = 0;
};

// The line being built: positioning blanks are held back and written only
// when text follows them, so no line ends in positioning blanks.
class ReportLine {
public:
    explicit ReportLine(ReportFile& file) : file_(file) {}
    ReportLine& skipBlanks(int count);
    ReportLine& putText(const std::string& text);
    ReportLine& putFixed(double value, int width, int decimals);
    ReportLine& putInteger(int value, int width);
    void endLine();

private:
    ReportFile& file_;
    std::string buffer_;
    int pendingBlanks_ = 0;
};

}  // namespace cohencell
