/*
 * Opens an input file by its exact name or, when that name does not exist, by the one directory
 * entry matching it without regard to case, then proves it readable by reading its title. That
 * test moves the stream past the title, so readInputFile rewinds before it parses. testInputBytes
 * applies the size, title line and emptiness checks to bytes held in memory. Failures to open or
 * test come back as values, not as exceptions.
 */
#include "input_lookup.hpp"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../errors.hpp"
#include "bounded_input.hpp"
#include "../labels.hpp"
#include "../input/input_file.hpp"
#include "../input/line_source.hpp"
#include "../platform/platform.hpp"

namespace cohencell {
namespace {

bool sameIgnoringCase(const std::string& x, const char* y) {
    const std::size_t n = std::strlen(y);
    if (n != x.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // The casts matter for bytes above 127: tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i]))) {
            return false;
        }
    }
    return true;
}

// The entries of the directory of `path` whose names match its last
// component ignoring case, in directory order, with the directory part.
std::vector<std::string> caseInsensitiveMatches(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash stays with the directory, so joining is plain concatenation and a file in the root
    // keeps "/". For "data/ABC.TRV" the parts are "data/" and "ABC.TRV", and an entry abc.trv
    // comes back as "data/abc.trv"; a bare name is looked up in "." but returned without it.
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return {};
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (sameIgnoringCase(base, entry->d_name)) {
            found.push_back(slash == std::string::npos ? std::string(entry->d_name) : directory + entry->d_name);
        }
    }
    // readdir promises no order; sorted, the names read the same in the message from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

InputFile::InputFile() = default;

// The result of fopen may be passed in unchecked: a null file gets no line source and is never
// closed.
InputFile::InputFile(std::FILE* file, const std::string& name)
    : file_(file), lines_(file != nullptr ? std::make_unique<BoundedFileSource>(file, name, "input file") : nullptr) {}

InputFile::~InputFile() {
    // The line source reads through file_, so it goes before the stream is closed.
    lines_.reset();
    if (file_ != nullptr) std::fclose(file_);
}

InputFile::InputFile(InputFile&& other) noexcept : file_(other.file_), lines_(std::move(other.lines_)) {
    // Ownership has moved; left set, the stream would be closed twice.
    other.file_ = nullptr;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        lines_.reset();
        if (file_ != nullptr) std::fclose(file_);
        file_ = other.file_;
        lines_ = std::move(other.lines_);
        other.file_ = nullptr;
    }
    return *this;
}

namespace {

InputOpening failed(std::string message) {
    InputOpening o;
    o.failure = FileOpenError(std::move(message)).failure;
    return o;
}

}  // namespace

InputOpening openInputFile(const std::string& path) {
    // fopen stops at the first NUL and would open a different, shorter name.
    if (path.find('\0') != std::string::npos) {
        return failed("cannot open input file " + shownFileName(path) + ": the name holds a NUL byte");
    }
    InputOpening o;
    o.file = InputFile(std::fopen(path.c_str(), "rb"), path);
    if (o.file) return o;
    // Taken at once, before the directory search below can overwrite errno.
    const int reason = platform::openFailure(errno, path);
    if (reason == EISDIR) {  // Windows: POSIX opens a directory and fails on the test read
        return failed("cannot read input file " + path + ": " + std::strerror(reason));
    }
    std::string more;
    if (reason == ENOENT) {
        const std::vector<std::string> others = caseInsensitiveMatches(path);
        if (others.size() == 1) {
            // The source is given the name asked for, not the one found. If this open fails too,
            // the failure reported is still that of the exact name.
            o.file = InputFile(std::fopen(others[0].c_str(), "rb"), path);
            if (o.file) return o;
        }
        if (others.size() > 1) {
            more = "; " + std::to_string(others.size()) + " files match the name ignoring case (" + listedInProse(others) +
                   "), so none was opened: type the exact name of one of them";
        }
    }
    return failed("cannot open input file " + path + ": " + std::strerror(reason) + more);
}

InputOpening openAndTestInput(const std::string& path) {
    InputOpening o = openInputFile(path);
    if (o.failure) return o;
    FileLineSource& test = *o.file.lines();
    try {
        // Nothing has been read yet, which setvbuf below also relies on: it must precede the first
        // read of the stream.
        InputBudget(path, "input file").checkSize(test.file());
    } catch (const InputLimitError& e) {
        return failed(e.what());
    }
    // Only the source reads the stream, in blocks of its own: a stdio buffer
    // would only copy them once more.
    std::setvbuf(test.file(), nullptr, _IONBF, 0);
    std::string title;
    bool read = false;
    try {
        read = readTitle(test, title);
    } catch (const InputLimitError& e) {
        // This catch has to stand before the one for InputError, its base, or the limit would be
        // reported through failureReason() instead.
        return failed("cannot read input file " + path + ": " + e.reason);
    } catch (const InputError&) {
        return failed("cannot read input file " + path + ": " + test.failureReason());
    }
    if (!read) return failed("cannot read input file " + path + ": the file is empty");
    return o;
}

std::optional<Failure> testInputBytes(std::string_view bytes, const std::string& name) {
    const auto refused = [&name](const std::string& reason) {
        return FileOpenError("cannot read input file " + name + ": " + reason).failure;
    };
    InputBudget budget(name, "input file");
    try {
        budget.checkSize(static_cast<std::uint64_t>(bytes.size()));
        const std::size_t end = bytes.find('\n');
        // Just the first line is charged, its LF included: in "Title\nrest" the LF is at 5, so 6
        // bytes are taken. Without an LF all the bytes count as one line.
        budget.take(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1));
    } catch (const InputLimitError& e) {
        return refused(e.reason);
    }
    BytesLineSource test(bytes, name);
    std::string title;
    if (!readTitle(test, title)) return refused("the file is empty");
    return std::nullopt;
}

ReadOutcome readInputFile(InputFile& file, const std::string& name, const CorrectionChoice& correction) {
    ReadOutcome outcome;
    // The file must be open, since its line source is dereferenced unchecked.
    FileLineSource& lines = *file.lines();
    lines.rewind(name);
    readProblemFrom(lines, outcome);
    // Set after the read, so the caller's choice stands whatever the read left there, also when
    // the read failed.
    outcome.problem.correction = correction;
    return outcome;
}

}  // namespace cohencell
