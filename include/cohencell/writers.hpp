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

// The items of the cell and of the instrumental correction as formatCif
// writes them, in the block's order, for a front end that quotes the CIF's
// values elsewhere: the zero error and the specimen displacement when the
// code refines them (value(esd)) or gives them (code 1: the constants typed,
// and mu when positive), then _cell_length_a to _cell_angle_gamma and
// _cell_volume. A dimension fixed by the crystal system has no esd; the
// reference cell (code 8) gives its dimensions as typed and no volume.
struct CifItem {
    std::string name;   // the data name: "_cell_length_a"
    std::string value;  // its value as written: "5.43115(4)", "90"
};
std::vector<CifItem> cifCellItems(const Problem& problem, const Result& result);

// ---------------------------------------------------------------- the report's figures

// Numbers as the report prints them (cohencell.hpp's writeReportResults: its
// decimals, its rounding, no digit before the point below 1, asterisks for a
// value too wide for its field), each without the blanks before it, for a
// front end that shows one of the report's quantities elsewhere and must
// show the report's own digits ("-.001", "4.91339").
struct ReportValueText {
    std::string value, esd;  // "" where the report holds no such field
};

// One row of the d-spacing table.
struct ReportRowText {
    std::string h, k, l;
    std::string twoThetaObs, twoThetaCor, twoThetaCalc, deltaTwoTheta;  // degrees, 3 decimals
    std::string vcTimes1e5;                                             // VcX10: (Qcalc - Qcor) x 10^5, Q in 1/A^2
    std::string dObs, dCalc, dDiff;                                     // Angstrom, 5 decimals
};

// The fields of the second burst that the result holds (its stage: a run
// that failed part-way has only the fields of the report lines written).
struct ReportFigures {
    ReportValueText a, b, c;             // Angstrom
    ReportValueText alpha, beta, gamma;  // degrees
    ReportValueText volume;              // cubic Angstrom
    ReportValueText zeroError;           // degrees of 2-theta
    ReportValueText ssd;                 // mm
    ReportValueText mu;                  // 1/mm
    std::vector<ReportRowText> rows;     // row i of the table is rows[i - 1]
    std::string sumDelta, sdDelta;       // degrees; sdDelta "******" for a single line
    std::string sumVcTimes1e5;           // sum of (Qcalc - Qcor) x 10^5, Q in 1/A^2
};
ReportFigures reportFigures(const Result& result);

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
