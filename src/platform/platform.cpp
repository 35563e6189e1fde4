/*
 * Gives POSIX and Windows one behaviour for standard streams, file creation, replacement and file
 * kinds. Failures are reported as errno values on both, so callers need no Windows error codes.
 * The two stream functions change the state of the whole process, and holding closed streams has
 * to come before other files are opened, or one of those may already have taken descriptor 0, 1 or
 * 2.
 */
#include "platform.hpp"

#include "cohencell/files.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cohencell::platform {

void useBinaryStandardOutput() {
#ifdef _WIN32
    // Text still buffered is written out first, so it goes through in the mode it was printed
    // under.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void holdClosedStandardStreams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means the descriptor is closed; an open stream is left as it is.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is `fd` itself: 0, 1 and 2 are taken in order.
        const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
#endif
}

int createNewFile(const std::string& path) {
#ifdef _WIN32
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
}

int replaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return 0;
    // Read at once, since a later system call may overwrite the last error. A code not listed
    // becomes EIO.
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_SAME_DEVICE: return EXDEV;
        default: return EIO;
    }
#else
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
#endif
}

bool isPipeOrDevice(const std::string& path) {
#ifdef _WIN32
    // A device such as NUL or CON has no entry that stat can find: open it
    // without creating anything and ask what it is.
    const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A missing path ends here and counts as neither pipe nor device. A directory does open,
    // thanks to FILE_FLAG_BACKUP_SEMANTICS, but its type is that of a disk file.
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
#else
    struct stat info {};
    // stat follows symbolic links, so a link to a device counts as a device.
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
#endif
}

}  // namespace cohencell::platform

namespace cohencell {

void useBinaryStandardOutput() { platform::useBinaryStandardOutput(); }

void holdClosedStandardStreams() { platform::holdClosedStandardStreams(); }

}  // namespace cohencell
