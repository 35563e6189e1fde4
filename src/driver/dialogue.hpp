// The console dialogue: banner, file-name prompts with their defaults, the
// confirmation of the report file and the menu of correction codes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "cohencell/cohencell.hpp"
#include "cohencell/console.hpp"
#include "../input/line_source.hpp"

namespace cohencell {

void writeBanner(std::ostream& out);
FileName askInputFileName(LineSource& console, std::ostream& out);
FileName askReportFileName(LineSource& console, std::ostream& out);
void confirmReportFile(std::ostream& out, const FileName& report);

// Shows the menu until a code 1 to 5 is typed; for code 1 asks for the zero
// error, SSD and mu. Throws InputError for an invalid answer or the end of input.
void askCorrectionCode(LineSource& console, std::ostream& out, CorrectionChoice& choice);

}  // namespace cohencell
