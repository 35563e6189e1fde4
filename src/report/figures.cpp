// The report's fields as texts (cohencell/writers.hpp, reportFigures): the
// widths and decimals of sections.cpp, field by field, and the stages at
// which writer.cpp writes each section.
#include <string>

#include "cohencell/writers.hpp"
#include "format.hpp"

namespace cohencell::writers {
namespace {

// Formats at the report's full width first, then drops the leading blanks, so overflow shows as it
// does in the report: with width 8 and 5 decimals, 5.431 gives "5.43100", but 123.45678 needs nine
// characters and gives eight asterisks.
std::string field(double value, int width, int decimals) {
    const std::string text = formatFixed(value, width, decimals);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text : text.substr(first);
}

// The sign counts towards the width: in width 3, -12 fits and -100 becomes "***".
std::string integerField(std::int32_t value, int width) {
    const std::string text = formatInteger(value, width);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? text : text.substr(first);
}

// Compares the enumerators as numbers, so Stage must list its values in the order a run reaches
// them.
bool atLeast(const Result& r, Stage s) { return static_cast<int>(r.reached) >= static_cast<int>(s); }

}  // namespace

// Fills the fields stage by stage; those of a stage not reached keep their default state.
ReportFigures reportFigures(const Result& r) {
    ReportFigures f;
    if (r.cell && atLeast(r, Stage::RefinedCell)) {
        const RefinedCellResult& c = *r.cell;
        f.a.value = field(c.a.value, 8, 5);
        f.b.value = field(c.b.value, 8, 5);
        f.c.value = field(c.c.value, 8, 5);
        // The cell edges can appear without their esds when the run ended between these two
        // stages.
        if (atLeast(r, Stage::CellErrors)) {
            f.a.esd = field(c.a.esd, 8, 5);
            f.b.esd = field(c.b.esd, 8, 5);
            f.c.esd = field(c.c.esd, 8, 5);
        }
        if (atLeast(r, Stage::Angles)) {
            f.alpha = {field(c.alpha.value, 7, 3), field(c.alpha.esd, 6, 3)};
            f.beta = {field(c.beta.value, 7, 3), field(c.beta.esd, 6, 3)};
            f.gamma = {field(c.gamma.value, 7, 3), field(c.gamma.esd, 6, 3)};
            f.volume = {field(c.volume.value, 8, 3), field(c.volume.esd, 7, 3)};
        }
    }
    // Tested apart from the cell block, so the corrections are reported even when r.cell is empty.
    if (!atLeast(r, Stage::Constants)) return f;
    const CorrectionResult& k = r.correction;
    f.zeroError = {field(k.zeroError.value, 6, 3), field(k.zeroError.esd, 6, 3)};
    f.ssd = {field(k.ssd.value, 6, 3), field(k.ssd.esd, 6, 3)};
    f.mu = {field(k.mu.value, 6, 1), field(k.mu.esd, 6, 1)};
    // A run that ended inside the table shows just its finished rows: rowsDone = 4 of 10 lines
    // gives 4. The loop also stops at r.lines.size(), so a larger count cannot read past the end.
    const std::size_t rows = atLeast(r, Stage::Table) ? r.lines.size() : static_cast<std::size_t>(r.rowsDone);
    for (std::size_t i = 0; i < rows && i < r.lines.size(); ++i) {
        const LineResult& line = r.lines[i];
        // The values are matched to the row's members by position, so this order must follow their
        // declaration.
        f.rows.push_back({integerField(line.h, 3), integerField(line.k, 3), integerField(line.l, 3),
                          field(line.twoThetaObs, 8, 3), field(line.twoThetaCor, 8, 3), field(line.twoThetaCalc, 8, 3),
                          field(line.deltaTwoTheta, 7, 3), integerField(line.vcTimes1e5, 7), field(line.dObs, 10, 5),
                          field(line.dCalc, 10, 5), field(line.dDiff, 10, 5)});
    }
    if (!atLeast(r, Stage::Complete)) return f;
    f.sumDelta = field(r.sums.sumDelta, 6, 3);
    // An undefined deviation gets the same six asterisks as a value too wide for the field.
    f.sdDelta = r.sums.sdDefined ? field(r.sums.sdDelta, 6, 3) : std::string(6, '*');
    f.sumVcTimes1e5 = field(r.sums.sumVcTimes1e5, 6, 1);
    return f;
}

}  // namespace cohencell::writers
