// What cohencell-assign writes: the .TRV that cohencell reads, the table and
// iteration lines of standard output, and the same as JSON.
#pragma once

#include <string>

#include "assignment.hpp"
#include "peaks.hpp"

namespace cohencell::assign {

// A byte below 32 or DEL: never part of a title line.
bool isControlCharacter(char c);
// The first `limit` bytes of a UTF-8 text or fewer, never part of a character.
std::string utf8Prefix(const std::string& text, std::size_t limit);

// Title (its first kTitleLength bytes, as cohencell reads them, cut at a
// character boundary), wavelength and radius, system code, the refined cell as trial cell,
// one line "h k l 2-theta weight" per written peak; lines end in LF.
std::string formatTrv(const Problem& problem);

// One line per iteration: window, peaks used and the cell after it.
std::string formatIterations(const AssignOutcome& outcome, double tolerance);
// The table of peaks, the refined cell and the figures of merit.
std::string formatTable(const AssignOutcome& outcome);
// What the JSON tells of the peak file: its format, the unit of its
// positions, and its record of each peak of the outcome (peaks[i] for peak
// i + 1).
struct PeakFileRecord {
    std::string format;
    PositionKind kind = PositionKind::TwoTheta;
    bool indicesKept = false;  // --keep-indices: the file's h k l were written
    std::vector<Peak> peaks;
};

// The same as one JSON document (snake_case keys, full precision).
std::string formatJson(const AssignOutcome& outcome, const AssignSettings& settings, const PeakFileRecord& file);

const char* statusName(PeakStatus status);

}  // namespace cohencell::assign
