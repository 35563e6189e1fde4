#include "input_lookup.hpp"

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "../errors.hpp"
#include "../input/input_file.hpp"
#include "../input/line_source.hpp"

namespace cohencell {
namespace {

bool sameIgnoringCase(const std::string& x, const char* y) {
    const std::size_t n = std::strlen(y);
    if (n != x.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i]))) {
            return false;
        }
    }
    return true;
}

// The unique entry of the directory of `path` whose name matches its last
// component ignoring case, or an empty string.
std::string caseInsensitiveMatch(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) return {};
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (sameIgnoringCase(base, entry->d_name)) {
            ++matches;
            found = entry->d_name;
        }
    }
    if (matches != 1) return {};
    return slash == std::string::npos ? found : directory + found;
}

}  // namespace

InputFile openInputFile(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw FileOpenError("cannot open input file " + path + ": the name holds a NUL byte");
    }
    InputFile file(std::fopen(path.c_str(), "rb"));
    if (file) return file;
    const int reason = errno;
    if (reason == ENOENT) {
        const std::string other = caseInsensitiveMatch(path);
        if (!other.empty()) {
            file.reset(std::fopen(other.c_str(), "rb"));
            if (file) return file;
        }
    }
    throw FileOpenError("cannot open input file " + path + ": " + std::strerror(reason));
}

InputFile openAndTestInput(const std::string& path) {
    InputFile file = openInputFile(path);
    FileLineSource test(file.get(), path);
    std::string title;
    bool read = false;
    try {
        read = readTitle(test, title);
    } catch (const InputError&) {
        throw FileOpenError("cannot read input file " + path + ": " + test.failureReason());
    }
    if (!read) throw FileOpenError("cannot read input file " + path + ": the file is empty");
    test.rewind();
    return file;
}

ReadOutcome readInputFile(std::FILE* file, const std::string& name, const CorrectionChoice& correction) {
    ReadOutcome outcome;
    FileLineSource lines(file, name);
    readProblemFrom(lines, outcome);
    outcome.problem.correction = correction;
    return outcome;
}

}  // namespace cohencell
