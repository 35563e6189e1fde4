// The report as a function of the problem and the result: the first burst
// from the problem alone, the second from the sections whose values the
// result holds, in the order of the file, so that a refinement that stopped
// part-way gives exactly the lines that precede the failed step.
#include <string>

#include "../rules/tables.hpp"
#include "sections.hpp"

namespace cohencell {
namespace {

std::string title80(const std::string& title) {
    std::string t = title.substr(0, static_cast<std::size_t>(kTitleLength));
    t.resize(static_cast<std::size_t>(kTitleLength), ' ');
    return t;
}

bool atLeast(const Result& r, Stage s) { return static_cast<int>(r.reached) >= static_cast<int>(s); }

void writeHeaderLines(LineSink& sink, const Problem& p) {
    writeTitleBlock(sink, title80(p.title));
    writeHeadingBlock(sink);
    writeRefinementCodeBlock(sink, p.correction.code);
    writeCrystalSystemBlock(sink, p.crystalSystem);
    writeWavelengthBlock(sink, p.wavelength);
    writeTrialCellBlock(sink, p.crystalSystem, p.trialCell);
}

void writeResultLines(LineSink& sink, const Problem& p, const Result& r) {
    const RefinedCellResult* cell = r.cell ? &*r.cell : nullptr;
    if (cell != nullptr && atLeast(r, Stage::RefinedCell)) {
        writeRefinedCellHeading(sink, cell->a.value, cell->b.value, cell->c.value);
    }
    if (cell != nullptr && atLeast(r, Stage::CellErrors)) {
        writeCellLengthErrors(sink, cell->a.esd, cell->b.esd, cell->c.esd);
    }
    if (cell != nullptr && atLeast(r, Stage::Angles)) writeAnglesVolumeBlock(sink, *cell);
    if (atLeast(r, Stage::Ratios)) writeAxialRatioBlock(sink, r.ratios);
    if (atLeast(r, Stage::Coefficients)) writeCorrectionCoefficients(sink, r.correction);
    if (!atLeast(r, Stage::Constants)) return;
    writeInstrumentConstants(sink, r.correction);
    writeDSpacingHeading(sink, static_cast<std::int32_t>(p.lines.size()));
    const int rows = atLeast(r, Stage::Table) ? static_cast<int>(r.lines.size()) : r.rowsDone;
    for (int i = 0; i < rows; ++i) writeDSpacingRow(sink, r.lines[static_cast<std::size_t>(i)]);
    if (atLeast(r, Stage::Complete)) writeResidualSums(sink, r.sums);
}

}  // namespace

bool ReportText::writeLine(std::string_view line) {
    text.append(line);
    text += "\r\n";
    return true;
}

bool writeReportHeader(LineSink& sink, const Problem& p) {
    try {
        writeHeaderLines(sink, p);
    } catch (const SinkFailed&) {
        return false;
    }
    return sink.flush();
}

bool writeReportResults(LineSink& sink, const Problem& p, const Result& r) {
    try {
        writeResultLines(sink, p, r);
    } catch (const SinkFailed&) {
        return false;
    }
    return sink.flush();
}

}  // namespace cohencell
