#include "cohencell/output_files.hpp"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "../errors.hpp"
#include "../platform/platform.hpp"

namespace cohencell {
namespace fs = std::filesystem;

namespace {

// The extension `suffix` (upper case) ends `text` in any case; `lowerCase`
// tells whether it was written all in lower case.
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix, bool& lowerCase) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = std::string_view(text).substr(text.size() - suffix.size());
    bool allLower = true;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = tail[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != suffix[i]) return false;
        if (c >= 'A' && c <= 'Z') allLower = false;
    }
    lowerCase = allLower;
    return true;
}

}  // namespace

std::string defaultReportPath(const std::string& input) {
    bool lowerCase = false;
    if (endsWithIgnoringCase(input, ".TRV", lowerCase)) {
        return input.substr(0, input.size() - 4) + (lowerCase ? ".out" : ".OUT");
    }
    return input + ".OUT";
}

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

std::optional<Failure> checkDistinctOutputs(const std::vector<std::string>& outputs, bool stdoutUsed) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i] == kStandardOutput) continue;
        if (stdoutUsed && standardOutputIs(outputs[i])) {
            return InputError("two results would go to the same file " + outputs[i] +
                              " (it is standard output, which another result goes to)")
                .failure;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (outputs[j] != kStandardOutput && sameFile(outputs[i], outputs[j])) {
                return InputError("two results would go to the same file " + outputs[i]).failure;
            }
        }
    }
    return std::nullopt;
}

std::optional<Failure> checkNotInput(std::FILE* input, const std::string& inputName,
                                     const std::vector<std::string>& outputs) {
    struct stat in {};
    const bool known = input != nullptr && ::fstat(::fileno(input), &in) == 0;
    for (const std::string& path : outputs) {
        if (path == kStandardOutput) continue;
        struct stat out {};
        const bool onDisk = known && ::stat(path.c_str(), &out) == 0 && sameOnDisk(out, in);
        if (onDisk || sameFile(path, inputName)) {
            return InputError("refusing to write " + path + " over the input file " + inputName).failure;
        }
    }
    return std::nullopt;
}

namespace {

#ifdef _WIN32
constexpr bool kFollowLinks = false;  // names there are not symbolic links, in practice
#else
constexpr bool kFollowLinks = true;
#endif

// The file a name leads to: its symbolic links followed while they lead
// somewhere (a link to a file yet to be made is followed to that name).
// False when a link leads into /proc, whose links name open descriptors, not
// files (/dev/stdout is /proc/self/fd/1).
bool followLinks(const std::string& name, std::string& target) {
    fs::path path(name);
    for (int hops = 0; kFollowLinks && hops < 40; ++hops) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(path, failed))) break;
        const fs::path link = fs::read_symlink(path, failed);
        if (failed) break;
        if (link.string().rfind("/proc/", 0) == 0) return false;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    target = path.string();
    return target.rfind("/proc/", 0) != 0;
}

// ".NAME.XXXXXX.tmp" beside `target`, six letters and digits drawn afresh
// for every attempt.
std::string temporaryName(const std::string& target, unsigned attempt) {
#ifdef _WIN32
    const std::size_t slash = target.find_last_of("/\\");
#else
    const std::size_t slash = target.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::mt19937_64 draw(std::random_device{}() ^
                                static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tag(6, 'x');
    for (char& c : tag) c = kLetters[(draw() + attempt) % (sizeof kLetters - 1)];
    return folder + "." + base + "." + tag + ".tmp";
}

bool writeAll(int fd, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
#ifdef _WIN32
        const int n = ::_write(fd, text.data() + at, static_cast<unsigned>(std::min<std::size_t>(text.size() - at, 1u << 30)));
#else
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
#endif
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += static_cast<std::size_t>(n);
    }
    return true;
}

int closeFile(int fd) {
#ifdef _WIN32
    return ::_close(fd);
#else
    return ::close(fd);
#endif
}

}  // namespace

ReplacedFile::~ReplacedFile() {
    closeDescriptor();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void ReplacedFile::closeDescriptor() {
    if (fd_ >= 0) closeFile(fd_);
    fd_ = -1;
}

int ReplacedFile::releaseDescriptor() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int ReplacedFile::prepare() {
    if (platform::isPipeOrDevice(path_) || !followLinks(path_, target_)) {
        inPlace_ = true;
        return 0;
    }
    struct stat info {};
    const bool exists = ::stat(target_.c_str(), &info) == 0;
    existed_ = exists;
    if (exists && S_ISDIR(info.st_mode)) return EISDIR;
    if (exists) {
        // A file that may not be written is not replaced either: the trial
        // open writes nothing.
        std::ofstream probe(path_, std::ios::binary | std::ios::app);
        if (!probe) return errno != 0 ? errno : EACCES;
    }
    int reason = 0;
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name = temporaryName(target_, attempt);
        fd_ = platform::createNewFile(name);
        if (fd_ >= 0) {
            temporary_ = name;
        } else if ((reason = errno) != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        // A file that may be written in a folder that takes no new file is
        // written in place, as it always was.
        if (exists && (reason == EACCES || reason == EPERM)) {
            inPlace_ = true;
            return 0;
        }
        return reason != 0 ? reason : EIO;
    }
#ifndef _WIN32
    if (exists) ::fchmod(fd_, info.st_mode & 07777);
#endif
    return 0;
}

std::optional<Failure> ReplacedFile::commit() {
    if (inPlace_ || temporary_.empty()) return std::nullopt;
    closeDescriptor();
    const int reason = platform::replaceFile(temporary_, target_);
    if (reason != 0) return ReportWriteError("cannot write to " + path_ + ": " + std::strerror(reason)).failure;
    temporary_.clear();
    return std::nullopt;
}

std::optional<Failure> ResultFile::prepare() {
    if (!requested() || toStandardOutput()) return std::nullopt;
    const int reason = file_.prepare();
    if (reason != 0) return ReportWriteError("cannot open " + path_ + " for writing: " + std::strerror(reason)).failure;
    return std::nullopt;
}

namespace {

std::optional<Failure> writeFailure(const std::string& text) { return ReportWriteError(text).failure; }

}  // namespace

std::optional<Failure> ResultFile::write(std::string_view text, std::ostream& out) {
    if (!requested()) return std::nullopt;
    if (toStandardOutput()) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) return writeFailure(std::string("cannot write to standard output: ") + std::strerror(errno));
        return std::nullopt;
    }
    if (file_.inPlace()) {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        if (!file) return writeFailure("cannot open " + path_ + " for writing: " + std::strerror(errno));
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) return writeFailure("cannot write to " + path_ + ": " + std::strerror(errno));
        return std::nullopt;
    }
    const int fd = file_.releaseDescriptor();
    const bool written = fd >= 0 && writeAll(fd, text);
    const int reason = errno;
    if (fd >= 0 && closeFile(fd) != 0 && written) {
        return writeFailure("cannot write to " + path_ + ": " + std::strerror(errno));
    }
    if (!written) return writeFailure("cannot write to " + path_ + ": " + std::strerror(fd >= 0 ? reason : EBADF));
    written_ = true;
    return std::nullopt;
}

std::optional<Failure> ResultFile::commit() {
    if (written_) return file_.commit();
    return std::nullopt;
}

}  // namespace cohencell
