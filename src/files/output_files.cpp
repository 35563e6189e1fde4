#include "cohencell/output_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../errors.hpp"

namespace cohencell {
namespace fs = std::filesystem;

namespace {

// The path made absolute and normal, the symbolic links of the part that
// exists resolved; the plain absolute path when even that fails.
fs::path normalPath(const std::string& name) {
    std::error_code failed;
    fs::path absolute = fs::absolute(fs::path(name), failed);
    if (failed) return fs::path(name).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, failed);
    return failed ? absolute.lexically_normal() : resolved;
}

// Where the system numbers no files (st_ino 0, as on Windows), only the names
// can tell.
bool sameOnDisk(const struct stat& a, const struct stat& b) {
    return a.st_ino != 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool standardOutputIs(const std::string& name) {
    struct stat out {}, file {};
    return ::fstat(1, &out) == 0 && ::stat(name.c_str(), &file) == 0 && sameOnDisk(out, file);
}

// Two normal paths name one file: on Windows, whose file systems ignore the
// case of letters, compared without it.
bool sameName(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
    const std::string x = a.string(), y = b.string();
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                              [&](char p, char q) { return lower(p) == lower(q); });
#else
    return a == b;
#endif
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Two files that exist: one on disk (a hard or symbolic link, another
    // case of the name where case is ignored); the system's file identity,
    // which Windows gives only through this call.
    std::error_code failed;
    if (fs::equivalent(a, b, failed)) return true;
    return sameName(normalPath(a), normalPath(b));
}

void checkDistinctOutputs(const std::vector<std::string>& outputs, bool stdoutUsed) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] == kStandardOutput) continue;
        if (stdoutUsed && standardOutputIs(outputs[i])) {
            throw InputError("two results would go to the same file " + outputs[i] +
                             " (it is standard output, which another result goes to)");
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] != kStandardOutput && sameFile(outputs[i], outputs[j])) {
                throw InputError("two results would go to the same file " + outputs[i]);
            }
        }
    }
}

void checkNotInput(std::FILE* input, const std::string& inputName, const std::vector<std::string>& outputs) {
    struct stat in {};
    const bool known = input != nullptr && ::fstat(::fileno(input), &in) == 0;
    for (const std::string& path : outputs) {
        if (path == kStandardOutput) continue;
        struct stat out {};
        const bool onDisk = known && ::stat(path.c_str(), &out) == 0 && sameOnDisk(out, in);
        if (onDisk || sameFile(path, inputName)) {
            throw InputError("refusing to write " + path + " over the input file " + inputName);
        }
    }
}

ResultFile::~ResultFile() {
    if (made_.empty()) return;
    std::error_code ignored;
    fs::remove(made_, ignored);
}

void ResultFile::prepare() {
    if (!requested() || toStandardOutput()) return;
    struct stat info {};
    const bool existed = ::stat(path_.c_str(), &info) == 0;
    // The reader of a named pipe would see the end of its input when a trial
    // open is closed (and the real write would then wait for a reader that
    // is gone); a device has nothing to lose.
    if (existed && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return;
    std::ofstream probe(path_, std::ios::binary | std::ios::app);
    if (!probe) throw ReportWriteError("cannot open " + path_ + " for writing: " + std::strerror(errno));
    probe.close();
    if (!existed) {
        std::error_code failed;
        const fs::path made = fs::canonical(path_, failed);
        made_ = failed ? path_ : made.string();
    }
}

void ResultFile::write(std::string_view text, std::ostream& out) {
    if (!requested()) return;
    if (toStandardOutput()) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) throw ReportWriteError("cannot write to standard output");
        return;
    }
    std::ofstream file(path_, std::ios::binary | std::ios::trunc);
    if (!file) throw ReportWriteError("cannot open " + path_ + " for writing: " + std::strerror(errno));
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    // A file made for this run that could not take the whole text goes again
    // (the destructor); one that took it stays.
    if (!file) throw ReportWriteError("cannot write to " + path_ + ": " + std::strerror(errno));
    made_.clear();
}

}  // namespace cohencell
