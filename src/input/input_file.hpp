// The input data file (NAME.TRV): record 1 the title, record 2 the
// wavelength (A) and diffractometer radius (mm), record 3 the crystal-system
// code, record 4 the trial a, b, c (A), alpha, beta, gamma (degrees), then one
// reflection per record, h k l 2-theta weight, until the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "../records.hpp"
#include "correction.hpp"
#include "line_source.hpp"

namespace cohencell {

inline constexpr int kTitleLength = 80;
// Largest |h|, |k|, |l| whose squares and products fit in 32-bit integers.
inline constexpr std::int32_t kMaxMillerIndex = 46340;

struct InputHeader {
    std::string title = std::string(kTitleLength, ' ');  // exactly 80 characters
    double wavelength = 0.0;                               // Angstrom
    double radius = 0.0;                                   // diffractometer radius, mm
    std::int32_t crystalSystem = 0;
    CellDimensions trialCell;  // degrees, exactly as read
};

// Reads the first line as the title: its first 80 characters, padded with
// blanks. Returns false at the end of the file (an empty file).
bool readTitle(LineSource& source, std::string& title);

// Reads records 1 to 4. Throws InputError for an invalid value, for the end
// of the file inside the header, and for a crystal-system code outside 1-8.
void readHeader(LineSource& source, InputHeader& header);

// Reads the reflections until the end of the file, applying the code-1
// correction to each; returns N. A record cut off by the end of the file is
// not counted. Throws InputError for an invalid value, for more than 100
// reflections, for an index too large for the integer arithmetic of the
// refinement, and for a corrected 2-theta of 0.
int readReflections(LineSource& source, const KnownCorrection& correction, LineTable<Reflection>& table,
                    InstrumentCoefficients& coefficients);

}  // namespace cohencell
