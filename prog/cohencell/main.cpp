// cohencell: the console dialogue without arguments, the command line with them.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cohencell/console.hpp"
#include "cohencell/files.hpp"
#include "command_line.hpp"

int main(int argc, char** argv) {
    cohencell::holdClosedStandardStreams();
    // Past a file-size limit a write should fail with a message, not kill the run.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (argc > 1) return cohencell::cli::runCommandLine({argv + 1, argv + argc}, std::cout, std::cerr);
    return cohencell::runProgram(std::cin, std::cout, std::cerr);
}
