// Peak lists as instruments and peak fitters write them, read into one
// record: plain columns, delimited tables with a header row (comma, tab, or
// semicolon with decimal commas), Fityk's `info peaks` output and pdCIF
// peak loops (DDL1 and DDLm names). The format is recognised from the text.
#pragma once

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cohencell::assign {

enum class PositionKind { TwoTheta, DSpacing };

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct Peak {
    double position = 0.0;        // degrees of 2-theta or Angstrom, by the list's PositionKind
    double intensity = kNoValue;  // as the file gives it (counts, per cent, area); NaN: not given
    double width = kNoValue;      // full width at half maximum as given; NaN: not given
    int sourceLine = 0;           // line of the file; 0 when the format keeps none (CIF)
};

struct PeakList {
    std::string format;  // "plain columns", "CSV table", ..., as messages name it
    PositionKind kind = PositionKind::TwoTheta;
    bool kindFromOrder = false;  // d because the positions fall from first to last
    std::vector<Peak> peaks;  // in file order
    std::vector<std::string> warnings;  // plain sentences, without the file name
};

// A peak file that cannot be read; the message names the file and the line.
class PeakReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The formats that readPeakList knows, for messages and --help.
extern const char* const kKnownPeakFormats;

// Reads the bytes of a peak file named `source` in messages. `dSpacings`:
// the positions of a plain or Fityk list are d (a plain list whose values
// fall from first to last is taken as d without it); a table or CIF that
// holds both a 2-theta and a d column gives its d column.
PeakList readPeakList(std::string_view bytes, const std::string& source, bool dSpacings);

// The pdCIF reader (through gemmi's CIF parser), used by readPeakList.
PeakList readCifPeaks(std::string_view bytes, const std::string& source, bool dSpacings);

// A number as peak files write it: [sign] digits [. digits] [e exponent],
// optionally followed by an esd in parentheses ("28.443(2)"); with
// `decimalComma` a comma stands for the point. NaN when the text is not one.
double parsePeakNumber(std::string_view text, bool decimalComma);

}  // namespace cohencell::assign
