// What cohencell-assign writes: the .TRV that cohencell reads, the table and
// iteration lines of standard output, and the same as JSON.
#pragma once

#include <optional>
#include <string>

#include "assessment.hpp"
#include "assignment.hpp"
#include "peaks.hpp"
#include "standard.hpp"

namespace cohencell::assign {

// A byte below 32 or DEL: never part of a title line.
bool isControlCharacter(char c);
// The first `limit` bytes of a UTF-8 text or fewer, never part of a character.
std::string utf8Prefix(const std::string& text, std::size_t limit);

// Title (its first kTitleLength bytes, as cohencell reads them, cut at a
// character boundary), wavelength and radius, system code, the refined cell
// as trial cell, one line "h k l 2-theta weight" per written peak (unit
// weights as 1.0 and 0.0, weights from esds with four decimals); lines end
// in LF.
std::string formatTrv(const Problem& problem);

// The standard's part of a run: its cell, its calibration, what the
// calibration adds to the sample's esds, the command that refines its own
// .TRV (empty when none is written).
struct StandardReport {
    StandardCell cell;
    const Calibration* calibration = nullptr;
    CellUncertainty uncertainty;
    std::string refineCommand;
};

// What a run adds to the outcome for its table and JSON.
struct RunReport {
    std::string requestedCode;   // "auto" or the code forced ("2")
    std::string refineCommand;   // the command that refines the written .TRV
    Assessment assessment;
    std::optional<StandardReport> standard;
};

// An ambiguous peak's candidates listed, nearest first: in the table (then
// "and N more") and in the JSON (then "candidates_beyond": N).
inline constexpr std::size_t kCandidatesInTable = 4;
inline constexpr std::size_t kCandidatesInJson = 10;

// The search's line, then one line per iteration: window, peaks used and
// the cell after it.
std::string formatIterations(const AssignOutcome& outcome, double tolerance);
// The table of peaks, the refined cell, the figures of merit, the
// correction, the weights, the assessment and the refine command.
std::string formatTable(const AssignOutcome& outcome, const AssignSettings& settings, const RunReport& report);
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
std::string formatJson(const AssignOutcome& outcome, const AssignSettings& settings, const PeakFileRecord& file,
                       const RunReport& report);

const char* statusName(PeakStatus status);

// The correction line of the table and the JSON: the code, and how it was chosen.
std::string correctionText(const AssignOutcome& outcome, const RunReport& report);

}  // namespace cohencell::assign
