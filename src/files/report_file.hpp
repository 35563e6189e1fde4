// The report file.
//
// The file is opened without truncation, so that an existing report survives
// a run that ends before writing anything; it is cut to length zero just
// before its first line. The lines of a burst (the report writers flush at
// the end of each) are held and go to the file with CR LF in one write, so a
// run costs two writes instead of two system calls a line; a write that
// fails part-way is cut back to its last whole line, so the file holds
// exactly the whole lines that fitted, as when each line was written alone.
#pragma once

#include <cstddef>
#include <memory>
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
    // Writes to the descriptor `fd`, opened already (a temporary file that
    // takes the place of `path` when complete), naming `path` in messages;
    // close() closes it.
    void adopt(int fd, const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Holds one line and CR LF for the next flush; false when the file is not
    // open, with the reason in error().
    bool writeLine(std::string_view text) override;
    // Writes the held lines; false when it cannot, with the reason in error().
    bool flush() override;
    // "cannot write to report file X: No space left on device"
    const std::string& error() const { return error_; }
    std::string failure() const override { return error_; }

    // Lines in the file (held lines count once flushed).
    int linesWritten() const { return lines_; }

private:
    bool fail(const std::string& what);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    int lines_ = 0;        // in the file
    // Makes room for `size` bytes held (a line is copied in with its CR LF).
    void reserveHeld(std::size_t size);

    std::unique_ptr<char[]> held_;  // lines not yet written, each with CR LF
    std::size_t heldSize_ = 0;
    std::size_t heldCapacity_ = 0;
    int heldLines_ = 0;
    bool regular_ = false;  // a regular file (known from the first flush), which can be cut
    long long offset_ = 0;  // where the next write goes: the bytes written since the open
};

}  // namespace cohencell
