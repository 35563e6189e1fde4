#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "../cli/command_line.hpp"
#include "../platform/platform.hpp"
#include "run.hpp"

int main(int argc, char** argv) {
    cohencell::platform::holdClosedStandardStreams();
    // Past a file-size limit a write should fail with a message, not kill the run.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc > 1) return cohencell::cli::runCommandLine({argv + 1, argv + argc}, std::cout, std::cerr);
    return cohencell::runProgram(std::cin, std::cout, std::cerr);
}
