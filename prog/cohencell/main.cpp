// cohencell: the console dialogue without arguments, the command line with them.
#include <iostream>
#include <string>
#include <vector>

#include "cohencell/console.hpp"
#include "command_line.hpp"
#include "program_options.hpp"

int main(int argc, char** argv) {
    cohencell::programs::startProgram();
    if (argc > 1) return cohencell::cli::runCommandLine({argv + 1, argv + argc}, std::cout, std::cerr);
    return cohencell::runProgram(std::cin, std::cout, std::cerr);
}
