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

// A standard stream that is closed when the program starts (`>&-`) is held
// by /dev/null opened the wrong way round, so that writing to it (or
// reading from it) still fails, and so that no file the program opens takes
// its number: a results file opened as descriptor 2 would get every
// message. Does nothing on Windows.
void holdClosedStandardStreams();

// Creates `path`, which must not exist, for writing (O_EXCL, mode 0666 less
// the umask, binary on Windows): the descriptor, or -1 with errno set.
int createNewFile(const std::string& path);

// Renames `from` over `to`, replacing a file `to` in one step (POSIX
// rename; Windows MoveFileExA with MOVEFILE_REPLACE_EXISTING). 0, or the
// errno value of the failure.
int replaceFile(const std::string& from, const std::string& to);

// True when `path` is an existing file that is neither a regular file nor a
// directory: a named pipe, a device (/dev/null, NUL on Windows), a socket.
bool isPipeOrDevice(const std::string& path);

}  // namespace cohencell::platform
