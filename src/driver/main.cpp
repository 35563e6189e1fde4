#include <iostream>

#include "run.hpp"

int main() { return cohencell::runProgram(std::cin, std::cout, std::cerr); }
