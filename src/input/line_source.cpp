#include "line_source.hpp"

#include <cerrno>
#include <cstring>

#include "../errors.hpp"

namespace cohencell {

bool LineSource::nextLine(std::string& line) {
    line.clear();
    bool failed = false;
    int byte = getByte(failed);
    if (byte == EOF) {
        if (failed) throw InputError("cannot read " + name_ + ": " + failureReason());
        return false;
    }
    while (byte != EOF && byte != '\n') {
        line.push_back(static_cast<char>(byte));
        byte = getByte(failed);
    }
    if (failed) throw InputError("cannot read " + name_ + ": " + failureReason());
    if (byte == EOF) {
        // The last line of the source: end-of-file marks after it are not
        // data, and a line made of nothing else is no line at all.
        const std::size_t length = line.size();
        while (!line.empty() && (line.back() == '\x1a' || line.back() == '\0')) line.pop_back();
        if (line.empty() && length > 0) return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNumber_;
    return true;
}

void FileLineSource::rewind() {
    std::rewind(file_);
    restartNumbering();
}

int FileLineSource::getByte(bool& failed) {
    const int byte = std::getc(file_);
    if (byte == EOF && std::ferror(file_)) {
        errno_ = errno;
        failed = true;
    }
    return byte;
}

std::string FileLineSource::failureReason() const {
    return errno_ != 0 ? std::strerror(errno_) : "the read failed";
}

int BytesLineSource::getByte(bool& /*failed*/) {
    if (next_ >= bytes_.size()) return EOF;
    return static_cast<unsigned char>(bytes_[next_++]);
}

int StreamLineSource::getByte(bool& failed) {
    const int byte = in_.get();
    if (byte == std::char_traits<char>::eof()) {
        if (in_.bad()) failed = true;
        return EOF;
    }
    return static_cast<unsigned char>(byte);
}

}  // namespace cohencell
