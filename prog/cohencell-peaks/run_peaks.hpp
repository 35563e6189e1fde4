// One run of cohencell-peaks: the command line, the pattern file, the
// choice of the radiation, the peak fit, the files written and the exit
// status (0 done, 1 a usage or input error; one line on standard error).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cohencell::peaks_program {

int runPeaks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cohencell::peaks_program
