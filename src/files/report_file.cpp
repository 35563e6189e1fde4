#include "report_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../errors.hpp"
#include "../labels.hpp"
#include "../platform/platform.hpp"

namespace cohencell {

ReportFile::~ReportFile() { close(); }

void ReportFile::adopt(int fd, const std::string& path) {
    close();
    path_ = path;
    lines_ = 0;
    heldSize_ = 0;
    heldLines_ = 0;
    regular_ = false;
    offset_ = 0;
    fd_ = fd;
}

std::optional<Failure> ReportFile::open(const std::string& path) {
    adopt(-1, path);
    if (path.find('\0') != std::string::npos) {
        return FileOpenError("cannot open report file " + shownFileName(path) + ": the name holds a NUL byte").failure;
    }
    fd_ = ::open(path.c_str(), platform::kReportOpenFlags, 0666);
    if (fd_ < 0) {
        const int reason = platform::openFailure(errno, path);
        return FileOpenError("cannot open report file " + path + ": " + std::strerror(reason)).failure;
    }
    return std::nullopt;
}

void ReportFile::close() {
    // The writers flush every burst; lines still held (a caller that did not)
    // are written now, as well as can be.
    if (fd_ >= 0 && heldLines_ > 0) flush();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReportFile::fail(const std::string& what) {
    error_ = what;
    return false;
}

namespace {

// Writes all bytes; false with errno set when the system refuses, with the
// count that went out in `written`.
bool writeAll(int fd, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        // At most 1 GiB a call: Windows' write() counts in an unsigned int.
        const std::size_t chunk = std::min<std::size_t>(size - written, std::size_t{1} << 30);
#ifdef _WIN32
        const auto n = ::write(fd, data + written, static_cast<unsigned>(chunk));
#else
        const ssize_t n = ::write(fd, data + written, chunk);
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void ReportFile::reserveHeld(std::size_t size) {
    const std::size_t capacity = std::max<std::size_t>(16384, 2 * size);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (heldSize_ > 0) std::memcpy(bigger.get(), held_.get(), heldSize_);
    held_ = std::move(bigger);
    heldCapacity_ = capacity;
}

bool ReportFile::writeLine(std::string_view text) {
    if (fd_ < 0) return fail("cannot write to report file " + path_ + ": it is not open");
    const std::size_t size = heldSize_ + text.size() + 2;
    if (size > heldCapacity_) reserveHeld(size);
    char* out = held_.get() + heldSize_;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\r';
    out[text.size() + 1] = '\n';
    heldSize_ = size;
    ++heldLines_;
    return true;
}

bool ReportFile::flush() {
    if (heldLines_ == 0) return true;
    const int count = heldLines_;
    heldLines_ = 0;
    struct Release {
        std::size_t& held;
        ~Release() { held = 0; }
    } release{heldSize_};
    const std::string_view held(held_.get(), heldSize_);
    if (fd_ < 0) return fail("cannot write to report file " + path_ + ": it is not open");
    if (lines_ == 0) {
        // Only a regular file can be cut (a new one is empty already); a
        // device or a pipe is written as it is.
        struct stat info {};
        regular_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
        if (regular_ && info.st_size != 0 && ::ftruncate(fd_, 0) != 0) {
            return fail("cannot empty report file " + path_ + ": " + std::strerror(errno));
        }
    }
    // The file was opened at offset 0 and only these writes move it.
    const long long start = offset_;
    std::size_t written = 0;
    const bool complete = writeAll(fd_, held.data(), held.size(), written);
    offset_ += static_cast<long long>(written);
    if (!complete) {
        const int reason = errno;
        // A write can fail after part of the lines went out (a full disk, a
        // size limit): cut back to the end of the last whole line (no line
        // holds a LF but its own end), so the report keeps whole lines only.
        std::size_t whole = 0;
        for (std::size_t end = held.find('\n'); end != std::string_view::npos && end < written;
             end = held.find('\n', end + 1)) {
            whole = end + 1;
            ++lines_;
        }
        if (regular_ && ::ftruncate(fd_, static_cast<off_t>(start + static_cast<long long>(whole))) != 0) {
            // Nothing more can be done; the error below says what went wrong.
        }
        return fail("cannot write to report file " + path_ + ": " + std::strerror(reason));
    }
    lines_ += count;
    return true;
}

}  // namespace cohencell
