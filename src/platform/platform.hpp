// The few things that differ between POSIX systems and Windows (MinGW-w64).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace cohencell::platform {

#ifdef _WIN32
// No descriptor is inherited by a program started later (there is none), and
// the report keeps its exact bytes: a text-mode descriptor would write every
// LF as CR LF.
inline constexpr int kReportOpenFlags = O_WRONLY | O_CREAT | O_BINARY;
#else
inline constexpr int kReportOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
#endif

// The errno value that says why opening `path` failed with `error`: Windows
// refuses to open a directory with EACCES where POSIX says EISDIR.
inline int openFailure(int error, [[maybe_unused]] const std::string& path) {
#ifdef _WIN32
    struct stat info {};
    if (error == EACCES && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EISDIR;
#endif
    return error;
}

// Standard output takes bytes as they are: a report written there keeps its
// CR LF (on Windows the console stream would make each LF a CR LF).
void useBinaryStandardOutput();

}  // namespace cohencell::platform
