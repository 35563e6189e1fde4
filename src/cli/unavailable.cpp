// The command line when the build found no CLI11 or nlohmann-json: the
// program still runs its dialogue without arguments and says so with them.
#include "command_line.hpp"

namespace cohencell::cli {

int runCommandLine(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "cohencell: this cohencell was built without its command line (CLI11 and nlohmann-json were not found);"
           " run it without arguments for the dialogue"
        << '\n';
    return 1;
}

}  // namespace cohencell::cli
