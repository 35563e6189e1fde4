#include <csignal>
#include <iostream>

#include "run.hpp"

int main() {
    // Past a file-size limit a write should fail with a message, not kill the run.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    return cohencell::runProgram(std::cin, std::cout, std::cerr);
}
