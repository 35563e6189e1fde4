// Peak lists as instruments, peak fitters and databases write them, read
// into one record: plain columns, delimited tables with a header row (comma,
// tab, or semicolon with decimal commas), Fityk's `info peaks` output, Igor
// text peak tables, calibrant d-spacing lists, JCPDS cards (versions 1 to 4),
// AMCSD/RRUFF DIF files and pdCIF peak loops and reflection lists (DDL1 and
// DDLm names). The format is recognised from the text.
//
// Besides the positions a file may carry their esds, the h k l of each line
// (cards, DIF files, reflection lists, tables with h k l columns) and what it
// states of the phase and the measurement: the wavelength, the cell, the
// crystal system, the space group. Peaks are kept in file order.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::assign {

enum class PositionKind { TwoTheta, DSpacing };

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Peak {
    double position = 0.0;        // degrees of 2-theta or Angstrom, by the list's PositionKind
    double positionEsd = kNoValue;  // same unit as the position; NaN: not given
    double intensity = kNoValue;  // as the file gives it (counts, per cent, area); NaN: not given
    double width = kNoValue;      // full width at half maximum as given; NaN: not given
    std::optional<MillerIndex> hkl;  // the index the file gives the line; none: not given
    int sourceLine = 0;           // line of the file; 0 when the format keeps none (CIF)
    int sourceRow = 0;            // CIF: the row of its loop, from 1; 0 otherwise
};

// What a file states of its phase and of the measurement; used where the
// command line gives nothing.
struct StatedCrystal {
    double wavelength = kNoValue;        // Angstrom; NaN: not stated
    std::optional<CellDimensions> cell;  // Angstrom and degrees, as the file gives it
    std::optional<CrystalSystem> crystalSystem;  // cohencell code 1-7; nothing: not stated
    std::string systemFrom;              // what gave the code: "SYMMETRY: CUBIC", "the cell's metric"
    std::string spaceGroup;              // symbol as written ("P6_3mc"); empty: none
    int spaceGroupNumber = 0;            // International Tables number when given; 0: none
    std::string document;                // "card", "DIF", "CIF", "calibrant list": how notes name the file
};

struct PeakList {
    std::string format;  // "plain columns", "CSV table", ..., as messages name it
    PositionKind kind = PositionKind::TwoTheta;
    bool kindFromOrder = false;  // d because the positions fall from first to last
    bool kindGuessed = false;    // neither the format nor a header says 2-theta or d
    std::vector<Peak> peaks;     // in file order
    StatedCrystal stated;
    std::vector<std::string> warnings;  // plain sentences, without the file name
    std::vector<std::string> notes;     // decisions the reader took, plain sentences without the file name
};

// A peak file that cannot be read; the message names the file and the line.
class PeakReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The formats that readPeakList knows, for messages and --help.
extern const char* const kKnownPeakFormats;

struct PeakReadOptions {
    // The positions of a plain or Fityk list are d (a plain list whose values
    // fall from first to last is taken as d without it); a table, DIF or CIF
    // that holds both a 2-theta and a d column gives its d column.
    bool dSpacings = false;
    // The phase whose lines a pdCIF reflection list gives (_pd_refln_phase_id);
    // empty: the lowest id listed.
    std::string phase;
};

// Reads the bytes of a peak file named `source` in messages.
PeakList readPeakList(std::string_view bytes, const std::string& source, const PeakReadOptions& options);
PeakList readPeakList(std::string_view bytes, const std::string& source, bool dSpacings);

// A number as peak files write it: [sign] digits [. digits] [e exponent],
// optionally followed by an esd in parentheses ("28.443(2)"); with
// `decimalComma` a comma stands for the point. NaN when the text is not one.
double parsePeakNumber(std::string_view text, bool decimalComma);

struct ValueWithEsd {
    double value = kNoValue;
    double esd = kNoValue;  // from the digits in parentheses, in units of the last digit; NaN: none
};
// The same with its esd: "28.4431(12)" is 28.4431 and 0.0012, "1.5e-3(2)"
// is 0.0015 and 0.0002.
ValueWithEsd parsePeakValue(std::string_view text, bool decimalComma);

// The cohencell crystal-system code a cell's metric implies: equal lengths
// and angles within 1e-6 relative, right angles within 1e-6 degrees.
// Rhombohedral axes (5) for a = b = c and equal angles other than 90.
CrystalSystem crystalSystemOfMetric(const CellDimensions& cell);
// The code of a crystal-system word ("cubic", "HEXAGONAL", "trigonal",
// "rhombohedral", ...), the trigonal and rhombohedral ones by the cell's
// axes (hexagonal axes, gamma = 120: 4; else 5); nothing for any other word.
std::optional<CrystalSystem> crystalSystemOfWord(std::string_view word, const std::optional<CellDimensions>& cell);

}  // namespace cohencell::assign
