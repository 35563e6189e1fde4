// What the peak readers share: the lines of a text, fields with or without
// quotes, column names and the roles they give, and the readers of each
// format, which readPeakList (peaks.hpp) calls by what the text holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peaks.hpp"

namespace cohencell::assign {

struct TextLine {
    std::string_view text;  // without the line end (LF or CR LF)
    int number;             // from 1
};

std::vector<TextLine> splitLines(std::string_view bytes);

// Without blanks and tabs at either end.
std::string_view trimBlanks(std::string_view s);
// Without blanks, tabs and double quotes at either end.
std::string_view trim(std::string_view s);
bool isBlank(std::string_view s);
// `lowerPrefix` in lower case; the text in any case.
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix);
bool containsNoCase(std::string_view text, std::string_view lowerNeedle);

// One field of a delimited line: its text without the quotes around it, and
// whether it was quoted (a quoted field is one field whatever it holds).
struct Field {
    std::string_view text;
    bool quoted = false;
};

// Fields between the separators; `collapse`: a run of separators is one
// (blank-separated columns), else each separator ends a field (CSV).
// Separators inside double quotes do not count.
std::vector<Field> splitFields(std::string_view line, std::string_view separators, bool collapse);

// "PEAKS line 7" or, for line 0, "PEAKS".
std::string where(const std::string& source, int line);
[[noreturn]] void failAt(const std::string& source, int line, const std::string& what, std::string_view text);

// An index from three numbers that must be integers ("1", "1.00"); nothing
// when one is not.
std::optional<MillerIndex> millerIndexOf(double h, double k, double l);
std::string formatNumber(double value);  // shortest form to 7 significant digits ("5.4311", "90")

// What a column holds, by its name in a header.
enum class Column { TwoTheta, D, Height, Intensity, RelativeIntensity, Width, Number, Esd, TwoThetaEsd, DEsd, H, K, L, Other };
Column columnOf(std::string_view name);

// The columns of a table (0-based; -1 absent), from its header's names.
struct ColumnRoles {
    int position = -1;
    PositionKind kind = PositionKind::TwoTheta;
    int positionEsd = -1;
    int intensity = -1;
    int width = -1;
    int number = -1;  // the peaks' numbers
    int h = -1, k = -1, l = -1;
    bool hasHkl() const { return h >= 0 && k >= 0 && l >= 0; }
};
// Nothing when no name is a position (2-theta or d).
std::optional<ColumnRoles> rolesOfNames(const std::vector<std::string_view>& names, bool dSpacings);

// One row by the roles; the position must be a number (else the line is
// refused), h k l integers when the roles have them.
Peak peakOfRow(const std::vector<Field>& fields, const ColumnRoles& roles, bool decimalComma,
               const std::string& source, const TextLine& line);

// True when the values count up by one from the first: peak numbers, never
// positions (at least two values).
bool areConsecutiveIntegers(const std::vector<double>& values);

// The readers. Each returns nothing when the text is not of its format and
// throws PeakReadError when it is but cannot be read.
PeakList readCif(std::string_view bytes, const std::string& source, const PeakReadOptions& options);
std::optional<PeakList> readCard(const std::vector<TextLine>& lines, const std::string& source);
std::optional<PeakList> readDif(const std::vector<TextLine>& lines, const std::string& source, const PeakReadOptions& options);
std::optional<PeakList> readIgorText(const std::vector<TextLine>& lines, const std::string& source,
                                     const PeakReadOptions& options);
// Plain columns and tables with a header row, the last word of readPeakList.
PeakList readColumns(const std::vector<TextLine>& lines, const std::string& source, const PeakReadOptions& options);

}  // namespace cohencell::assign
