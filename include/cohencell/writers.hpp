// Results in the field's formats, each to a string: JSON for scripts and
// pipelines, a CIF 1.1 block for papers and databases, and numbers with
// their esds as crystallographers quote them. (The fixed-column report is
// written by writeReportHeader and writeReportResults, cohencell.hpp.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/correction_choice.hpp"

namespace cohencell::writers {

// ---------------------------------------------------------------- JSON

struct JsonSource {
    std::string input;    // the input path as given
    std::string version;  // of cohencell
    std::vector<std::string> warnings;  // without the "warning: " prefix
    const CorrectionSelection* selection = nullptr;  // --code auto: how the code was chosen
};

// The whole results object of a completed refinement, pretty-printed (two
// blanks) with a final line end: snake_case keys in the order documented in
// cohencell(1), every number at full double precision (the shortest text
// that reads back as the same double), bytes that are not UTF-8 (a Latin-1
// title) replaced by U+FFFD.
std::string resultsJsonText(const Problem& problem, const Result& result, const JsonSource& source);

// ---------------------------------------------------------------- CIF

struct CifSource {
    std::string blockName;  // after data_: letters, digits, '_', '-', '.'
    std::string version;    // of cohencell, for _computing_cell_refinement
    const CorrectionSelection* selection = nullptr;  // the code was chosen from the lines
};

// The data block name for an input path: its file name without the
// extension, with every other character replaced by '_' ("cohencell" when
// nothing is left), at most 70 characters. The file name follows the last of
// `separators`: '/' and, on Windows, also '\\' and a drive's ':'.
#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "/\\:";
#else
inline constexpr std::string_view kPathSeparators = "/";
#endif
std::string cifBlockName(const std::string& inputPath, std::string_view separators = kPathSeparators);

// Text in the printable ASCII of CIF 1.1: UTF-8 (or, where the bytes are not
// UTF-8, Latin-1) characters outside it in CIF 1.1's markup (\'e for e acute,
// \a for alpha, \%A for A ring, \% for the degree sign); '?' for a character
// the markup has no form for. Control characters become '?'.
std::string cifMarkup(const std::string& text);

// The whole CIF text (LF line ends) for a completed refinement.
std::string formatCif(const Problem& problem, const Result& result, const CifSource& source);

// ---------------------------------------------------------------- numbers with esds

// "value(esd)" by the IUCr rule: the esd rounded to two significant digits
// when they are 19 or less, else to one, the value to the same decimal place
// (4.913389 with 0.000205 is 4.9134(2)). An esd that is zero, negative or
// not finite has no digits to quote: the value is written alone, as the
// shortest decimal text that reads back as it.
std::string formatWithEsd(double value, double esd);

// The shortest decimal text that reads back as `value`, in positional notation.
std::string formatShortest(double value);

}  // namespace cohencell::writers
