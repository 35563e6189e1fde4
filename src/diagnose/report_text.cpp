#include "report_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../report/format.hpp"

namespace cohencell::diagnose {
namespace {

const char* const kSystemName[] = {"",           "Triclinic", "Monoclinic", "Orthorhombic", "Hexagonal",
                                   "Rhombohedral", "Tetragonal", "Cubic",      "Reference cell"};
const char* const kCodeText[] = {"",
                                 "2Theta corrected for pre-determined zero error, etc",
                                 "No correction to 2Theta",
                                 "Zero error refined",
                                 "SSD refined",
                                 "Zero + SSD refined"};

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

std::string indices(const Reflection& r) {
    return std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l);
}

std::string lineLabel(const RunState& s, int i) {
    return "line " + std::to_string(i) + " (" + indices(s.reflections[i]) + ")";
}

// What a quantity in a slot stands for, in a user's words.
std::string slotMeaning(int slot, std::int32_t system, std::int32_t code) {
    switch (slot) {
        case 1: return system == kCubic || system == kRhombohedral ? "the cell edge a" : "the cell length a";
        case 2: return "the cell length b";
        case 3: return "the cell length c";
        case 4: return "the angle alpha";
        case 5: return "the angle beta";
        case 6: return "the angle gamma";
        case 7: return code == 4 ? "the specimen displacement" : "the zero error";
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

void writeCell(std::ostream& out, const RunState& s) {
    const CellDimensions& c = s.refined.cell;
    const std::array<double, 11>& e = s.errors.sigma;
    out << "Refined cell (the same values as the cohencell report)\n";
    out << " a     = " << formatFixed(c.a, 8, 5) << " A,    b    = " << formatFixed(c.b, 8, 5)
        << " A,    c     =    " << formatFixed(c.c, 8, 5) << " A,\n";
    out << " Std. Errors in a, b and c are" << formatFixed(e[1], 8, 5) << "," << formatFixed(e[2], 8, 5) << " and"
        << formatFixed(e[3], 8, 5) << " A\n";
    out << " Alpha = " << formatFixed(c.alpha, 7, 3) << " Deg.,  Beta = " << formatFixed(c.beta, 7, 3)
        << " Deg.,  Gamma = " << formatFixed(c.gamma, 7, 3) << " Deg.\n";
    out << " Std. Errors in Alpha, Beta and Gamma are" << formatFixed(e[4], 6, 3) << "," << formatFixed(e[5], 6, 3)
        << " and" << formatFixed(e[6], 6, 3) << " Deg.\n";
    out << " Volume = " << formatFixed(s.refined.volume, 8, 3) << " Cu A, Std. Error = " << formatFixed(e[10], 7, 3)
        << " Cu A\n";
}

void writeInstrumental(std::ostream& out, const RunState& s) {
    const CorrectionValues& v = s.correctionValues;
    const std::int32_t code = s.correction.code;
    if (code == 3 || code == 5) {
        out << " Zero = " << formatFixed(v.zero, 6, 3) << " Deg 2Th, S.D. Zero = " << formatFixed(v.sdZero, 6, 3)
            << " Deg 2Th\n";
    }
    if (code == 4 || code == 5) {
        out << " SSD  = " << formatFixed(v.ssd, 6, 3) << " mm,      S.D. SSD  = " << formatFixed(v.sdSsd, 6, 3)
            << " mm\n";
    }
}

void writeCorrelations(std::ostream& out, const RunState& s, const Diagnosis& d) {
    const std::int32_t system = s.header.crystalSystem;
    const std::int32_t code = s.correction.code;
    out << "\nCorrelation of the refined parameters\n";
    std::string head = std::string(18, ' ');
    for (int slot : d.slots) head += padLeft(slotName(slot, system, code), 18);
    out << head << "\n";
    for (std::size_t j = 0; j < d.slots.size(); ++j) {
        std::string row = " " + padRight(slotName(d.slots[j], system, code), 17);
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

void writeLineTable(std::ostream& out, const RunState& s, const Diagnosis& d) {
    out << "\nLines\n";
    out << " Del2TH = 2THcal - 2THcor (deg) as in the report; t = studentized deleted residual, signed like Del2TH;\n";
    out << " change = refined value without the line - refined value with all lines (A, deg).\n";
    out << " Flags: LEVERAGE above " << fixed(d.leverageLimit, 3) << " (" << fixed(kLeverageFactor, 0) << "p/n, p = "
        << d.parameters << ", n = " << d.linesInFit << "), RESIDUAL |t| above " << fixed(kResidualLimit, 0) << ".\n";
    std::string head = "    n   h   k   l  2THobs  Del2TH leverage       t";
    for (const CellQuantity& q : d.quantities) head += padLeft(std::string("change ") + q.name, 13);
    out << head << "  flags\n";
    for (int i = 1; i <= s.lineCount; ++i) {
        const Reflection& r = s.reflections[i];
        const LineDiagnosis& line = d.lines[i];
        std::string row = formatInteger(i, 5) + formatInteger(r.h, 4) + formatInteger(r.k, 4) + formatInteger(r.l, 4) +
                          formatFixed(r.twoThetaObs, 8, 3) + formatFixed(s.tableRows[i].deltaTwoTheta, 8, 4);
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

void writeSummary(std::ostream& out, const RunState& s, const Diagnosis& d) {
    out << "\nSummary\n";
    std::vector<int> flagged;
    for (int i = 1; i <= s.lineCount; ++i) {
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
            std::string text = lineLabel(s, i) + " at 2-theta " + fixed(s.reflections[i].twoThetaObs, 3) + ": ";
            if (line.largeResidual) {
                text += "its Del2TH of " + fixed(s.tableRows[i].deltaTwoTheta, 4) + " deg is " +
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

void writeDiagnosis(std::ostream& out, const RunState& s, const Diagnosis& d) {
    const std::int32_t system = s.header.crystalSystem;
    const std::int32_t code = s.correction.code;
    out << "Diagnosis of " << s.inputName.path << "\n";
    out << trimmed(s.header.title) << "\n";
    out << kSystemName[system] << " (" << system << "), correction code " << code << ": " << kCodeText[code] << "\n";
    out << s.lineCount << " lines, " << d.linesInFit << " with non-zero weight; " << d.parameters
        << " refined parameter(s)\n\n";
    if (system == kReferenceCell) {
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
