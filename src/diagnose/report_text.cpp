#include "report_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../labels.hpp"
#include "../report/format.hpp"
#include "../report/sections.hpp"

namespace cohencell::diagnose {
namespace {

// Report lines written to the diagnosis text.
class StreamSink : public LineSink {
public:
    explicit StreamSink(std::ostream& out) : out_(out) {}
    bool writeLine(std::string_view line) override {
        out_ << line << "\n";
        return static_cast<bool>(out_);
    }

private:
    std::ostream& out_;
};

std::string trimmed(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string padRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string padLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Writes `text` in lines of at most `width` characters, broken at blanks;
// the first line starts with `first`, the following ones with `rest`.
void writeWrapped(std::ostream& out, const std::string& first, const std::string& rest, const std::string& text,
                  std::size_t width = 100) {
    std::string line = first;
    std::size_t at = 0;
    bool empty = true;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!empty && line.size() + 1 + word.size() > width) {
            out << line << "\n";
            line = rest;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
        at = end + 1;
    }
    out << line << "\n";
}

std::string lineLabel(const Refinement& s, int i) {
    const LineResult& r = s.line(i);
    return reflectionLabel(i, r.h, r.k, r.l);
}

// What a quantity in a slot stands for, in a user's words.
std::string slotMeaning(int slot, std::int32_t system, std::int32_t code) {
    switch (slot) {
        case 1: {
            const CrystalSystemInfo* info = crystalSystemInfo(system);
            const bool edge = info != nullptr && std::string(info->independentQuantities).find(" c") == std::string::npos &&
                              std::string(info->independentQuantities).find(" b") == std::string::npos;
            return edge ? "the cell edge a" : "the cell length a";
        }
        case 2: return "the cell length b";
        case 3: return "the cell length c";
        case 4: return "the angle alpha";
        case 5: return "the angle beta";
        case 6: return "the angle gamma";
        case 7: return correctionCodeInfo(code)->displacementRefined && !correctionCodeInfo(code)->zeroErrorRefined
                           ? "the specimen displacement"
                           : "the zero error";
        default: return "the specimen displacement";
    }
}

std::string correlationAdvice(int j, int k, std::int32_t system, std::int32_t code) {
    const bool jInstrument = j >= 7;
    const bool kInstrument = k >= 7;
    if (jInstrument && kInstrument) {
        return "these lines cannot tell the zero error from the specimen displacement: a change in one is "
               "undone by the other, so neither value nor its error means much on its own. Refine only one "
               "(code 3 or 4), or take one from a standard measured on the same instrument.";
    }
    if (jInstrument || kInstrument) {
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
    if (code->zeroErrorRefined) writeZeroLine(sink, s.result.correction.zeroError);
    if (code->displacementRefined) writeSsdLine(sink, s.result.correction.ssd);
}

void writeCorrelations(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    const std::int32_t system = s.problem.crystalSystem;
    const std::int32_t code = s.problem.correction.code;
    out << "\nCorrelation of the refined parameters\n";
    std::string head = std::string(18, ' ');
    for (int slot : d.slots) head += padLeft(slotName(slot, system, code), 18);
    out << head << "\n";
    for (std::size_t j = 0; j < d.slots.size(); ++j) {
        std::string row(1, ' ');
        row += padRight(slotName(d.slots[j], system, code), 17);
        for (std::size_t k = 0; k < d.slots.size(); ++k) row += padLeft(formatFixed(d.correlation[j][k], 7, 3), 18);
        out << row << "\n";
    }
    if (d.slots.size() < 2) out << " (a single refined parameter: nothing to correlate)\n";
    for (const Correlation& pair : d.strongPairs) {
        writeWrapped(out, " WARNING: ", "   ",
                     slotName(pair.slotJ, system, code) + " and " + slotName(pair.slotK, system, code) +
                         " are correlated, r = " + fixed(pair.value, 3) + ": " +
                         correlationAdvice(pair.slotJ, pair.slotK, system, code));
    }
}

void writeLineTable(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    out << "\nLines\n";
    out << " Del2TH = 2THcal - 2THcor (deg) as in the report; t = studentized deleted residual, signed like Del2TH;\n";
    out << " change = refined value without the line - refined value with all lines (A, deg).\n";
    out << " Flags: LEVERAGE above " << fixed(d.leverageLimit, 3) << " (" << fixed(kLeverageFactor, 0) << "p/n, p = "
        << d.parameters << ", n = " << d.linesInFit << "), RESIDUAL |t| above " << fixed(kResidualLimit, 0) << ".\n";
    std::string head = "    n   h   k   l  2THobs  Del2TH leverage       t";
    for (const CellQuantity& q : d.quantities) head += padLeft(std::string("change ") + q.name, 13);
    out << head << "  flags\n";
    for (int i = 1; i <= s.lineCount(); ++i) {
        const LineResult& r = s.line(i);
        const LineDiagnosis& line = d.lines[i];
        std::string row = formatInteger(i, 5) + formatInteger(r.h, 4) + formatInteger(r.k, 4) + formatInteger(r.l, 4) +
                          formatFixed(r.twoThetaObs, 8, 3) + formatFixed(s.line(i).deltaTwoTheta, 8, 4);
        if (!line.inFit) {
            row += "   weight 0: not in the fit";
            out << row << "\n";
            continue;
        }
        row += formatFixed(line.leverage, 9, 3);
        row += line.hasStudentized ? formatFixed(line.studentized, 8, 2) : padLeft("--", 8);
        for (std::size_t q = 0; q < d.quantities.size(); ++q) {
            if (!line.deletable) {
                row += padLeft("--", 13);
            } else {
                row += formatFixed(line.cellChange[q], 13, d.quantities[q].isAngle ? 4 : 6);
            }
        }
        if (line.highLeverage) row += "  LEVERAGE";
        if (line.largeResidual) row += "  RESIDUAL";
        out << row << "\n";
    }
}

std::string largestChange(const Diagnosis& d, const LineDiagnosis& line) {
    if (!line.deletable || d.quantities.empty()) return {};
    std::size_t best = 0;
    for (std::size_t q = 0; q < d.quantities.size(); ++q) {
        if (std::fabs(line.cellChange[q]) > std::fabs(line.cellChange[best])) best = q;
    }
    const CellQuantity& q = d.quantities[best];
    return "; leaving it out moves " + std::string(q.name) + " by " + fixed(line.cellChange[best], q.isAngle ? 4 : 6) +
           (q.isAngle ? " deg" : " A");
}

void writeSummary(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    out << "\nSummary\n";
    std::vector<int> flagged;
    for (int i = 1; i <= s.lineCount(); ++i) {
        if (d.lines[i].flagged()) flagged.push_back(i);
    }
    // Large residuals first, the largest first; then high leverages.
    std::stable_sort(flagged.begin(), flagged.end(), [&d](int x, int y) {
        const LineDiagnosis& a = d.lines[x];
        const LineDiagnosis& b = d.lines[y];
        if (a.largeResidual != b.largeResidual) return a.largeResidual;
        if (a.largeResidual) return std::fabs(a.studentized) > std::fabs(b.studentized);
        return a.leverage > b.leverage;
    });
    if (flagged.empty()) {
        writeWrapped(out, "", " ",
                     " No line stands out: every leverage is at most " + fixed(d.leverageLimit, 3) +
                         " and every studentized deleted residual lies within +-" + fixed(kResidualLimit, 0) + ".");
    } else {
        out << " Check first:\n";
        for (int i : flagged) {
            const LineDiagnosis& line = d.lines[i];
            std::string text = lineLabel(s, i) + " at 2-theta " + fixed(s.line(i).twoThetaObs, 3) + ": ";
            if (line.largeResidual) {
                text += "its Del2TH of " + fixed(s.line(i).deltaTwoTheta, 4) + " deg is " +
                        fixed(std::fabs(line.studentized), 1) + " times the scatter of the other lines (t = " +
                        fixed(line.studentized, 2) +
                        "). Check its indices (a wrong h k l is usually off by tenths of a degree or more), then "
                        "its measured 2-theta";
                if (line.highLeverage) text += "; it also has a high leverage (" + fixed(line.leverage, 3) + ")";
            } else {
                text += "a leverage of " + fixed(line.leverage, 3) + " (limit " + fixed(d.leverageLimit, 3) +
                        "): the fit leans on this line, so an error in it would hardly show in its own residual";
            }
            writeWrapped(out, "  - ", "    ", text + largestChange(d, line) + ".");
        }
    }
    if (!d.strongPairs.empty()) {
        writeWrapped(out, "", " ",
                     " " + std::to_string(d.strongPairs.size()) + " pair(s) of refined parameters are correlated above " +
                         fixed(kStrongCorrelation, 2) + " (see the warnings above): their values trade off.");
    }
    writeWrapped(out, "", " ",
                 " Trends in Del2TH (drawn on the plot): a zero error would leave a constant, best fit " +
                     fixed(d.trends.zero, 4) + " deg; a specimen displacement a term in cos(theta), best fit " +
                     fixed(d.trends.displacement, 4) + " deg x cos(theta).");
}

}  // namespace

void writeDiagnosis(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    const std::int32_t system = s.problem.crystalSystem;
    const std::int32_t code = s.problem.correction.code;
    out << "Diagnosis of " << s.problem.source << "\n";
    out << trimmed(s.problem.title) << "\n";
    const CrystalSystemInfo* info = crystalSystemInfo(system);
    out << (*info->name != '\0' ? info->name : "Reference cell") << " (" << system << "), correction code " << code
        << ": " << (correctionCodeInfo(code)->reportText + 2) << "\n";
    out << s.lineCount() << " lines, " << d.linesInFit << " with non-zero weight; " << d.parameters
        << " refined parameter(s)\n\n";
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
