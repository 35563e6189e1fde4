#include "run_file.hpp"

namespace cohencell::cli {

int runFile(const CommandLineOptions&, std::ostream&, std::ostream& err) {
    err << "cohencell: refining from the command line is not built yet; run cohencell without arguments" << '\n';
    return 1;
}

}  // namespace cohencell::cli
