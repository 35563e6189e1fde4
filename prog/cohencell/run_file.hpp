// One refinement as the command line runs it: the input opened as the
// dialogue opens it, the report written through the engine's report writer
// to a file replaced only when its first line is written, then the JSON and
// the CIF of a completed run.
#pragma once

#include <ostream>

#include "options.hpp"

namespace cohencell::cli {

// Returns the exit status (see command_line.hpp).
int runFile(const CommandLineOptions& options, std::ostream& out, std::ostream& err);

}  // namespace cohencell::cli
