// The console program: cohencell run with no arguments asks for the input
// and report file names and the correction code, and refines the file.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "cohencell/cohencell.hpp"

namespace cohencell {

// One run of the dialogue on `in`/`out`, the input data file and the report
// file in the current directory, error reports on `err`. Returns the exit
// status (kExitNormal, kExitFailure, kExitFloatingPoint).
int runProgram(std::istream& in, std::ostream& out, std::ostream& err);

// The names built from one file-name answer.
struct FileName {
    std::string typed;   // the line as typed
    std::string answer;  // exactly 8 characters: the typed line, cut or padded with blanks
    std::string built;   // exactly 16 characters: answer, extension, four blanks
    std::string path;    // the answer without leading and trailing blanks, then the extension
};

// Builds the names for one answer line and an extension (".TRV" or ".OUT");
// an answer of blanks only stands for TORVA.
FileName buildFileName(const std::string& typedLine, const std::string& extension);

// RefinementMode from the correction code: 1 -> -1, 2 -> 0, 3 -> 1, 4 -> 4, 5 -> 2.
std::int32_t refinementMode(CorrectionCode correctionCode);

}  // namespace cohencell
