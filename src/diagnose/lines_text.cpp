// The table of lines and the closing summary of the diagnosis text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <cmath>

#include "../labels.hpp"
#include "../report/format.hpp"
#include "report_text.hpp"
#include "text_util.hpp"

namespace cohencell::diagnose {

// Turns a finished refinement and its diagnosis into prose and a table, and computes no statistics
// itself. lineRows makes one row of ready strings per line, and writeLineTable measures all of
// them before it prints the first, since the column widths depend on every row. summaryAdvice
// sorts the lines into groups and words the findings as a DiagnosisAdvice, which writeSummary then
// prints together with the F-test table. Lines are counted from 1 throughout, and a value that
// could not be computed appears as "--".
std::string reflectionName(const Refinement& s, int i) {
    const int fileLine = s.line(i).sourceLine;
    std::string name = "reflection " + std::to_string(i);
    if (fileLine > 0) name += " (file line " + std::to_string(fileLine) + ")";
    return name;
}

// Three decimals would show a small probability as 0.000, so below 0.001 it goes over to an
// exponent: 0.05 gives "0.050", 0.0004 gives "4.0e-04".
std::string probabilityText(double p) {
    if (p >= 0.001) return fixed(p, 3);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1e", p);
    return buffer;
}

namespace {

// Finds the cell quantity with the largest absolute change when the line is left out; on a tie the
// earlier one stays. The result is a clause starting with a semicolon, to be hung onto the
// sentence in checkText. It is empty when the line cannot be deleted or there are no quantities,
// which also keeps index 0 valid below. cellChange runs parallel to d.quantities.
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

// " Nearest lines of the refined cell: 5 1 1 at 94.951, ..."
std::string nearestText(const LineDiagnosis& line) {
    // A recorded failure has to be asked for first: the next branch takes any other skipped search
    // to mean too many reflections and would give the wrong reason.
    if (line.nearestSkipped && !line.nearestFailure.empty()) {
        return " Its nearest lines of the refined cell are not listed: " + line.nearestFailure + ".";
    }
    if (line.nearestSkipped) {
        return " Its nearest lines of the refined cell are not listed: the cell has more than about " +
               std::to_string(static_cast<long>(kMaxReflectionsListed)) +
               " reflections up to its angle, too many to search.";
    }
    // The search ran but found nothing, so no heading is written without entries after it.
    if (line.nearest.empty()) return {};
    std::string text = " Nearest lines of the refined cell:";
    for (std::size_t k = 0; k < line.nearest.size(); ++k) {
        const MillerIndex& m = line.nearest[k].hkl;
        text += (k == 0 ? " " : ", ") + std::to_string(m.h) + " " + std::to_string(m.k) + " " + std::to_string(m.l) +
                " at " + fixed(line.nearest[k].twoTheta, 3);
    }
    return text + ".";
}

// What to check on a suspect line, and how far the cell moves without it.
std::string checkText(const Diagnosis& d, const LineDiagnosis& line) {
    // Both helpers may return an empty string. Each brings its own leading "; " or blank, so the
    // sentence and its full stop come out right with or without them.
    return " Check its indices (a wrong h k l is usually off by tenths of a degree or more), then its measured "
           "2-theta" + largestChange(d, line) + "." + nearestText(line);
}

std::string listOf(const Refinement& s, const std::vector<int>& lines) {
    std::vector<std::string> names;
    for (const int line : lines) names.push_back(reflectionName(s, line));
    return listedInProse(names);
}

}  // namespace

namespace {

// A number with `decimals` as the report writes it (".0006"), of any size:
// beyond the report's fields it is written out in full rather than as stars.
std::string numberText(double value, int decimals) {
    // formatFixed marks a number that does not fit its 16 places with stars. A number that fits
    // comes back padded on the left, and the blanks are cut off because writeLineTable does its
    // own padding.
    const std::string field = formatFixed(value, 16, decimals);
    if (field.find('*') == std::string::npos) return field.substr(field.find_first_not_of(' '));
    char buffer[64];
    // The switch to an exponent at 1e30 keeps the text inside the buffer: below it there are at
    // most 30 digits before the point, and with sign, point and the 6 decimals used at most here
    // that makes 38 characters. A value like 1e300 written in full would need over 300.
    std::snprintf(buffer, sizeof buffer, std::fabs(value) < 1e30 ? "%.*f" : "%.*e", decimals, value);
    return buffer;
}

std::string freedomText(const Diagnosis& d) {
    // One degree of freedom goes with the line set aside: 10 lines and 3 parameters leave 10 - 3 -
    // 1 = 6.
    if (d.testFreedom > 0) {
        return "n x p = the two-sided probability of so large a |t| under Student's t with n - p - 1 = " +
               std::to_string(d.testFreedom) + " degrees of freedom, times n = " + std::to_string(d.linesInFit) +
               " (Bonferroni, for all lines tested at once; p = " + std::to_string(d.parameters) +
               " refined parameter(s)).";
    }
    return "n x p = its Bonferroni-corrected probability; with n = " + std::to_string(d.linesInFit) +
           " line(s) in the fit and p = " + std::to_string(d.parameters) +
           " refined parameter(s) no scatter is left once a line is set aside, so neither can be computed.";
}

}  // namespace

// Every line gets a row, in line order, also those with weight 0. For these only the columns up to
// Del2TH are filled, so a reader of the rows must look at inFit before using leverage, t, n x p or
// the changes.
std::vector<LineRowText> lineRows(const Refinement& s, const Diagnosis& d) {
    std::vector<LineRowText> rows;
    for (int i = 1; i <= s.lineCount(); ++i) {
        const LineResult& r = s.line(i);
        const LineDiagnosis& line = d.line(i);
        LineRowText row;
        row.reflection = i;
        row.fileLine = std::to_string(r.sourceLine);
        row.h = std::to_string(r.h);
        row.k = std::to_string(r.k);
        row.l = std::to_string(r.l);
        row.twoThetaObs = numberText(r.twoThetaObs, 3);
        row.weight = fixed(r.weight, 2);
        row.deltaTwoTheta = numberText(r.deltaTwoTheta, 4);
        row.inFit = line.inFit;
        if (line.inFit) {
            row.leverage = numberText(line.leverage, 3);
            row.t = line.hasStudentized ? numberText(line.studentized, 2) : "--";
            row.nTimesP = line.hasStudentized ? probabilityText(line.bonferroni) : "--";
            for (std::size_t q = 0; q < d.quantities.size(); ++q) {
                // A line that cannot be deleted still gets one "--" per quantity, so that
                // row.change has as many entries as there are change columns.
                row.change.push_back(line.deletable ? numberText(line.cellChange[q], d.quantities[q].isAngle ? 4 : 6)
                                                    : "--");
            }
            if (line.outlier) row.flags.push_back("OUTLIER");
            if (line.highLeverage) row.flags.push_back("leverage");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works in two passes: the first collects the cells and widens the columns, the second prints. The
// text after the last cell (flags, or the weight 0 remark) is kept apart in tails so that it does
// not widen any column.
void writeLineTable(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    out << "\nLines\n";
    writeWrapped(out, " ", " ",
                 "Del2TH = 2THcal - 2THcor (deg) as in the report; t = studentized deleted residual: the line's "
                 "misfit in 1/d^2 measured against the scatter of the other lines, signed like Del2TH; " +
                     freedomText(d));
    out << " change = refined value without the line - refined value with all lines (A, deg).\n";
    writeWrapped(out, " ", " ",
                 "Flags: OUTLIER when n x p <= " + fixed(kOutlierLevel, 2) + " (an outlier at the 5 % level); " +
                     "leverage when the leverage is above " + fixed(d.leverageLimit, 3) + " (" +
                     fixed(kLeverageFactor, 0) + "p/n): a line the fit leans on, information about the line set, "
                     "not a fault.");
    // Every column is as wide as its widest entry and one blank, and at
    // least as wide as its usual width, so that no two entries ever touch.
    std::vector<std::string> headings{"refl", "line", "h", "k", "l", "2THobs", "weight", "Del2TH", "leverage", "t",
                                      "n x p"};
    // One width for each of the eleven fixed headings, in the same order; a column added to one
    // list must be added to the other and to the rows below.
    std::vector<std::size_t> widths{5, 5, 4, 4, 4, 8, 7, 8, 9, 10, 9};
    for (const CellQuantity& q : d.quantities) {
        headings.push_back(std::string("change ") + q.name);
        // Only cells widen a column, not headings. "change " takes 7 places, so 13 leaves a blank
        // before names of up to 5 letters.
        widths.push_back(13);
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> tails;
    for (const LineRowText& r : lineRows(s, d)) {
        std::vector<std::string> row{std::to_string(r.reflection), r.fileLine, r.h, r.k, r.l,
                                     r.twoThetaObs,                r.weight,   r.deltaTwoTheta};
        std::string tail;
        // The row stops after its eight cells here, and the remark follows directly where the
        // leverage column would begin.
        if (!r.inFit) {
            tail = "   weight 0: not in the fit";
        } else {
            row.push_back(r.leverage);
            row.push_back(r.t);
            row.push_back(r.nTimesP);
            row.insert(row.end(), r.change.begin(), r.change.end());
            for (const std::string& flag : r.flags) tail += "  " + flag;
        }
        // The added 1 is the separating blank: "-12.3456" has 8 characters and widens the Del2TH
        // column from 8 to 9.
        for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], row[k].size() + 1);
        rows.push_back(row);
        tails.push_back(tail);
    }
    std::string head;
    for (std::size_t k = 0; k < headings.size(); ++k) head += padLeft(headings[k], widths[k]);
    out << head << "  flags\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string text;
        for (std::size_t k = 0; k < rows[i].size(); ++k) text += padLeft(rows[i][k], widths[k]);
        out << text << tails[i] << "\n";
    }
}

namespace {

// Three significant digits suit F ratios of any size: 12.345 gives "12.3", 1234.5 gives
// "1.23e+03".
std::string shortG(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3g", value);
    return buffer;
}

// The correction paragraphs of the summary (the F-test table between them
// is written by writeCorrectionAdvice).
void addCorrectionAdvice(const Refinement& s, const Diagnosis& d, DiagnosisAdvice& advice) {
    // Without the refits there is no selection to read, so the failure is reported and otherCode
    // stays empty.
    const CorrectionAdvice& a = d.advice;
    if (!a.tested) {
        advice.correction = "Instrumental correction: the refits of codes 2 to 5 could not be made (" + a.failure +
                            "), so no correction is recommended.";
        return;
    }
    const CorrectionSelection& choice = a.selection;
    const CorrectionCodeInfo* recommended = correctionCodeInfo(choice.code);
    advice.correction = "Instrumental correction: codes 2 to 5 refitted on these lines and compared by F-tests at the " +
                        fixed(100.0 * choice.level, 0) + " % level (as cohencell --code auto): the lines call for code " +
                        std::to_string(codeOf(choice.code)) + " (" + recommended->meaning + "): " + choice.reason + ".";
    const CorrectionCode refined = s.problem.correction.code;
    // otherCode is filled only when the two codes differ; writeCorrectionAdvice takes an empty one
    // to mean there is nothing to add.
    if (refined != choice.code) {
        advice.otherCode = "This diagnosis refines with code " + std::to_string(codeOf(refined)) +
                           "; the correction the lines call for is refined by cohencell " + s.problem.source +
                           " --code " + std::to_string(codeOf(choice.code)) + " (or --code auto). The plot shows the part of " +
                           "Del2TH that code " + std::to_string(codeOf(choice.code)) + " takes up.";
    }
}

void writeCorrectionAdvice(std::ostream& out, const Diagnosis& d, const DiagnosisAdvice& advice) {
    writeWrapped(out, " ", " ", advice.correction);
    // The candidates are read only after a successful test; otherwise the paragraph above already
    // says why there is no table.
    if (!d.advice.tested) return;
    out << "   code  parameters  S.D. Del2TH  against code 2\n";
    for (const CorrectionCandidate& c : d.advice.selection.candidates) {
        std::string row = "   " + padLeft(std::to_string(codeOf(c.code)), 4) + padLeft(std::to_string(c.parameters), 12);
        // A failed refit has a failure message but no statistics to print, so its row ends here
        // and the other codes are still listed.
        if (!c.refined) {
            out << row << "  not refined: " << c.result.failure->message << "\n";
            continue;
        }
        row += padLeft(c.result.sums.sdDefined ? fixed(c.result.sums.sdDelta, 4) : std::string("--"), 13);
        for (const NestedTest& t : c.tests) {
            // The column compares with code 2 only, so tests of a code against any other one are
            // passed over.
            if (t.against != CorrectionCode::None) continue;
            // An infinite F is spelled out, since the number format would print "inf".
            row += "  " + (t.defined ? (std::isinf(t.f) ? std::string("F infinite") : "F = " + shortG(t.f)) + ", p = " +
                                           formatPValue(t.p)
                                     : std::string("not tested"));
        }
        out << row << "\n";
    }
    if (!advice.otherCode.empty()) writeWrapped(out, " ", " ", advice.otherCode);
}

}  // namespace

// Sorts the lines into groups in one pass, then words them. Either lead or checkFirst is filled,
// not both, and writeSummary relies on this to choose between them. The order of the cases
// matters: too few lines and an exact fit are settled before any suspect is named, because there
// is then no scatter to judge a line by.
DiagnosisAdvice summaryAdvice(const Refinement& s, const Diagnosis& d) {
    DiagnosisAdvice advice;
    std::vector<int> suspects, leaning, throughLines, beforeRepeats, refitFailed;
    // 0 stands for no tested line yet, which is free because lines count from 1. It is checked
    // before d.line(largest) is read.
    int largest = 0;
    for (int i = 1; i <= s.lineCount(); ++i) {
        const LineDiagnosis& line = d.line(i);
        // These tests are independent, so a line may enter several groups; only the three groups
        // by untested exclude each other.
        if (line.suspect()) suspects.push_back(i);
        if (line.highLeverage) leaning.push_back(i);
        if (line.untested == Untested::LeverageOne) throughLines.push_back(i);
        if (line.untested == Untested::OthersRepeat) beforeRepeats.push_back(i);
        if (line.untested == Untested::RefitFailed) refitFailed.push_back(i);
        if (line.hasStudentized && (largest == 0 || std::fabs(line.studentized) > std::fabs(d.line(largest).studentized))) {
            largest = i;
        }
    }
    // Outliers by decreasing |t|; a line the others fit exactly without has no t and comes first.
    const auto order = [&d](int i) { return d.line(i).hasStudentized ? std::fabs(d.line(i).studentized) : 1e300; };
    // The sort is stable, so suspects of equal rank stay in line order. Values of t of 4.2, none
    // and -6.1 come out as none, -6.1, 4.2.
    std::stable_sort(suspects.begin(), suspects.end(), [&order](int x, int y) { return order(x) > order(y); });
    // The test needs n - p - 1 of at least 1, hence the p + 2 in the message: 4 parameters need 6
    // lines.
    if (d.testFreedom <= 0) {
        advice.lead = "Too few lines are in the fit to test any: " + std::to_string(d.linesInFit) +
                      " line(s) with non-zero weight for " + std::to_string(d.parameters) +
                      " refined parameter(s) leave no scatter once a line is set aside; the test needs at least " +
                      std::to_string(d.parameters + 2) + " lines.";
    } else if (d.exactFit) {
        advice.lead = "The fit is exact to rounding: every residual is at the rounding level of the 1/d^2 values "
                      "themselves, so there is no scatter to measure a line against and no line can be tested "
                      "(t and n x p are --).";
    } else if (!suspects.empty()) {
        for (int i : suspects) {
            const LineDiagnosis& line = d.line(i);
            const LineResult& r = s.line(i);
            const std::string where = reflectionName(s, i) + ", " + indices(r) + " at 2-theta " + fixed(r.twoThetaObs, 3) +
                                      ": Del2TH = " + fixed(r.deltaTwoTheta, 4) + " deg; ";
            std::string text;
            if (line.outlier) {
                text = where + "measured in 1/d^2 against the scatter of the other lines, its misfit is t = " +
                       fixed(line.studentized, 2) + " (n x p = " + probabilityText(line.bonferroni) + ").";
            } else {
                // This wording is for a suspect without the outlier flag and quotes neither t nor
                // n x p.
                text = where + "it is the only line that misfits: without it the other lines fit exactly (to "
                       "rounding), so its misfit cannot be measured against their scatter and t is undefined.";
            }
            advice.checkFirst.push_back(text + checkText(d, line));
        }
    } else if (largest != 0) {
        const LineDiagnosis& top = d.line(largest);
        advice.lead = "No line is an outlier at the 5 % level: the largest studentized deleted residual, t = " +
                      fixed(top.studentized, 2) + " for " + reflectionName(s, largest) + ", has n x p = " +
                      probabilityText(top.bonferroni) + " (Bonferroni-corrected, " + std::to_string(d.testFreedom) +
                      " degrees of freedom).";
    } else {
        // Reached when there are degrees of freedom and the fit is not exact, yet no line is
        // suspect and none has a t.
        advice.lead = "No line could be tested.";
    }
    if (!throughLines.empty()) {
        advice.notes.push_back("The fit passes through " + listOf(s, throughLines) + " (leverage 1): " +
                               (throughLines.size() == 1 ? "its residual is zero by construction, so an error in it "
                                                           "cannot show at all and it has no t."
                                                         : "their residuals are zero by construction, so an error in "
                                                           "them cannot show at all and they have no t."));
    }
    // This can happen although the degrees of freedom are positive. With 1 parameter and 3 lines,
    // two of them the same observation, 3 - 1 - 1 = 1 is left; but without the third line a single
    // distinct observation remains for the one parameter and is fitted exactly.
    if (!beforeRepeats.empty()) {
        advice.notes.push_back("Without " + listOf(s, beforeRepeats) + " the other lines of the fit repeat no more "
                               "observations than there are refined parameters (the same h k l and 2-theta more than "
                               "once), so they fit each other exactly whatever the cell and cannot judge " +
                               (beforeRepeats.size() == 1 ? "it: it has" : "them: they have") +
                               " no t. Which of the observations is wrong cannot be told from these lines.");
    }
    // Each of these lines gets a note of its own, because the reason can differ from line to line.
    for (const int i : refitFailed) {
        std::string name = reflectionName(s, i);
        // Capitalises the start of the sentence. The arithmetic holds only for a lower-case
        // letter, which the "reflection" from reflectionName provides.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
        advice.notes.push_back(name + " is not tested: " + d.line(i).untestedReason + ".");
    }
    if (!leaning.empty()) {
        advice.notes.push_back("The fit leans on " + listOf(s, leaning) + " (leverage above " + fixed(d.leverageLimit, 3) +
                               "): an error there would hardly show in its own residual. This describes the line set, "
                               "not a fault.");
    }
    if (!d.strongPairs.empty()) {
        advice.notes.push_back(std::to_string(d.strongPairs.size()) + " pair(s) of refined parameters are correlated above " +
                               fixed(kStrongCorrelation, 2) + " (see the warnings above): their values trade off.");
    }
    // Handed over in the advice only; writeSummary does not print it, and the note on strong pairs
    // points to the warnings instead.
    advice.correlation = correlationWarnings(s, d);
    addCorrectionAdvice(s, d, advice);
    return advice;
}

void writeSummary(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    out << "\nSummary\n";
    const DiagnosisAdvice advice = summaryAdvice(s, d);
    // An empty lead means that suspects were found, so the list under "Check first" has at least
    // one entry.
    if (!advice.lead.empty()) {
        writeWrapped(out, " ", " ", advice.lead);
    } else {
        out << " Check first:\n";
        for (const std::string& text : advice.checkFirst) writeWrapped(out, "  - ", "    ", text);
    }
    for (const std::string& note : advice.notes) writeWrapped(out, " ", " ", note);
    writeCorrectionAdvice(out, d, advice);
}

}  // namespace cohencell::diagnose
