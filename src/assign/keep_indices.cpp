/*
 * Refines a cell from a peak list whose indices are already given, without matching peaks to lines
 * anew. Indices are first sorted by whether the absences allow them; a robust fit of the allowed
 * lines then picks a starting set. Refinements follow in which each pass starts from the cell of
 * the one before and re-decides which allowed lines lie within the tolerance, until that set
 * repeats. Lines left out stay in the problem with weight 0, so their deviations are still
 * calculated and they can come back. The last result then fills the peak table, the warnings and
 * the figures of merit.
 */
#include "keep_indices.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "robust_fit.hpp"

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

std::string hklText(const MillerIndex& m) {
    return std::to_string(m.h) + " " + std::to_string(m.k) + " " + std::to_string(m.l);
}

std::string degrees(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

// The next trial cell: the refined values put through the crystal system's constraints, or the
// previous cell unchanged when the result holds none.
CellDimensions refinedCellOf(const Result& r, const CellDimensions& previous, CrystalSystem system) {
    if (!r.cell) return previous;
    const RefinedCellResult& c = *r.cell;
    return constrainedCell({c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value}, system);
}

// Off is not given at the start: a Kept line becomes Off in the final table when it has ended
// outside the fit.
enum class Fate { NoIndex, Forbidden, Kept, Off };

}  // namespace

// The vectors hkl and labels run parallel to peaks and are indexed without a size check, so both
// need an entry per peak. An empty list, a file without one allowed index and a failed refinement
// throw AssignError; other trouble ends up in the warnings.
AssignOutcome keepIndices(const std::vector<ObservedPeak>& peaks, const std::vector<std::optional<MillerIndex>>& hkl,
                          const std::vector<std::string>& labels, const AssignSettings& s, const std::string& absences) {
    if (peaks.empty()) throw AssignError("the peak list is empty");
    const std::size_t n = peaks.size();
    // 0 0 0 is refused before any rule is asked, as it names no lattice plane. A space group's
    // filter, when set, replaces the centring test.
    const auto allowed = [&](const MillerIndex& m) {
        if (m.h == 0 && m.k == 0 && m.l == 0) return false;
        return s.allowed ? s.allowed(m) : isAllowedByCentring(s.centring, m);
    };
    std::vector<Fate> fate(n, Fate::NoIndex);
    for (std::size_t i = 0; i < n; ++i)
        if (hkl[i]) fate[i] = allowed(*hkl[i]) ? Fate::Kept : Fate::Forbidden;

    // The lines of the .TRV, at most kMaxReflections: the allowed ones
    // first, then the forbidden ones, each in file order.
    std::vector<bool> written(n, false);
    // The two rounds share this count: with room for 5 lines, 4 allowed and 3 forbidden indices
    // give the 4 allowed ones and the first forbidden one.
    int room = kMaxReflections;
    for (const Fate f : {Fate::Kept, Fate::Forbidden})
        for (std::size_t i = 0; i < n && room > 0; ++i)
            if (fate[i] == f) {
                written[i] = true;
                --room;
            }
    // Rising peak numbers, so the lines stand in file order although the allowed ones were chosen
    // first. Line j of the problem is peak rows[j], and inFit and result.lines use the same j.
    std::vector<std::size_t> rows;  // the peak of each line of the problem
    for (std::size_t i = 0; i < n; ++i)
        if (written[i]) rows.push_back(i);

    Problem problem = problemHeader(s, "kept indices", constrainedCell(s.trialCell, s.crystalSystem));
    const bool automatic = !s.correctionCode;
    for (std::size_t i : rows)
        problem.lines.push_back({hkl[i]->h, hkl[i]->k, hkl[i]->l, peaks[i].twoTheta, 0.0, peaks[i].sourceLine});

    // The robust fit of the allowed lines picks the first set.
    std::vector<bool> inFit(rows.size(), false);
    {
        // Forbidden lines are kept out of this copy altogether, and unit weights let no line count
        // more through its esd. The vector at leads from a line of the copy back to its row.
        Problem allowedOnly = problem;
        allowedOnly.lines.clear();
        std::vector<std::size_t> at;
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (fate[rows[j]] == Fate::Kept) {
                allowedOnly.lines.push_back(problem.lines[j]);
                allowedOnly.lines.back().weight = 1.0;
                at.push_back(j);
            }
        // Allowed lines have first claim on the room, so an empty set means that no index passed
        // the test, not that the room ran out.
        if (at.empty())
            throw AssignError("none of the " + std::to_string(std::count_if(hkl.begin(), hkl.end(), [](const auto& m) { return m.has_value(); })) +
                              " indices of the file is allowed by " + absences + "; check --lattice and --space-group");
        // The code of the robust fit: forced, or chosen from the allowed lines.
        if (automatic) allowedOnly.correction.code = selectCorrectionForUser(allowedOnly).code;
        const RobustFit fit = robustFit(allowedOnly, s.tolerance);
        for (std::size_t k = 0; k < at.size() && k < fit.kept.size(); ++k) inFit[at[k]] = fit.kept[k];
    }

    AssignOutcome out;
    out.startCell = problem.trialCell;
    CellDimensions cell = problem.trialCell;
    Result result;
    for (int pass = 1; pass <= kMaxFinalPasses; ++pass) {
        Problem p = problem;
        p.trialCell = cell;
        // The lines in the fit weighted by their esds where all have one.
        std::vector<double> esd, angles;
        for (std::size_t j = 0; j < rows.size(); ++j)
            if (inFit[j]) {
                esd.push_back(peaks[rows[j]].twoThetaEsd);
                angles.push_back(peaks[rows[j]].twoTheta);
            }
        const std::vector<double> w = lineWeights(angles, esd, s, out.weights);
        // w holds weights for the fitted lines alone, so k advances only on those: inFit {true,
        // false, true} with w {1.2, 0.8} gives the weights 1.2, 0 and 0.8.
        for (std::size_t j = 0, k = 0; j < rows.size(); ++j) p.lines[j].weight = inFit[j] ? w[k++] : 0.0;
        if (automatic) {
            CorrectionSelection selection = selectCorrectionForUser(p);
            p.correction = CorrectionChoice{selection.code, {}};
            out.correctionCode = selection.code;
            // The result and the code are taken before the selection is moved into the outcome.
            result = selection.chosen().result;
            out.selection = std::move(selection);
        } else {
            out.correctionCode = p.correction.code;
            result = refine(p);
        }
        IterationRecord record;
        record.iteration = pass;
        record.linesUsed = static_cast<int>(std::count(inFit.begin(), inFit.end(), true));
        record.refined = !result.failure;
        record.correctionCode = out.correctionCode;
        if (result.failure) {
            record.failure = failureText(*result.failure);
            record.cell = cell;
            out.iterations.push_back(record);
            throw AssignError("the refinement of the " + std::to_string(record.linesUsed) +
                              " lines whose file index fits failed (" + record.failure + ")");
        }
        cell = refinedCellOf(result, cell, s.crystalSystem);
        record.cell = cell;
        out.iterations.push_back(record);
        out.problem = p;
        std::vector<bool> next(rows.size(), false);
        for (std::size_t j = 0; j < rows.size(); ++j)
            next[j] = fate[rows[j]] == Fate::Kept && std::fabs(result.lines[j].deltaTwoTheta) <= s.tolerance;
        if (next == inFit) {
            out.converged = true;
            break;
        }
        inFit = next;
    }
    if (!out.converged)
        out.warnings.push_back("the lines within the tolerance of the refined cell still changed after " +
                               std::to_string(kMaxFinalPasses) + " refinements; the last one is written");
    out.result = result;
    // The problem was copied with the trial cell its last pass began from; the written one starts
    // from the refined cell.
    out.problem.trialCell = cell;

    // Each peak's row of the table, from the refined cell.
    const QuadraticForm form = quadraticForm(cell);
    std::vector<std::string> flagged;
    std::vector<IndexedLine> indexed;
    double largest = 0.0;
    // Steps on at written peaks only, which keeps it level with the file order of rows.
    std::size_t row = 0;
    out.written.assign(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        PeakAssignment a;
        a.peak = static_cast<int>(i) + 1;
        a.twoTheta = peaks[i].twoTheta;
        a.intensity = peaks[i].intensity;
        // Serves the peaks that are not written; a written one takes the refinement's own
        // corrected angle below.
        a.twoThetaCorrected = correctedTwoTheta(peaks[i].twoTheta, s, &result, out.correctionCode);
        largest = std::max(largest, peaks[i].twoTheta);
        if (written[i]) {
            const LineResult& l = result.lines[row];
            a.twoThetaCorrected = l.twoThetaCor;
            a.written = true;
            a.weight = l.weight;
            out.written[i] = true;
            // An allowed peak beyond the room has no row here, so it stays Kept and is listed as
            // assigned but not written.
            if (fate[i] == Fate::Kept && !inFit[row]) fate[i] = Fate::Off;
            ++row;
        }
        a.d = s.wavelength / (2.0 * std::sin(a.twoThetaCorrected / 2.0 * kDegree));
        if (hkl[i]) {
            // The file's index is the single candidate, placed by the refined cell even when it is
            // forbidden: q = 0.25 gives d = 1 / sqrt(0.25) = 2.
            CalculatedLine line;
            line.hkl = *hkl[i];
            line.q = qOf(form, line.hkl);
            line.d = 1.0 / std::sqrt(line.q);
            line.twoTheta = twoThetaOfQ(line.q, s.wavelength);
            a.candidates.push_back(line);
            a.deltaTwoTheta = line.twoTheta - a.twoThetaCorrected;
        }
        switch (fate[i]) {
        case Fate::NoIndex:
            a.status = PeakStatus::Unassigned;
            a.hint = "no index in the file";
            break;
        case Fate::Forbidden:
            a.status = PeakStatus::Flagged;
            a.hint = "index forbidden by " + absences;
            break;
        case Fate::Off:
            a.status = PeakStatus::Flagged;
            a.hint = degrees(std::fabs(a.deltaTwoTheta)) + " deg from the refined cell";
            break;
        case Fate::Kept:
            a.status = PeakStatus::Assigned;
            if (a.written)
                indexed.push_back({qOfTwoTheta(a.twoThetaCorrected, s.wavelength), a.candidates.front().q,
                                   a.twoThetaCorrected, a.candidates.front().twoTheta});
            break;
        }
        // Forbidden peaks that found no room are counted in the next warning instead, since they
        // have no line with weight 0.
        if (a.status == PeakStatus::Flagged && a.written)
            flagged.push_back(labels[i] + " (" + hklText(*hkl[i]) + ", " + a.hint + ")");
        out.peaks.push_back(a);
    }
    if (!flagged.empty()) {
        std::string named;
        // Names three at most: 5 flagged lines give three names and "and 2 more".
        for (std::size_t i = 0; i < flagged.size() && i < 3; ++i) named += (i == 0 ? "" : "; ") + flagged[i];
        if (flagged.size() > 3) named += "; and " + std::to_string(flagged.size() - 3) + " more";
        out.warnings.push_back(std::to_string(flagged.size()) + " of the file's indices " +
                               (flagged.size() > 1 ? "are" : "is") + " written with weight 0 and left out of the "
                               "refinement: " + named);
    }
    // Unassigned here means a peak without an index, which has its own warning; what remains are
    // indexed peaks that found no room.
    const auto notWritten = std::count_if(out.peaks.begin(), out.peaks.end(), [](const PeakAssignment& a) {
        return a.status != PeakStatus::Unassigned && !a.written;
    });
    if (notWritten > 0)
        out.warnings.push_back("cohencell reads at most " + std::to_string(kMaxReflections) + " lines: " +
                               std::to_string(notWritten) + " indexed lines are not written (the allowed ones first)");
    const auto noIndex = std::count(fate.begin(), fate.end(), Fate::NoIndex);
    if (noIndex > 0)
        out.warnings.push_back(std::to_string(noIndex) + (noIndex > 1 ? " lines have" : " line has") +
                               " no index in the file and " + (noIndex > 1 ? "are" : "is") + " not written");
    if (out.weights.warn) out.warnings.push_back(out.weights.reason);
    if (out.selection && instrumentUnresolved(*out.selection)) out.warnings.push_back(kInstrumentUnresolved);

    LineSettings lines;
    lines.cell = cell;
    lines.wavelength = s.wavelength;
    lines.centring = s.centring;
    lines.allowed = s.allowed;
    // The calculated lines reach just past the highest observed peak, indexed or not: 120 degrees
    // with a tolerance of 0.05 gives 120.05. The cap holds the limit at 180, where 2-theta ends.
    out.merit = figuresOfMerit(indexed, generateLinesToTwoTheta(lines, std::min(180.0, largest + s.tolerance)));
    return out;
}

}  // namespace cohencell::assign
