// The pattern library links from the installed package with what it needs
// (in a native build xylib and pugixml): it names the formats it reads.
#include <iostream>

#include "cohencell/patterns.hpp"

int main() {
    std::cout << cohencell::knownPatternFormats() << '\n';
    return 0;
}
