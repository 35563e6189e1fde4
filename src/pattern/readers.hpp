// The readers behind readPattern(), one per file family, and what they share.
// Each takes the whole file as bytes (a UTF-8 byte order mark already taken
// off) and the name used in messages, and throws PatternReadError with the
// name, and the line or element where it can, when the file is broken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cohencell/patterns.hpp"

namespace cohencell::pattern {

// Plain text: two or three columns (2-theta, counts [, esd]) separated by
// blanks, tabs, commas or semicolons, with comment lines and header rows.
Pattern readTextPattern(std::string_view bytes, const std::string& name);

// A pdCIF's measured or processed profile, read with gemmi's CIF parser.
bool looksLikeCif(std::string_view bytes);
Pattern readCifPattern(std::string_view bytes, const std::string& name);

// PANalytical XRDML (XML with the root element xrdMeasurements), read with
// pugixml; only in builds that have it (COHENCELL_PATTERN_XRDML).
Pattern readXrdmlPattern(std::string_view bytes, const std::string& name);

// The instrument formats read by xylib (Bruker RAW 1-3 and UXD, Philips RD
// and UDF, Rigaku DAT, Sietronics CPI); only in native builds that have it
// (COHENCELL_PATTERN_XYLIB). The name of xylib's reader that recognises the
// bytes, or nullptr.
const char* xylibFormatOf(std::string_view bytes);
Pattern readXylibPattern(std::string_view bytes, const std::string& name, const char* format);
// The formats the xylib reader takes, for messages.
extern const char* const kXylibFormats;

// Checks a pattern as read and completes it: at least two points, finite
// values, 2-theta strictly rising (a pattern given from high to low angle
// is turned round) and inside 0-180 degrees, variances the counts
// themselves where the file gave none.
void finishPattern(Pattern& pattern, const std::string& name);

// A decimal number in the C locale's form, optionally followed by an esd in
// parentheses ("1234(35)": `esd` is then 35 in the number's last place);
// with `decimalComma` a comma stands for the point. NaN when the text is not
// one number.
double parseNumber(std::string_view text, bool decimalComma, double* esd = nullptr);

std::string_view trimText(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace cohencell::pattern
