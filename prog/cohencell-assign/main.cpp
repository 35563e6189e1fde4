#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cohencell/files.hpp"
#include "run_assign.hpp"

int main(int argc, char** argv) {
    cohencell::holdClosedStandardStreams();
    // Past a file-size limit a write should fail with a message, not kill the run.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cohencell::assign_program::runAssign(args, std::cout, std::cerr);
}
