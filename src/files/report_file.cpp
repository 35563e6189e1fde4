#include "report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../errors.hpp"

namespace cohencell {

ReportFile::~ReportFile() { close(); }

void ReportFile::open(const std::string& path) {
    close();
    path_ = path;
    lines_ = 0;
    if (path.find('\0') != std::string::npos) {
        throw FileOpenError("cannot open report file " + path + ": the name holds a NUL byte");
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        throw FileOpenError("cannot open report file " + path + ": " + std::strerror(errno));
    }
}

void ReportFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReportFile::fail(const std::string& what) {
    error_ = what;
    return false;
}

namespace {

// Writes all bytes; false with errno set when the system refuses.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReportFile::writeLine(std::string_view text) {
    if (fd_ < 0) return fail("cannot write to report file " + path_ + ": it is not open");
    if (lines_ == 0) {
        // Only a regular file can be cut; a device or a pipe is written as it is.
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0) {
            return fail("cannot empty report file " + path_ + ": " + std::strerror(errno));
        }
    }
    std::string bytes(text);
    bytes += "\r\n";
    const off_t lineStart = ::lseek(fd_, 0, SEEK_CUR);
    if (!writeAll(fd_, bytes.data(), bytes.size())) {
        const int reason = errno;
        // A write can fail after part of the line went out (a full disk, a
        // size limit): cut that part off, so the report keeps whole lines only.
        struct stat info {};
        if (lineStart >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, lineStart) != 0) {
            // Nothing more can be done; the error below says what went wrong.
        }
        return fail("cannot write to report file " + path_ + ": " + std::strerror(reason));
    }
    ++lines_;
    return true;
}

}  // namespace cohencell
