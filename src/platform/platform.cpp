/*
 * Switches standard output to untranslated bytes on Windows; elsewhere it does nothing.
 */
#include "platform.hpp"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#endif

namespace cohencell::platform {

void useBinaryStandardOutput() {
#ifdef _WIN32
    // Text already buffered must leave under the old mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

}  // namespace cohencell::platform
