// The input data file (NAME.TRV): record 1 the title, record 2 the
// wavelength (A) and diffractometer radius (mm), record 3 the crystal-system
// code, record 4 the trial a, b, c (A), alpha, beta, gamma (degrees), then one
// reflection per record, h k l 2-theta weight, until the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../records.hpp"
#include "line_source.hpp"

namespace cohencell {

struct InputHeader {
    std::string title = std::string(kTitleLength, ' ');  // exactly 80 characters
    double wavelength = 0.0;                               // Angstrom
    double radius = 0.0;                                   // diffractometer radius, mm
    std::int32_t crystalSystem = 0;  // the code as read (checked by the reader)
    CellDimensions trialCell;  // degrees, exactly as read
};

// Reads the first line as the title: its first 80 characters, padded with
// blanks. Returns false at the end of the file (an empty file).
bool readTitle(LineSource& source, std::string& title);

// Reads records 1 to 4. Throws InputError for an invalid value, for the end
// of the file inside the header, and for a crystal-system code outside 1-8.
void readHeader(LineSource& source, InputHeader& header);

// Reads the reflections until the end of the file into `lines` (each with the
// file line where it ends). A record cut off by the end of the file is not
// counted. Throws InputError for an invalid value, for more than 100
// reflections and for an index too large for the integer arithmetic of the
// refinement; `lines` then holds the reflections read before.
// Layout warnings (see read_warnings.hpp) go to `warnings`.
void readReflections(LineSource& source, std::vector<ObservedLine>& lines,
                     std::vector<std::string>* warnings = nullptr);

// The whole file: header and reflections. On an error `outcome.problem` holds
// what was read before it.
void readProblemFrom(LineSource& source, ReadOutcome& outcome);

}  // namespace cohencell
