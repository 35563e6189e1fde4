// The console dialogue: banner, file-name prompts with their defaults, the
// confirmation of the report file and the menu of correction codes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "../input/correction.hpp"
#include "../input/line_source.hpp"

namespace cohencell {

struct FileName {
    std::string answer;  // exactly 8 characters: the typed line, cut or padded with blanks
    std::string built;   // exactly 16 characters: answer, extension, four blanks
    std::string path;    // the answer without leading and trailing blanks, then the extension
};

// Builds the names for one answer line and an extension (".TRV" or ".OUT");
// an answer of blanks only stands for TORVA.
FileName buildFileName(const std::string& typedLine, const std::string& extension);

// RefinementMode from the correction code: 1 -> -1, 2 -> 0, 3 -> 1, 4 -> 4, 5 -> 2.
std::int32_t refinementMode(std::int32_t correctionCode);

void writeBanner(std::ostream& out);
FileName askInputFileName(LineSource& console, std::ostream& out);
FileName askReportFileName(LineSource& console, std::ostream& out);
void confirmReportFile(std::ostream& out, const FileName& report);

struct CorrectionChoice {
    std::int32_t code = 0;
    std::int32_t mode = 0;
    InstrumentConstants constants;
};

// Shows the menu until a code 1 to 5 is typed; for code 1 asks for the zero
// error, SSD and mu. Throws InputError for an invalid answer or the end of input.
void askCorrectionCode(LineSource& console, std::ostream& out, CorrectionChoice& choice);

}  // namespace cohencell
