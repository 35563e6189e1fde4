#include "line_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../errors.hpp"

namespace cohencell {

bool LineSource::nextLine(std::string& line) {
    line.clear();
    bool any = false;  // a byte of this line was read (its LF included)
    while (true) {
        if (next_ == end_) {
            const char* data = nullptr;
            std::size_t size = 0;
            bool failed = false;
            refill(data, size, failed);
            if (failed) throw InputError("cannot read " + name_ + ": " + failureReason());
            if (size == 0) break;
            next_ = data;
            end_ = data + size;
        }
        any = true;
        const void* lf = std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_));
        if (lf != nullptr) {
            const char* stop = static_cast<const char*>(lf);
            line.append(next_, stop);
            next_ = stop + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ++lineNumber_;
            return true;
        }
        line.append(next_, end_);
        next_ = end_;
    }
    if (!any) return false;
    // The last line of the source, without its LF: end-of-file marks after
    // it are not data, and a line made of nothing else is no line at all.
    const std::size_t length = line.size();
    while (!line.empty() && (line.back() == '\x1a' || line.back() == '\0')) line.pop_back();
    if (line.empty() && length > 0) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNumber_;
    return true;
}

bool LineSource::nextLine(std::string_view& line) {
    if (next_ != end_) {
        const void* lf = std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_));
        if (lf != nullptr) {
            const char* stop = static_cast<const char*>(lf);
            const char* first = next_;
            next_ = stop + 1;
            if (stop != first && stop[-1] == '\r') --stop;
            line = std::string_view(first, static_cast<std::size_t>(stop - first));
            ++lineNumber_;
            return true;
        }
    }
    // A line running past the bytes held, or the last line of the source.
    const bool read = nextLine(joined_);
    line = joined_;
    return read;
}

void FileLineSource::rewind() {
    // While only the first block has been read, the stream stands just after
    // it: handing that block out again and reading on from there starts the
    // file over without a seek, so a pipe reads as well as a file does.
    if (blocks_ == 1) {
        again_ = true;
    } else {
        std::rewind(file_);
        streamRestarted();
        blocks_ = 0;
        ended_ = again_ = false;
    }
    restart();
}

void FileLineSource::rewind(std::string name) {
    rename(std::move(name));
    rewind();
}

void FileLineSource::refill(const char*& data, std::size_t& size, bool& failed) {
    constexpr std::size_t kChunk = 64 * 1024;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunk);
    data = buffer_.get();
    if (again_) {
        again_ = false;
        size = held_;
        return;
    }
    if (ended_) {  // the read met the end of the file: another would only meet it again
        size = 0;
        return;
    }
    size = readBlock(buffer_.get(), kChunk);
    held_ = size;
    ++blocks_;
    ended_ = size < kChunk && std::feof(file_) != 0;
    if (size == 0 && std::ferror(file_)) {
        errno_ = errno;
        failed = true;
    }
}

std::size_t FileLineSource::readBlock(char* buffer, std::size_t capacity) {
    return std::fread(buffer, 1, capacity, file_);
}

std::string FileLineSource::failureReason() const {
    return errno_ != 0 ? std::strerror(errno_) : "the read failed";
}

void BytesLineSource::refill(const char*& data, std::size_t& size, bool& /*failed*/) {
    data = bytes_.data();
    size = given_ ? 0 : bytes_.size();
    given_ = true;
}

void StreamLineSource::refill(const char*& data, std::size_t& size, bool& failed) {
    data = buffer_;
    size = 0;
    std::streambuf* in = in_.rdbuf();
    const std::streamsize held = in != nullptr && in_.good() ? in->in_avail() : 0;
    if (held > 0) {
        size = static_cast<std::size_t>(in_.readsome(buffer_, std::min<std::streamsize>(held, sizeof buffer_)));
        if (size > 0) return;
    }
    const int byte = in_.get();
    if (byte == std::char_traits<char>::eof()) {
        if (in_.bad()) failed = true;
        return;
    }
    buffer_[0] = static_cast<char>(byte);
    size = 1;
}

}  // namespace cohencell
