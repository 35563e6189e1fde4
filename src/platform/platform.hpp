// The few names that differ between POSIX systems and Windows (MinGW-w64).
#pragma once

#include <fcntl.h>

namespace cohencell::platform {

#ifdef _WIN32
// No descriptor is inherited by a program started later (there is none), and
// the report keeps its exact bytes: a text-mode descriptor would write every
// LF as CR LF.
inline constexpr int kReportOpenFlags = O_WRONLY | O_CREAT | O_BINARY;
#else
inline constexpr int kReportOpenFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
#endif

}  // namespace cohencell::platform
