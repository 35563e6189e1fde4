// cohencell with arguments: one refinement from a file named on the command
// line, the report written as the dialogue writes it, and optionally the
// results as JSON and the cell as CIF. Returns the exit status: 0 success,
// 1 an option, file, input or write error or data that cannot be refined,
// 2 a floating-point error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace cohencell::cli {

// `args` without the program name; at least one.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cohencell::cli
