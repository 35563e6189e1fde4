// The console dialogue: banner, file-name prompts with their defaults, the
// confirmation of the report file and the menu of correction codes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/console.hpp"
#include "../input/line_source.hpp"

namespace cohencell {

void writeBanner(std::ostream& out);
FileName askInputFileName(LineSource& console, std::ostream& out);
FileName askReportFileName(LineSource& console, std::ostream& out);
// What a file-name answer turned into, when it is not what was typed plus the
// extension: a name cut to 8 characters, an extension typed as well. `what`
// names the file in the text ("input file", "report"). Empty when none.
std::vector<std::string> fileNameWarnings(const FileName& name, const std::string& what);

void confirmReportFile(std::ostream& out, const FileName& report);

// Shows the menu until a code 1 to 5 is typed; for code 1 asks for the zero
// error, SSD and mu. Throws InputError for an invalid answer or the end of input.
void askCorrectionCode(LineSource& console, std::ostream& out, CorrectionChoice& choice);

}  // namespace cohencell
