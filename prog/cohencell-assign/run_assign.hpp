// One run of cohencell-assign: the command line, the peak file, the
// assignment, the files and the exit status (0 done, 1 a usage, input or
// refinement error; one line on standard error).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cohencell::assign_program {

int runAssign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cohencell::assign_program
