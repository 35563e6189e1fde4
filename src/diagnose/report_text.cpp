/*
 * Lays out the plain-text diagnosis of one refinement: heading, refined cell, instrumental terms
 * and correlation matrix, followed by the line table and the summary through writeLineTable and
 * writeSummary. Parameters are identified by slot numbers, 1 to 6 for the cell and 7 upwards for
 * the instrumental terms, and the correction code decides which term slot 7 holds. The strongly
 * correlated pairs arrive already picked in the Diagnosis; correlationWarnings turns them into
 * sentences, and writeCorrelations wraps those below the matrix. Nothing is computed anew here, so
 * the refinement and the diagnosis must be complete before writeDiagnosis is called.
 */
#include "report_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../labels.hpp"
#include "../report/format.hpp"
#include "../report/sections.hpp"
#include "text_util.hpp"

namespace cohencell::diagnose {
namespace {

// What a quantity in a slot stands for, in a user's words.
std::string slotMeaning(int slot, CrystalSystem system, CorrectionCode code) {
    switch (slot) {
        case 1: {
            const CrystalSystemInfo* info = crystalSystemInfo(system);
            // The wording "edge" is kept for systems where neither b nor c is refined as a
            // parameter of its own. A system without an info entry falls back to "the cell length
            // a".
            const bool edge = info != nullptr && !info->refines(CellParameter::B) && !info->refines(CellParameter::C);
            return edge ? "the cell edge a" : "the cell length a";
        }
        case 2: return "the cell length b";
        case 3: return "the cell length c";
        case 4: return "the angle alpha";
        case 5: return "the angle beta";
        case 6: return "the angle gamma";
        // Slot 7 is the first instrumental term, not a fixed one. With the displacement refined
        // alone it means the displacement; with both refined it means the zero error, and slot 8
        // reaches the default branch as the displacement.
        case 7: return correctionCodeInfo(code)->displacementRefined && !correctionCodeInfo(code)->zeroErrorRefined
                           ? "the specimen displacement"
                           : "the zero error";
        default: return "the specimen displacement";
    }
}

// Picks one of three explanations by how many of the two slots are instrumental (7 or above):
// both, one, or none. Slots 7 and 8 get the zero error against displacement text, 1 and 7 the
// trade-off text, 1 and 3 the text on cell parameters alone.
std::string correlationAdvice(int j, int k, CrystalSystem system, CorrectionCode code) {
    const bool jInstrument = j >= 7;
    const bool kInstrument = k >= 7;
    if (jInstrument && kInstrument) {
        return "a zero error and a specimen displacement move 2-theta nearly alike over these lines, so a change "
               "in one is largely undone by the other and both come with large esds. Those esds are honest, and "
               "so are the cell's: refining only one of the two would shrink them but, where the other is present, "
               "put the cell many of its esds off. Refine one alone only when the lines tell them apart (the "
               "summary's F-tests, as cohencell --code auto makes them), or take the zero error and the "
               "displacement from a standard measured with the sample (cohencell-assign --standard).";
    }
    if (jInstrument || kInstrument) {
        // The pair may come in either order, so it is sorted out here: for j = 1, k = 7 the
        // instrumental slot is 7 and the cell slot 1. The sentence depends on this, since it names
        // the correction first and ends on "that correction".
        const int instrument = jInstrument ? j : k;
        const int cellSlot = jInstrument ? k : j;
        return slotMeaning(instrument, system, code) + " and " + slotMeaning(cellSlot, system, code) +
               " trade off: whatever part of the misfit the one takes up moves the other, so the cell is only as "
               "good as that correction. Lines over a wider range of 2-theta, above all at high angles, or an "
               "internal standard, separate them.";
    }
    return "the indexed lines hardly separate " + slotMeaning(j, system, code) + " from " +
           slotMeaning(k, system, code) + ": lines that depend on one of them alone would (for lengths, such as "
           "h00 and 00l).";
}

void writeCell(std::ostream& out, const Refinement& s) {
    // The cell is dereferenced without a test, so the caller must know that the result holds one;
    // writeDiagnosis calls this only in that case.
    const RefinedCellResult& c = *s.result.cell;
    StreamSink sink(out);
    out << "Refined cell (the same values as the cohencell report)\n";
    writeCellLengthsLine(sink, c.a.value, c.b.value, c.c.value);
    writeCellLengthErrors(sink, c.a.esd, c.b.esd, c.c.esd);
    writeCellAnglesLine(sink, c.alpha.value, c.beta.value, c.gamma.value);
    writeAngleErrorsLine(sink, c.alpha.esd, c.beta.esd, c.gamma.esd);
    writeVolumeLine(sink, c.volume.value, c.volume.esd);
}

void writeInstrumental(std::ostream& out, const Refinement& s) {
    const CorrectionCodeInfo* code = correctionCodeInfo(s.problem.correction.code);
    StreamSink sink(out);
    // The two tests are independent: a code that refines both terms gives two lines, and one that
    // refines neither gives none.
    if (code->zeroErrorRefined) writeZeroLine(sink, s.result.correction.zeroError);
    if (code->displacementRefined) writeSsdLine(sink, s.result.correction.ssd);
}

void writeCorrelations(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    const CrystalSystem system = s.problem.crystalSystem;
    const CorrectionCode code = s.problem.correction.code;
    out << "\nCorrelation of the refined parameters\n";
    // After a failed computation the reason takes the place of the matrix, and the return comes
    // before d.slots and d.correlation are read.
    if (const SectionFailure* failed = d.failureOf("correlation")) {
        writeWrapped(out, " ", " ", "Not computed: its computation failed: " + failed->message + ".");
        return;
    }
    // The 18 blanks stand over the row labels, which take one blank plus a name padded to 17. Each
    // further column is 18 wide, so these widths have to change together. The padding does not
    // cut, so a longer name would push its row or heading out of line.
    std::string head = std::string(18, ' ');
    for (int slot : d.slots) head += padLeft(slotName(slot, system, code), 18);
    out << head << "\n";
    for (std::size_t j = 0; j < d.slots.size(); ++j) {
        std::string row(1, ' ');
        row += padRight(slotName(d.slots[j], system, code), 17);
        // The matrix is indexed by position in d.slots, not by slot number. With slots {1, 3, 7},
        // correlation[0][2] belongs to slots 1 and 7, and the matrix needs as many rows and
        // columns as there are slots.
        for (std::size_t k = 0; k < d.slots.size(); ++k) row += padLeft(formatFixed(d.correlation[j][k], 7, 3), 18);
        out << row << "\n";
    }
    if (d.slots.empty()) out << " (no refined parameter: nothing to correlate)\n";
    if (d.slots.size() == 1) out << " (a single refined parameter: nothing to correlate)\n";
    for (const std::string& warning : correlationWarnings(s, d)) writeWrapped(out, " WARNING: ", "   ", warning);
}

}  // namespace

std::vector<std::string> correlationWarnings(const Refinement& s, const Diagnosis& d) {
    const CrystalSystem system = s.problem.crystalSystem;
    const CorrectionCode code = s.problem.correction.code;
    std::vector<std::string> warnings;
    // A failed correlation gives an empty list rather than an error, because writeCorrelations
    // reports the failure itself.
    if (d.failureOf("correlation") != nullptr) return warnings;
    // No threshold is applied here: each pair in strongPairs becomes one warning, in the order
    // found there.
    for (const Correlation& pair : d.strongPairs) {
        warnings.push_back(slotName(pair.slotJ, system, code) + " and " + slotName(pair.slotK, system, code) +
                           " are correlated, r = " + fixed(pair.value, 3) + ": " +
                           correlationAdvice(pair.slotJ, pair.slotK, system, code));
    }
    return warnings;
}

void writeDiagnosis(std::ostream& out, const Refinement& s, const Diagnosis& d,
                    const std::vector<std::string>& warnings) {
    const CrystalSystem system = s.problem.crystalSystem;
    const CorrectionCode code = s.problem.correction.code;
    for (const std::string& w : warnings) out << "warning: " << w << "\n";
    if (!warnings.empty()) out << "\n";
    out << "Diagnosis of " << s.problem.source << "\n";
    out << trimmed(s.problem.title) << "\n";
    const CrystalSystemInfo* info = crystalSystemInfo(system);
    // A system with an empty name is shown as "Reference cell". The + 2 skips the first two
    // characters of reportText, so a text in that table has to be at least two characters long.
    out << (*info->name != '\0' ? info->name : "Reference cell") << " (" << codeOf(system) << "), correction code " << codeOf(code)
        << ": " << (correctionCodeInfo(code)->reportText + 2) << "\n";
    out << s.lineCount() << " reflections, " << d.linesInFit << " with non-zero weight; " << d.parameters
        << " refined parameter(s)\n\n";
    // A result without a cell is a normal outcome, not a failure: the instrumental terms, the
    // correlations and the rest of the text still follow.
    if (!s.result.cell) {
        out << "Reference cell held at its trial values; only instrumental terms are refined.\n";
    } else {
        writeCell(out, s);
    }
    writeInstrumental(out, s);
    writeCorrelations(out, s, d);
    writeLineTable(out, s, d);
    writeSummary(out, s, d);
}

}  // namespace cohencell::diagnose
