#include "report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../platform/platform.hpp"
#include "format.hpp"

namespace cohencell {

ReportFile::~ReportFile() { close(); }

void ReportFile::open(const std::string& path) {
    close();
    path_ = path;
    lines_ = 0;
    if (path.find('\0') != std::string::npos) {
        throw FileOpenError("cannot open report file " + path + ": the name holds a NUL byte");
    }
    fd_ = ::open(path.c_str(), platform::kReportOpenFlags, 0666);
    if (fd_ < 0) {
        throw FileOpenError("cannot open report file " + path + ": " + std::strerror(errno));
    }
}

void ReportFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

namespace {

void writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ReportWriteError("cannot write to report file " + path + ": " + std::strerror(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void ReportFile::writeLine(const std::string& text) {
    checkFloatingPoint("the values of report line " + std::to_string(lines_ + 1));
    if (fd_ < 0) throw ReportWriteError("cannot write to report file " + path_ + ": it is not open");
    if (lines_ == 0) {
        // Only a regular file can be cut; a device or a pipe is written as it is.
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0) {
            throw ReportWriteError("cannot empty report file " + path_ + ": " + std::strerror(errno));
        }
    }
    std::string bytes = text;
    bytes += "\r\n";
    const off_t lineStart = ::lseek(fd_, 0, SEEK_CUR);
    try {
        writeAll(fd_, bytes.data(), bytes.size(), path_);
    } catch (const ReportWriteError&) {
        // A write can fail after part of the line went out (a full disk, a
        // size limit): cut that part off, so the report keeps whole lines only.
        struct stat info {};
        if (lineStart >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, lineStart) != 0) {
            // Nothing more can be done; the write error below says what went wrong.
        }
        throw;
    }
    ++lines_;
}

ReportLine& ReportLine::skipBlanks(int count) {
    pendingBlanks_ += count;
    return *this;
}

ReportLine& ReportLine::putText(const std::string& text) {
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
    file_.writeLine(buffer_);
    buffer_.clear();
}

}  // namespace cohencell
