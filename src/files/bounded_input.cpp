/*
 * Reads input files under two limits, one on the bytes of the whole file and one on the bytes of a
 * single line. A regular file can be refused by its size before reading; the bytes read are then
 * counted block by block in InputBudget, which also covers pipes and files that grow. The budget
 * carries its counts from block to block, so blocks must be passed in file order. Passing a limit
 * throws InputLimitError; readBoundedFile and openForReading hand failures back in a returned
 * record instead.
 */
#include "bounded_input.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace cohencell {
namespace {

// "64 MiB (67108864 bytes)"
std::string limitText(std::uint64_t bytes) {
    return std::to_string(bytes >> 20) + " MiB (" + std::to_string(bytes) + " bytes)";
}

// The size of a regular file, or -1 for anything else or when the system
// cannot tell. Windows' plain fstat has a 32-bit size.
long long regularFileSize(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 info {};
    if (::_fstat64(::_fileno(file), &info) != 0 || (info.st_mode & S_IFMT) != S_IFREG) return -1;
#else
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
#endif
    return static_cast<long long>(info.st_size);
}

}  // namespace

void InputBudget::checkSize(std::FILE* file) const {
    // A null file or one that is not regular gives -1 and is let through; take then enforces the
    // limit as bytes arrive.
    const long long size = file != nullptr ? regularFileSize(file) : -1;
    if (size >= 0) checkSize(static_cast<std::uint64_t>(size));
}

void InputBudget::checkSize(std::uint64_t size) const {
    if (size <= kMaxInputFileBytes) return;
    const std::string reason = "it is " + std::to_string(size) + " bytes long, beyond the limit of " +
                               limitText(kMaxInputFileBytes) + " on the size of " + kind_ + "s; nothing of it was read";
    throw InputLimitError("cannot read " + kind_ + " " + name_ + ": " + reason, reason);
}

void InputBudget::take(std::string_view block) {
    total_ += block.size();
    if (total_ > kMaxInputFileBytes) {
        const std::string reason = "it goes on beyond the limit of " + limitText(kMaxInputFileBytes) +
                                   " on the size of " + kind_ + "s; the reading stopped there";
        throw InputLimitError("cannot read " + kind_ + " " + name_ + ": " + reason, reason);
    }
    // Only a line that runs past the limit needs its LFs found one by one;
    // otherwise the last LF of the block is where the next line starts.
    const std::size_t last = block.rfind('\n');
    if (last == std::string_view::npos) {
        lineBytes_ += block.size();
        if (lineBytes_ > kMaxInputLineBytes) refuseLine();
        return;
    }
    // The sum is an upper bound for every line that ends in this block, so within the limit no
    // search is needed. With 3 bytes carried over and the block "ab\ncd\ne", last is 5 and the
    // bound 8, while the lines are 5 and 2 bytes; the line number rises by 2 and 1 byte is carried
    // on.
    if (lineBytes_ + last > kMaxInputLineBytes) {
        for (std::size_t at = 0; at <= last;) {
            const std::size_t end = block.find('\n', at);
            lineBytes_ += end - at;
            if (lineBytes_ > kMaxInputLineBytes) refuseLine();
            lineBytes_ = 0;
            ++lineNumber_;
            at = end + 1;
        }
    } else {
        lineNumber_ += static_cast<std::uint64_t>(std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(last) + 1, '\n'));
    }
    lineBytes_ = block.size() - last - 1;
    if (lineBytes_ > kMaxInputLineBytes) refuseLine();
}

// Needed when the same input is read again from its start, or the old counts would be added to.
void InputBudget::restart() {
    total_ = 0;
    lineBytes_ = 0;
    lineNumber_ = 1;
}

void InputBudget::refuseLine() const {
    const std::string line = "line " + std::to_string(lineNumber_);
    const std::string beyond = " goes on beyond the limit of " + limitText(kMaxInputLineBytes) +
                               " for one line without a line end (LF); is it a text file?";
    throw InputLimitError(name_ + " " + line + ": the line" + beyond, line + beyond);
}

std::size_t BoundedFileSource::readBlock(char* buffer, std::size_t capacity) {
    const std::size_t size = FileLineSource::readBlock(buffer, capacity);
    // Counted after the read but before the return, so a block that breaks a limit is not handed
    // on.
    budget_.take(std::string_view(buffer, size));
    return size;
}

std::string readWholeBoundedFile(std::FILE* file, const std::string& name, const std::string& kind) {
    InputBudget budget(name, kind);
    budget.checkSize(file);
    std::string bytes;
    const long long size = regularFileSize(file);
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size));
    constexpr std::size_t kBlock = 64 * 1024;
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    std::size_t got = 0;
    try {
        while ((got = std::fread(buffer.get(), 1, kBlock, file)) > 0) {
            budget.take(std::string_view(buffer.get(), got));
            bytes.append(buffer.get(), got);
        }
    } catch (const InputLimitError& e) {
        // Gives both kinds of refusal the same opening, since a line refusal begins with the file
        // name alone.
        throw InputLimitError("cannot read " + kind + " " + name + ": " + e.reason, e.reason);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    if (std::ferror(file)) {
        const int reason = errno;
        throw InputError("cannot read " + kind + " " + name + (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
    }
    return bytes;
}

FileBytes readBoundedFile(std::FILE* file, const std::string& name, const std::string& kind) {
    FileBytes out;
    try {
        out.bytes = readWholeBoundedFile(file, name, kind);
    } catch (...) {
        out.bytes.clear();
        out.failure = failureOfCurrentException();
    }
    return out;
}

OpenedFile openForReading(const std::string& path, const std::string& kind) {
    OpenedFile o;
    o.file.reset(std::fopen(path.c_str(), "rb"));
    if (!o.file) {
        // Saved at once, before building the message can change errno. The exception below is made
        // only for its Failure and is not thrown.
        const int reason = errno;
        o.failure = FileOpenError("cannot read " + kind + " " + path + ": " + std::strerror(reason)).failure;
    }
    return o;
}

}  // namespace cohencell
