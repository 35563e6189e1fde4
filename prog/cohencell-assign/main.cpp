/*
 * Passes the arguments, without the program name, to runAssign and returns its status as the
 * program's own.
 */
#include <iostream>
#include <string>
#include <vector>

#include "program_options.hpp"
#include "run_assign.hpp"

int main(int argc, char** argv) {
    cohencell::programs::startProgram();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return cohencell::assign_program::runAssign(args, std::cout, std::cerr);
}
