#include "assignment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "robust_fit.hpp"

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The corrected 2-theta of an observed one: Q less the refined instrumental
// terms (zero error: coefficient function sin 2theta; specimen displacement:
// sin 2theta cos theta), as the refinement forms Qcor.
double correctedTwoTheta(double twoTheta, double wavelength, const Result* refined, std::int32_t code) {
    const CorrectionCodeInfo* info = correctionCodeInfo(code);
    if (refined == nullptr || info == nullptr || info->refinedTerms == 0) return twoTheta;
    const double theta = twoTheta / 2.0 * kDegree;
    const double s = std::sin(2.0 * theta);
    double q = qOfTwoTheta(twoTheta, wavelength);
    int slot = 7;
    if (info->zeroErrorRefined) q -= refined->refinedParameters[slot++] * s;
    if (info->displacementRefined) q -= refined->refinedParameters[slot] * (s * std::cos(theta));
    const double corrected = twoThetaOfQ(q, wavelength);
    return std::isnan(corrected) ? twoTheta : corrected;
}

struct Step {
    std::vector<PeakAssignment> peaks;
    std::vector<int> used;  // 0-based peaks that enter the refinement with weight 1
};

// Assigns every peak from the lines of one cell. `relative` > 0: a line is a
// candidate within that fraction of d or within the tolerance, whichever is
// wider, and peaks that share their only line are left out; 0: the tolerance
// alone, and of peaks that share their only line the nearest keeps it.
// A Kalpha2 partner (`partnerOf` >= 0) takes no line and is named.
Step assignOnce(const std::vector<ObservedPeak>& observed, const std::vector<double>& corrected,
                const std::vector<int>& partnerOf, const std::vector<CalculatedLine>& lines, double relative,
                double tolerance, double wavelength) {
    Step step;
    const KAlphaPair* pair = kAlphaPairOf(wavelength);
    for (std::size_t i = 0; i < observed.size(); ++i) {
        PeakAssignment a;
        a.peak = static_cast<int>(i) + 1;
        a.twoTheta = observed[i].twoTheta;
        a.twoThetaCorrected = corrected[i];
        a.d = wavelength / (2.0 * std::sin(corrected[i] / 2.0 * kDegree));
        const int alpha1 = pair != nullptr ? partnerOf[i] : -1;
        for (const CalculatedLine& line : lines) {
            const double delta = line.twoTheta - corrected[i];
            if (std::fabs(delta) <= tolerance || std::fabs(line.d - a.d) <= relative * a.d) a.candidates.push_back(line);
        }
        // A peak at the Kalpha2 position of another stays out of the windows,
        // which its Kalpha1 shares. In the final passes it is a line of its
        // own when the cell has a line within the tolerance of it other than
        // the lines of its Kalpha1 peak; else it is named as the partner.
        if (alpha1 >= 0) {
            const double first = corrected[static_cast<std::size_t>(alpha1)];
            std::erase_if(a.candidates, [&](const CalculatedLine& line) {
                return relative > 0.0 || std::fabs(line.twoTheta - first) <= tolerance;
            });
            if (a.candidates.empty()) {
                a.hint = std::string(pair->anode) + " K-alpha2 of peak " + std::to_string(alpha1 + 1);
                a.kAlpha2 = true;
                step.peaks.push_back(a);
                continue;
            }
        }
        std::stable_sort(a.candidates.begin(), a.candidates.end(), [&](const CalculatedLine& x, const CalculatedLine& y) {
            return std::fabs(x.twoTheta - corrected[i]) < std::fabs(y.twoTheta - corrected[i]);
        });
        a.status = a.candidates.empty() ? PeakStatus::Unassigned
                   : a.candidates.size() == 1 ? PeakStatus::Assigned
                                              : PeakStatus::Ambiguous;
        a.deltaTwoTheta = a.candidates.empty() ? 0.0 : a.candidates.front().twoTheta - corrected[i];
        step.peaks.push_back(a);
    }
    // One line, one peak: of the peaks whose only candidate is the same
    // line, the nearest keeps it in the final passes; none does before.
    const std::vector<PeakAssignment> before = step.peaks;
    for (std::size_t i = 0; i < step.peaks.size(); ++i) {
        PeakAssignment& a = step.peaks[i];
        if (a.status != PeakStatus::Assigned) continue;
        for (std::size_t j = 0; j < before.size(); ++j) {
            const PeakAssignment& b = before[j];
            if (j == i || b.candidates.size() != 1 || !(b.candidates.front().hkl == a.candidates.front().hkl)) continue;
            const bool nearer = std::fabs(b.deltaTwoTheta) < std::fabs(a.deltaTwoTheta) ||
                                (std::fabs(b.deltaTwoTheta) == std::fabs(a.deltaTwoTheta) && j < i);
            if (relative > 0.0 || nearer) {
                a.status = PeakStatus::Unassigned;
                a.candidates.clear();
                break;
            }
        }
    }
    for (std::size_t i = 0; i < step.peaks.size(); ++i)
        if (step.peaks[i].status == PeakStatus::Assigned) step.used.push_back(static_cast<int>(i));
    return step;
}

// The problem of a step: its assigned peaks with weight 1 and, with
// `withAmbiguous`, its ambiguous ones with weight 0, in the order of the
// list. Of more than kMaxReflections the assigned ones come first, so that
// the lines the fit uses are the lines written; `written` marks them.
Problem problemOf(const Step& step, const AssignSettings& s, const CellDimensions& cell, bool withAmbiguous,
                  std::vector<bool>& written) {
    Problem p;
    p.source = "peak assignment";
    p.title = s.title;
    p.wavelength = s.wavelength;
    p.radius = s.radius;
    p.crystalSystem = s.crystalSystem;
    p.trialCell = cell;
    p.correction.code = s.correctionCode;
    written.assign(step.peaks.size(), false);
    int room = kMaxReflections;
    for (const PeakStatus status : {PeakStatus::Assigned, PeakStatus::Ambiguous}) {
        if (status == PeakStatus::Ambiguous && !withAmbiguous) break;
        for (std::size_t i = 0; i < step.peaks.size() && room > 0; ++i)
            if (step.peaks[i].status == status) {
                written[i] = true;
                --room;
            }
    }
    for (std::size_t i = 0; i < step.peaks.size(); ++i) {
        if (!written[i]) continue;
        const PeakAssignment& a = step.peaks[i];
        const MillerIndex& m = a.candidates.front().hkl;
        p.lines.push_back({m.h, m.k, m.l, a.twoTheta, a.status == PeakStatus::Assigned ? 1.0 : 0.0, 0});
    }
    return p;
}

CellDimensions cellOf(const Result& r, const CellDimensions& previous, std::int32_t system) {
    if (!r.cell) return previous;
    const RefinedCellResult& c = *r.cell;
    return constrainedCell({c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value}, system);
}

bool sameAssignment(const std::vector<PeakAssignment>& x, const std::vector<PeakAssignment>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].status != y[i].status || x[i].candidates.size() != y[i].candidates.size()) return false;
        for (std::size_t j = 0; j < x[i].candidates.size(); ++j)
            if (!(x[i].candidates[j].hkl == y[i].candidates[j].hkl)) return false;
    }
    return true;
}

// The hint of an unassigned peak that is no Kalpha2 partner.
void addHints(std::vector<PeakAssignment>& peaks) {
    for (PeakAssignment& a : peaks)
        if (a.status == PeakStatus::Unassigned && a.hint.empty()) a.hint = "another phase?";
}

// A step whose fit leaves out a quarter or more (at least two) of the peaks
// the previous cell was refined from has lost what was explained before: a
// wrong peak may have pulled the cell. Said, with the peaks.
void warnIfPeaksLost(const std::vector<int>& before, const std::vector<int>& now, int iteration,
                     std::vector<std::string>& warnings) {
    std::vector<int> lost;
    for (int p : before)
        if (std::find(now.begin(), now.end(), p) == now.end()) lost.push_back(p + 1);
    if (lost.size() < 2 || 4 * lost.size() < before.size()) return;
    std::string list;
    for (std::size_t i = 0; i < lost.size(); ++i) list += (i == 0 ? "" : ", ") + std::to_string(lost[i]);
    warnings.push_back("iteration " + std::to_string(iteration) + " refines without " + std::to_string(lost.size()) +
                       " of the " + std::to_string(before.size()) + " peaks the previous cell came from (peaks " + list +
                       "); a peak of another phase may have pulled the cell, check the trial cell and the table");
}

}  // namespace

AssignOutcome assignPeaks(const std::vector<ObservedPeak>& observed, const AssignSettings& s) {
    if (observed.empty()) throw AssignError("the peak list is empty");
    AssignOutcome out;
    CellDimensions cell = constrainedCell(s.trialCell, s.crystalSystem);
    double largest = 0.0;
    for (const ObservedPeak& p : observed) largest = std::max(largest, p.twoTheta);

    LineSettings lineSettings;
    lineSettings.wavelength = s.wavelength;
    lineSettings.centring = s.centring;
    lineSettings.allowed = s.allowed;
    const auto linesOf = [&](const CellDimensions& c, double relative) {
        lineSettings.cell = c;
        // Far enough beyond the last peak for either window.
        const double q = qOfTwoTheta(std::min(180.0, largest + s.tolerance), s.wavelength);
        const double qMax = std::min(q / ((1.0 - relative) * (1.0 - relative)), 4.0 / (s.wavelength * s.wavelength));
        std::vector<CalculatedLine> lines = generateLines(lineSettings, qMax);
        const double pairs = static_cast<double>(lines.size()) * static_cast<double>(observed.size());
        if (pairs > kMaxPeakLinePairs) {
            const double twoTheta = twoThetaOfQ(qMax, s.wavelength);
            char text[400];
            std::snprintf(text, sizeof text,
                          "calculated lines: up to 2-theta %.8g deg at the wavelength %.8g A, the cell a = %.8g, "
                          "b = %.8g, c = %.8g A, alpha = %.8g, beta = %.8g, gamma = %.8g deg has %zu lines; with %zu "
                          "peaks that is %.0f pairs of a peak and a line to compare, beyond the limit of %.0f",
                          std::isnan(twoTheta) ? 180.0 : twoTheta, s.wavelength, c.a, c.b, c.c, c.alpha, c.beta,
                          c.gamma, lines.size(), observed.size(), pairs, kMaxPeakLinePairs);
            throw LineGenerationError(text);
        }
        return lines;
    };

    std::vector<double> twoTheta, intensity;
    for (const ObservedPeak& p : observed) {
        twoTheta.push_back(p.twoTheta);
        intensity.push_back(p.intensity);
    }
    const std::vector<int> partnerOf = s.kAlpha2Partners ? kAlpha2Partners(twoTheta, intensity, s.wavelength, s.tolerance)
                                                         : std::vector<int>(observed.size(), -1);

    std::vector<double> corrected(observed.size());
    std::vector<PeakAssignment> previousFinal;
    std::vector<int> previousUsed;  // the peaks the last cell was refined from
    bool anyRefined = false;
    const int relativeSteps = static_cast<int>(std::size(kRelativeWindows));
    for (int iteration = 1; iteration <= relativeSteps + kMaxFinalPasses; ++iteration) {
        const bool final = iteration > relativeSteps;
        const double relative = final ? 0.0 : kRelativeWindows[iteration - 1];
        for (std::size_t i = 0; i < observed.size(); ++i)
            corrected[i] = correctedTwoTheta(observed[i].twoTheta, s.wavelength, anyRefined ? &out.result : nullptr,
                                             s.correctionCode);
        Step step = assignOnce(observed, corrected, partnerOf, linesOf(cell, relative), relative, s.tolerance,
                               s.wavelength);
        if (final && !previousFinal.empty() && sameAssignment(step.peaks, previousFinal)) {
            out.converged = true;
            break;
        }
        std::vector<bool> written;
        Problem problem = problemOf(step, s, cell, final, written);
        Result result;
        if (final) {
            result = refine(problem);
        } else {
            // The lines of a relative step are step.used in order; a peak the
            // robust fit drops does not enter this step's cell.
            RobustFit fit = robustFit(problem, s.tolerance);
            std::vector<int> kept;
            for (std::size_t i = 0; i < step.used.size(); ++i)
                if (i < fit.kept.size() && fit.kept[i]) kept.push_back(step.used[i]);
            step.used = kept;
            problem = std::move(fit.problem);
            result = std::move(fit.result);
        }
        if (!result.failure) warnIfPeaksLost(previousUsed, step.used, iteration, out.warnings);
        IterationRecord record;
        record.iteration = iteration;
        record.relativeWindow = relative;
        record.linesUsed = static_cast<int>(step.used.size());
        record.refined = !result.failure;
        if (result.failure) {
            record.failure = result.failure->message;
            record.cell = cell;
            out.iterations.push_back(record);
            if (!anyRefined)
                throw AssignError(std::to_string(step.used.size()) + " of " + std::to_string(observed.size()) +
                                  " peaks match exactly one line of the trial cell within " +
                                  std::to_string(100.0 * relative).substr(0, 4) +
                                  " % in d, too few to refine (" + result.failure->message +
                                  "); check the trial cell (it must lie within about half a per cent), the wavelength, "
                                  "--system and --lattice");
            if (final)
                throw AssignError("the refinement of " + std::to_string(step.used.size()) + " assigned peaks failed (" +
                                  result.failure->message + "); is the trial cell within about half a per cent?");
            continue;
        }
        cell = cellOf(result, cell, s.crystalSystem);
        previousUsed = step.used;
        record.cell = cell;
        out.iterations.push_back(record);
        anyRefined = true;
        out.result = result;
        out.problem = problem;
        out.written = written;
        out.peaks = step.peaks;
        if (final) previousFinal = step.peaks;
    }
    if (!out.converged) out.warnings.push_back("the assignment still changed after " + std::to_string(kMaxFinalPasses) +
                                               " passes with the final tolerance; the last one is written");
    // Kalpha2 partners named as such are accounted for, not failures.
    const auto assigned = std::count_if(out.peaks.begin(), out.peaks.end(),
                                        [](const PeakAssignment& a) { return a.status == PeakStatus::Assigned; });
    const auto partners = std::count_if(out.peaks.begin(), out.peaks.end(),
                                        [](const PeakAssignment& a) { return a.kAlpha2; });
    const long peaks = static_cast<long>(out.peaks.size()) - partners;
    if (2 * assigned < peaks)
        out.warnings.push_back("only " + std::to_string(assigned) + " of " + std::to_string(peaks) + " peaks" +
                               (partners > 0 ? " (besides " + std::to_string(partners) + " K-alpha2 partners)" : "") +
                               " are assigned; are the trial cell, the lattice and the wavelength right?");
    int assignedLeft = 0, ambiguousLeft = 0;
    for (std::size_t i = 0; i < out.peaks.size() && i < out.written.size(); ++i) {
        out.peaks[i].written = out.written[i];
        if (out.written[i]) continue;
        assignedLeft += out.peaks[i].status == PeakStatus::Assigned;
        ambiguousLeft += out.peaks[i].status == PeakStatus::Ambiguous;
    }
    if (assignedLeft + ambiguousLeft > 0)
        out.warnings.push_back("cohencell reads at most " + std::to_string(kMaxReflections) + " lines: " +
                               std::to_string(assignedLeft) + " assigned and " + std::to_string(ambiguousLeft) +
                               " ambiguous peaks are not written (assigned peaks first); the refined cell and the "
                               "figures of merit are those of the lines written");

    // The written file starts from the refined cell; differences to 2-theta
    // calculated from it.
    out.problem.trialCell = cell;
    const std::vector<CalculatedLine> finalLines = linesOf(cell, 0.0);
    const QuadraticForm form = quadraticForm(cell);
    std::vector<IndexedLine> indexed;
    for (PeakAssignment& a : out.peaks) {
        a.twoThetaCorrected = correctedTwoTheta(a.twoTheta, s.wavelength, &out.result, s.correctionCode);
        a.d = s.wavelength / (2.0 * std::sin(a.twoThetaCorrected / 2.0 * kDegree));
        for (CalculatedLine& c : a.candidates) {
            c.q = qOf(form, c.hkl);
            c.d = 1.0 / std::sqrt(c.q);
            c.twoTheta = twoThetaOfQ(c.q, s.wavelength);
        }
        if (a.candidates.empty()) continue;
        a.deltaTwoTheta = a.candidates.front().twoTheta - a.twoThetaCorrected;
        if (a.status == PeakStatus::Assigned && a.written)
            indexed.push_back({qOfTwoTheta(a.twoThetaCorrected, s.wavelength), a.candidates.front().q,
                               a.twoThetaCorrected, a.candidates.front().twoTheta});
    }
    addHints(out.peaks);
    out.merit = figuresOfMerit(indexed, finalLines);
    return out;
}

}  // namespace cohencell::assign
