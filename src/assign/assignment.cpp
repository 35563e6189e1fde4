#include "assignment.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <numeric>
#include <string>

#include "cohencell/correction_choice.hpp"
#include "cohencell/diagnose.hpp"
#include "robust_fit.hpp"

namespace cohencell::assign {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// A Failure's step, and what it means when the arithmetic of that step
// failed.
struct StepMeaning {
    const char* step;     // the start of Failure::step
    const char* meaning;  // in the user's terms
};

constexpr StepMeaning kStepMeanings[] = {
    {"the reciprocal of the trial cell", "the trial cell's lengths and angles do not form a cell"},
    {"the trial parameters", "the trial cell gives no reciprocal cell"},
    {"the 2-theta correction", "a peak's corrected 2-theta cannot be formed"},
    {"the observation equation", "a peak's observation equation cannot be formed (a 2-theta at 0 or 180 degrees?)"},
    {"the inversion of the normal equations", "the normal equations of these lines cannot be solved: they do not fix every refined quantity"},
    {"the parameter shifts", "the normal equations of these lines cannot be solved: they do not fix every refined quantity"},
    {"the calculated 2-theta", "a line of the refined cell falls beyond 180 degrees"},
    {"the variance of unit weight", "the misfits of these lines give no variance"},
    {"the refined cell", "these lines give no real cell"},
    {"the standard errors of the cell", "the standard errors of the cell cannot be worked out from these lines"},
    {"the refined angles", "the refined angles cannot be worked out from these lines"},
    {"the axial ratios", "the axial ratios cannot be worked out from these lines"},
    {"the correction coefficients", "the instrumental terms cannot be worked out from these lines"},
    {"the instrumental constants", "the instrumental terms cannot be worked out from these lines"},
    {"the table row", "a line of the table cannot be worked out"},
    {"the residual sums", "the misfits of these lines cannot be summed"},
};

}  // namespace

std::string failureText(const Failure& f) {
    if (f.kind != FailureKind::FloatingPoint) return f.message;
    std::string meaning = "the refinement cannot be computed from these lines";
    for (const StepMeaning& m : kStepMeanings)
        if (f.step.rfind(m.step, 0) == 0) {
            meaning = m.meaning;
            break;
        }
    // The engine's own explanation, when it has one, follows "; ".
    const std::size_t cause = f.message.find("; ", f.message.find(f.step));
    if (cause != std::string::npos) meaning += " (" + f.message.substr(cause + 2) + ")";
    return meaning + ": the peaks assigned may not be lines of this cell; check the trial cell, --system, --lattice "
                     "and the wavelength";
}

namespace {

// Code 1 as the engine applies it (its known correction): the zero, B =
// -(360/pi) SSD / R times cos(theta) and, with mu > 0, the absorption term
// C sin(2 theta), theta from the observed angle.
double knownCorrected(double twoTheta, const InstrumentConstants& k, double radius) {
    const double pi = std::numbers::pi;
    const double t = twoTheta * pi / 360.0;
    const double b = -((k.ssd * 360.0) / (pi * radius));
    const double c = k.mu > 0.0 ? 180.0 / (pi * k.mu * radius * 2.0) : 0.0;
    return ((std::cos(t) * b + std::sin(2.0 * t) * c) + twoTheta) + k.zeroError;
}

}  // namespace

double correctedTwoTheta(double twoTheta, const AssignSettings& s, const Result* refined, CorrectionCode code) {
    if (code == CorrectionCode::KnownConstants) return knownCorrected(twoTheta, s.constants, s.radius);
    const CorrectionCodeInfo* info = correctionCodeInfo(code);
    if (refined == nullptr || info == nullptr || info->refinedTerms == 0) return twoTheta;
    // Q less the refined terms (zero error: coefficient function sin 2theta;
    // specimen displacement: sin 2theta cos theta), as the refinement forms Qcor.
    const double theta = twoTheta / 2.0 * kDegree;
    const double sine = std::sin(2.0 * theta);
    double q = qOfTwoTheta(twoTheta, s.wavelength);
    int slot = 7;
    if (info->zeroErrorRefined) q -= refined->refinedParameters[static_cast<std::size_t>(slot++ - 1)] * sine;
    if (info->displacementRefined) q -= refined->refinedParameters[static_cast<std::size_t>(slot - 1)] * (sine * std::cos(theta));
    const double corrected = twoThetaOfQ(q, s.wavelength);
    return std::isnan(corrected) ? twoTheta : corrected;
}

namespace {

// What corrects the peaks of a step: the last refinement, its code, and the
// offset its problem added to the observed angles (the search's zero offset
// in the windowed steps, 0 in the final passes).
struct Correction {
    const Result* result = nullptr;
    CorrectionCode code = CorrectionCode::None;
    double offset = 0.0;  // degrees
};

double corrected(double observed, const AssignSettings& s, const Correction& c) {
    return correctedTwoTheta(observed + c.offset, s, c.result, c.code);
}

// One peak in a step. Candidates are indices into the step's lines, nearest
// first, in the step's flat list; in the windowed steps only the one line of
// a peak that has exactly one is kept (the others are not used).
struct StepPeak {
    PeakStatus status = PeakStatus::Unassigned;
    std::uint32_t first = 0, count = 0;  // candidates[first, first + count)
    double delta = 0.0;                  // 2-theta of the first candidate - corrected, degrees
    bool kAlpha2 = false;
};

struct Step {
    std::vector<CalculatedLine> lines;  // by increasing Q
    std::vector<StepPeak> peaks;
    std::vector<std::int32_t> candidates;
    std::vector<int> used;  // 0-based peaks that enter the refinement
    std::vector<double> corrected;  // per peak, degrees

    const CalculatedLine& line(const StepPeak& p, std::uint32_t k = 0) const {
        return lines[static_cast<std::size_t>(candidates[p.first + k])];
    }
};

double dOfTwoTheta(double twoTheta, double wavelength) { return wavelength / (2.0 * std::sin(twoTheta / 2.0 * kDegree)); }

// The window of a peak in Q: the lines within the tolerance in 2-theta or
// within `relative` of its d, whichever is wider; both contain the peak, so
// their union is one range of Q. It is widened by a little so that the
// exact test decides at its ends.
std::pair<double, double> windowInQ(double twoTheta, double d, double relative, double tolerance, double wavelength) {
    const double qMax = 4.0 / (wavelength * wavelength);
    const auto q = [&](double t) { return t >= 180.0 ? qMax : qOfTwoTheta(std::max(t, 0.0), wavelength); };
    double lo = q(twoTheta - tolerance), hi = q(twoTheta + tolerance);
    if (relative > 0.0) {
        lo = std::min(lo, 1.0 / ((d * (1.0 + relative)) * (d * (1.0 + relative))));
        if (relative < 1.0) hi = std::max(hi, 1.0 / ((d * (1.0 - relative)) * (d * (1.0 - relative))));
        else hi = std::numeric_limits<double>::infinity();
    }
    return {lo * (1.0 - 1e-9), hi * (1.0 + 1e-9)};
}

// Assigns every peak from the lines of one cell. `relative` > 0: a line is a
// candidate within that fraction of d or within the tolerance, whichever is
// wider, and peaks that share their only line are left out; 0: the tolerance
// alone, and of peaks that share their only line the nearest keeps it.
// A Kalpha2 partner (`partnerOf` >= 0) takes no line and is named.
Step assignOnce(std::vector<CalculatedLine> lines, std::vector<double> corrected, const std::vector<int>& partnerOf,
                double relative, double tolerance, double wavelength) {
    Step step;
    step.lines = std::move(lines);
    step.corrected = std::move(corrected);
    const std::size_t n = step.corrected.size();
    step.peaks.resize(n);
    std::vector<double> q(step.lines.size());
    for (std::size_t j = 0; j < q.size(); ++j) q[j] = step.lines[j].q;
    std::vector<std::int32_t> found;
    for (std::size_t i = 0; i < n; ++i) {
        StepPeak& a = step.peaks[i];
        const double t = step.corrected[i];
        const double d = dOfTwoTheta(t, wavelength);
        const int alpha1 = partnerOf[i];
        // A peak at the Kalpha2 position of another stays out of the windows,
        // which its Kalpha1 shares. In the final passes it is a line of its
        // own when the cell has a line within the tolerance of it other than
        // the lines of its Kalpha1 peak; else it is named as the partner.
        if (alpha1 >= 0 && relative > 0.0) {
            a.kAlpha2 = true;
            continue;
        }
        const auto [lo, hi] = windowInQ(t, d, relative, tolerance, wavelength);
        found.clear();
        for (auto j = static_cast<std::size_t>(std::lower_bound(q.begin(), q.end(), lo) - q.begin());
             j < q.size() && q[j] <= hi; ++j) {
            const CalculatedLine& line = step.lines[j];
            const double delta = line.twoTheta - t;
            if (!(std::fabs(delta) <= tolerance || std::fabs(line.d - d) <= relative * d)) continue;
            if (alpha1 >= 0 && std::fabs(line.twoTheta - step.corrected[static_cast<std::size_t>(alpha1)]) <= tolerance)
                continue;
            found.push_back(static_cast<std::int32_t>(j));
            // A windowed step uses only a peak with exactly one line.
            if (relative > 0.0 && found.size() > 1) break;
        }
        if (alpha1 >= 0 && found.empty()) {
            a.kAlpha2 = true;
            continue;
        }
        a.status = found.empty() ? PeakStatus::Unassigned : found.size() == 1 ? PeakStatus::Assigned : PeakStatus::Ambiguous;
        if (a.status == PeakStatus::Unassigned || (relative > 0.0 && a.status == PeakStatus::Ambiguous)) continue;
        std::stable_sort(found.begin(), found.end(), [&](std::int32_t x, std::int32_t y) {
            return std::fabs(step.lines[static_cast<std::size_t>(x)].twoTheta - t) <
                   std::fabs(step.lines[static_cast<std::size_t>(y)].twoTheta - t);
        });
        a.first = static_cast<std::uint32_t>(step.candidates.size());
        a.count = static_cast<std::uint32_t>(found.size());
        step.candidates.insert(step.candidates.end(), found.begin(), found.end());
        if (step.candidates.size() > kMaxCandidates) {
            char text[400];
            std::snprintf(text, sizeof text,
                          "calculated lines: the windows of the peaks hold more than %zu candidate lines (%zu lines "
                          "of the cell up to the last peak, %zu peaks, tolerance %.4g deg): a cell far too large "
                          "for its lines or a tolerance far too wide",
                          kMaxCandidates, step.lines.size(), step.peaks.size(), tolerance);
            throw LineGenerationError(text);
        }
        a.delta = step.line(a).twoTheta - t;
    }
    // One line, one peak: of the peaks whose only candidate is the same
    // line, the nearest (the first in the list of equally near ones) keeps
    // it in the final passes; none does before.
    std::vector<int> holder(step.lines.size(), -1);  // per line: the peak that keeps it, -2 shared (windowed steps)
    for (std::size_t i = 0; i < n; ++i) {
        const StepPeak& a = step.peaks[i];
        if (a.status != PeakStatus::Assigned) continue;
        int& h = holder[static_cast<std::size_t>(step.candidates[a.first])];
        if (h == -1) h = static_cast<int>(i);
        else if (relative > 0.0) h = -2;
        else if (h >= 0 && std::fabs(a.delta) < std::fabs(step.peaks[static_cast<std::size_t>(h)].delta)) h = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < n; ++i) {
        StepPeak& a = step.peaks[i];
        if (a.status != PeakStatus::Assigned) continue;
        if (holder[static_cast<std::size_t>(step.candidates[a.first])] != static_cast<int>(i)) {
            a.status = PeakStatus::Unassigned;
            a.count = 0;
            a.delta = 0.0;
        } else {
            step.used.push_back(static_cast<int>(i));
        }
    }
    return step;
}

// The weights of the written lines: w = sigma0 / sigma from the peaks'
// 2-theta esds when every line written has one, sigma0 their median, so
// that a typical line keeps weight 1; the engine multiplies each line's
// equation by w, which weights it by w^2, proportional to 1 / sigma^2 as
// least squares wants. Each weight is written with four decimals and used as
// read back, so that cohencell's refinement of the file is this one.
}  // namespace

CorrectionSelection selectCorrectionForUser(const Problem& problem) {
    CorrectionSelection selection = selectCorrection(problem);
    for (CorrectionCandidate& c : selection.candidates) {
        if (!c.result.failure || c.result.failure->kind != FailureKind::FloatingPoint) continue;
        const std::string raw = c.result.failure->message, text = failureText(*c.result.failure);
        for (std::size_t at = selection.reason.find(raw); at != std::string::npos; at = selection.reason.find(raw, at + text.size()))
            selection.reason.replace(at, raw.size(), text);
        c.result.failure->message = text;
    }
    return selection;
}

bool instrumentUnresolved(const CorrectionSelection& selection) {
    if (selection.code != CorrectionCode::None) return false;
    const auto significantAgainstCode2 = [&](CorrectionCode code, double level) {
        for (const CorrectionCandidate& c : selection.candidates)
            if (c.code == code)
                for (const NestedTest& t : c.tests)
                    if (t.against == CorrectionCode::None && t.defined && t.p < level) return true;
        return false;
    };
    return significantAgainstCode2(CorrectionCode::ZeroAndDisplacement, selection.level) ||
           significantAgainstCode2(CorrectionCode::ZeroError, selection.level / 2.0) ||
           significantAgainstCode2(CorrectionCode::Displacement, selection.level / 2.0);
}

std::vector<double> lineWeights(const std::vector<double>& twoTheta, const std::vector<double>& esd,
                                const AssignSettings& s, WeightRecord& record) {
    const std::size_t n = esd.size();
    std::vector<double> w(n, 1.0);
    record = WeightRecord{};
    if (n == 0) {
        record.reason = "unit weights";
        return w;
    }
    const auto given = static_cast<std::size_t>(std::count_if(esd.begin(), esd.end(), [](double e) { return e > 0.0 && std::isfinite(e); }));
    const auto any = static_cast<std::size_t>(std::count_if(esd.begin(), esd.end(), [](double e) { return !std::isnan(e); }));
    if (s.unitWeights) {
        record.reason = "unit weights (--unit-weights)";
        return w;
    }
    if (any == 0) {
        record.reason = "unit weights: the peak list gives no position esds";
        return w;
    }
    if (given < n) {
        record.reason = "unit weights for all lines: " + std::to_string(n - given) + " of the " + std::to_string(n) +
                        " lines written have no position esd or an esd of 0, so the esds cannot weight them all";
        record.warn = true;
        return w;
    }
    // Each line's esd of 1/d^2, in degrees of 2-theta at 90 deg.
    std::vector<double> inQ(n);
    for (std::size_t i = 0; i < n; ++i)
        inQ[i] = esd[i] * std::max(std::fabs(std::sin(twoTheta[i] * kDegree)), kLeastSine);
    std::vector<double> sorted = inQ;
    std::sort(sorted.begin(), sorted.end());
    const double sigma0 = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    for (std::size_t i = 0; i < n; ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%.4f", sigma0 / inQ[i]);
        w[i] = std::strtod(text, nullptr);
    }
    record.rule = WeightRule::PositionEsd;
    record.sigma0 = sigma0;
    char text[600];
    std::snprintf(text, sizeof text,
                  "weights sigma0/(sigma sin 2theta) from the peaks' position esds sigma, the esds of 1/d^2, "
                  "sigma0 = %.5f deg (the median of sigma sin 2theta over the %d lines written)",
                  sigma0, static_cast<int>(n));
    record.reason = text;
    return w;
}

Problem problemHeader(const AssignSettings& s, const std::string& source, const CellDimensions& trialCell) {
    Problem p;
    p.source = source;
    p.title = s.title;
    p.wavelength = s.wavelength;
    p.radius = s.radius;
    p.crystalSystem = s.crystalSystem;
    p.trialCell = trialCell;
    p.correction.code = s.correctionCode.value_or(CorrectionCode::None);
    if (p.correction.code == CorrectionCode::KnownConstants) p.correction.constants = s.constants;
    return p;
}

namespace {

// The problem of a step: its assigned peaks with weight 1 (or their esd
// weights in the final passes) and, with `withAmbiguous`, its ambiguous ones
// with weight 0, in the order of the list. Of more than kMaxReflections the
// assigned ones come first, so that the lines the fit uses are the lines
// written; `written` marks them.
Problem problemOf(const Step& step, const std::vector<ObservedPeak>& observed, const AssignSettings& s,
                  const CellDimensions& cell, bool final, double offset, std::vector<bool>& written, WeightRecord* weights) {
    Problem p = problemHeader(s, "peak assignment", cell);
    const bool withAmbiguous = final && s.keepAmbiguous;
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
    std::vector<double> esd, angles;
    for (std::size_t i = 0; i < step.peaks.size(); ++i)
        if (written[i] && step.peaks[i].status == PeakStatus::Assigned) {
            esd.push_back(observed[i].twoThetaEsd);
            angles.push_back(observed[i].twoTheta);
        }
    WeightRecord unused;
    const std::vector<double> w = final ? lineWeights(angles, esd, s, weights != nullptr ? *weights : unused)
                                        : std::vector<double>(esd.size(), 1.0);
    std::size_t k = 0;
    for (std::size_t i = 0; i < step.peaks.size(); ++i) {
        if (!written[i]) continue;
        const StepPeak& a = step.peaks[i];
        const MillerIndex& m = step.line(a).hkl;
        const double weight = a.status == PeakStatus::Assigned ? w[k++] : 0.0;
        p.lines.push_back({m.h, m.k, m.l, observed[i].twoTheta + offset, weight, 0});
    }
    return p;
}

CellDimensions cellOf(const Result& r, const CellDimensions& previous, CrystalSystem system) {
    if (!r.cell) return previous;
    const RefinedCellResult& c = *r.cell;
    return constrainedCell({c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value}, system);
}

bool sameAssignment(const Step& x, const Step& y) {
    if (x.peaks.size() != y.peaks.size()) return false;
    for (std::size_t i = 0; i < x.peaks.size(); ++i) {
        const StepPeak& a = x.peaks[i];
        const StepPeak& b = y.peaks[i];
        if (a.status != b.status || a.count != b.count) return false;
        for (std::uint32_t k = 0; k < a.count; ++k)
            if (!(x.line(a, k).hkl == y.line(b, k).hkl)) return false;
    }
    return true;
}

// A step whose fit leaves out a quarter or more (at least two) of the peaks
// the previous cell was refined from has lost what was explained before: a
// wrong peak may have pulled the cell. Said, with the peaks.
void warnIfPeaksLost(const std::vector<int>& before, const std::vector<int>& now, const std::vector<int>& numbers,
                     int iteration, std::vector<std::string>& warnings) {
    std::vector<bool> inNow(numbers.size(), false);
    for (int p : now) inNow[static_cast<std::size_t>(p)] = true;
    std::vector<int> lost;
    for (int p : before)
        if (!inNow[static_cast<std::size_t>(p)]) lost.push_back(numbers[static_cast<std::size_t>(p)]);
    if (lost.size() < 2 || 4 * lost.size() < before.size()) return;
    std::string list;
    const std::size_t named = std::min<std::size_t>(lost.size(), 20);
    for (std::size_t i = 0; i < named; ++i) list += (i == 0 ? "" : ", ") + std::to_string(lost[i]);
    if (lost.size() > named) list += " and " + std::to_string(lost.size() - named) + " more";
    warnings.push_back("iteration " + std::to_string(iteration) + " refines without " + std::to_string(lost.size()) +
                       " of the " + std::to_string(before.size()) + " peaks the previous cell came from (peaks " + list +
                       "); a peak of another phase may have pulled the cell, check the trial cell and the table");
}

// The refinement of one step: the code forced, or chosen by the engine's
// rule from the step's lines; a windowed step's fit made robust with that
// code (robust_fit.hpp) and, when the robust fit leaves peaks out, the code
// chosen again from the lines it keeps.
struct StepFit {
    Problem problem;
    Result result;
    CorrectionCode code = CorrectionCode::None;
    std::optional<CorrectionSelection> selection;
    std::vector<bool> kept;  // windowed steps: per line of the step's problem
};

StepFit fitStep(Problem problem, const AssignSettings& s, bool final) {
    StepFit fit;
    const bool automatic = !s.correctionCode;
    if (automatic) {
        CorrectionSelection selection = selectCorrectionForUser(problem);
        fit.code = selection.code;
        problem.correction = CorrectionChoice{fit.code, {}};
        if (final) {
            fit.result = selection.chosen().result;
            fit.selection = std::move(selection);
            fit.problem = std::move(problem);
            return fit;
        }
    } else {
        fit.code = problem.correction.code;
        if (final) {
            fit.result = refine(problem);
            fit.problem = std::move(problem);
            return fit;
        }
    }
    RobustFit robust = robustFit(problem, s.tolerance);
    fit.kept = robust.kept;
    fit.problem = std::move(robust.problem);
    fit.result = std::move(robust.result);
    if (automatic && std::count(fit.kept.begin(), fit.kept.end(), false) > 0) {
        CorrectionSelection again = selectCorrectionForUser(fit.problem);
        fit.code = again.code;
        fit.problem.correction = CorrectionChoice{fit.code, {}};
        fit.result = again.chosen().result;
    }
    return fit;
}

// The worst outlier of a complete fit by the diagnosis's test, as the peak
// it is (`written` maps the problem's lines to the peaks) and the reason
// the table gives; nothing when no line is an outlier or the test cannot
// be made.
std::optional<std::pair<std::size_t, std::string>> worstOutlier(const Problem& problem, const Result& result,
                                                               const std::vector<bool>& written) {
    if (result.failure || result.reached != Stage::Complete) return std::nullopt;
    const diagnose::DiagnosisOutcome tested = diagnose::diagnose(problem, result);
    if (tested.failure) return std::nullopt;
    const diagnose::Diagnosis& d = tested.diagnosis;
    std::optional<std::size_t> worst;
    for (std::size_t k = 0; k < d.lines.size(); ++k) {
        const diagnose::LineDiagnosis& line = d.lines[k];
        if (!line.outlier) continue;
        if (!worst || std::fabs(line.studentized) > std::fabs(d.lines[*worst].studentized)) worst = k;
    }
    if (!worst) return std::nullopt;
    std::size_t peak = 0, k = 0;
    for (; peak < written.size(); ++peak) {
        if (!written[peak]) continue;
        if (k == *worst) break;
        ++k;
    }
    if (peak == written.size()) return std::nullopt;
    const diagnose::LineDiagnosis& line = d.lines[*worst];
    char text[300];
    std::snprintf(text, sizeof text,
                  "an outlier of the fit, t = %.3g with n x p = %s over its %d lines (level %g): two lines "
                  "fitted as one peak, a line of another phase, or a wrong index?",
                  line.studentized, formatPValue(line.bonferroni).c_str(), d.linesInFit, diagnose::kOutlierLevel);
    return std::pair{peak, std::string(text)};
}

int assignedCount(const Step& step) {
    return static_cast<int>(std::count_if(step.peaks.begin(), step.peaks.end(),
                                          [](const StepPeak& p) { return p.status == PeakStatus::Assigned; }));
}

// The hint of an unassigned peak that is no Kalpha2 partner.
std::string hintOf(const StepPeak& a, int alpha1, const KAlphaPair* pair) {
    if (a.kAlpha2 && pair != nullptr) return std::string(pair->anode) + " K-alpha2 of peak " + std::to_string(alpha1);
    return "another phase?";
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
    // The lines of a cell far enough beyond the last peak, as corrected, for
    // either window.
    const auto linesOf = [&](const CellDimensions& c, double relative, double last) {
        lineSettings.cell = c;
        const double q = qOfTwoTheta(std::min(180.0, last + s.tolerance), s.wavelength);
        const double qMax = std::min(q / ((1.0 - relative) * (1.0 - relative)), 4.0 / (s.wavelength * s.wavelength));
        return generateLines(lineSettings, qMax);
    };

    std::vector<double> twoTheta, intensity;
    std::vector<int> numbers;
    for (const ObservedPeak& p : observed) {
        twoTheta.push_back(p.twoTheta);
        intensity.push_back(p.intensity);
        numbers.push_back(p.number > 0 ? p.number : static_cast<int>(numbers.size()) + 1);
    }
    const KAlphaPair* pair = s.kAlpha2Partners ? kAlphaPairOf(s.wavelength) : nullptr;
    const std::vector<int> partnerOf = pair != nullptr ? kAlpha2Partners(twoTheta, intensity, s.wavelength, s.tolerance)
                                                       : std::vector<int>(observed.size(), -1);

    // The search before the steps, on the peaks as the known constants
    // correct them.
    Correction correction;
    correction.code = s.correctionCode.value_or(CorrectionCode::None);
    if (s.searchScale) {
        std::vector<double> searched(observed.size());
        std::vector<bool> skip(observed.size());
        for (std::size_t i = 0; i < observed.size(); ++i) {
            searched[i] = corrected(observed[i].twoTheta, s, correction);
            skip[i] = partnerOf[i] >= 0;
        }
        SearchSettings ss;
        ss.wavelength = s.wavelength;
        ss.crystalSystem = s.crystalSystem;
        ss.trialCell = cell;
        ss.centring = s.centring;
        ss.allowed = s.allowed;
        ss.tolerance = s.tolerance;
        ss.firstWindow = kRelativeWindows[0];
        out.search = searchScale(searched, skip, ss);
        if (out.search.adopted) {
            cell = out.search.cell;
            correction.offset = out.search.zeroOffset;
        }
    }
    out.startCell = cell;

    std::optional<Step> previousFinal;
    std::optional<Step> kept;       // the step of out.result
    std::vector<int> previousUsed;  // the peaks the last cell was refined from
    std::vector<std::string> outlierReason(observed.size());  // per peak: why the final fit left it out
    const double searchOffset = correction.offset;
    const int relativeSteps = static_cast<int>(std::size(kRelativeWindows));
    for (int iteration = 1; iteration <= relativeSteps + kMaxFinalPasses; ++iteration) {
        const bool final = iteration > relativeSteps;
        const double relative = final ? 0.0 : kRelativeWindows[iteration - 1];
        std::vector<double> correctedNow(observed.size());
        double last = largest;
        for (std::size_t i = 0; i < observed.size(); ++i) {
            correctedNow[i] = corrected(observed[i].twoTheta, s, correction);
            last = std::max(last, correctedNow[i]);
        }
        Step step = assignOnce(linesOf(cell, relative, last), std::move(correctedNow), partnerOf, relative, s.tolerance,
                               s.wavelength);
        // The outliers of earlier final fits stay out.
        if (final) {
            for (std::size_t i = 0; i < step.peaks.size(); ++i) {
                if (outlierReason[i].empty() || step.peaks[i].status != PeakStatus::Assigned) continue;
                step.peaks[i].status = PeakStatus::Outlier;
                step.used.erase(std::remove(step.used.begin(), step.used.end(), static_cast<int>(i)), step.used.end());
            }
        }
        if (final && previousFinal && sameAssignment(step, *previousFinal)) {
            out.converged = true;
            break;
        }
        // A final pass that assigns fewer peaks than the one before it comes
        // from a cell that explains less of the pattern than the cell it was
        // refined from (an instrumental error the cell absorbs pushes lines
        // out of the tolerance): the pass before is kept.
        if (final && previousFinal && assignedCount(step) < assignedCount(*previousFinal)) {
            IterationRecord record;
            record.iteration = iteration;
            record.relativeWindow = 0.0;
            record.linesUsed = static_cast<int>(step.used.size());
            record.cell = cell;
            record.correctionCode = out.correctionCode;
            record.note = "not taken: it assigns " + std::to_string(assignedCount(step)) + " peaks, fewer than the " +
                          std::to_string(assignedCount(*previousFinal)) + " of iteration " +
                          std::to_string(iteration - 1) + ", whose assignment is kept";
            out.iterations.push_back(record);
            out.warnings.push_back("iteration " + std::to_string(iteration) + " from the refined cell assigns " +
                                   std::to_string(assignedCount(step)) + " peaks, fewer than the " +
                                   std::to_string(assignedCount(*previousFinal)) + " of iteration " +
                                   std::to_string(iteration - 1) +
                                   ", which is written: the cell may carry an instrumental error or a wrong line "
                                   "(see the correction line and the table)");
            out.stoppedShort = true;
            break;
        }
        // The windowed steps refine the angles as the search's offset
        // corrects them; the final passes the angles as observed.
        const double offset = final ? 0.0 : searchOffset;
        std::vector<bool> written;
        WeightRecord weights;
        StepFit fit = fitStep(problemOf(step, observed, s, cell, final, offset, written, &weights), s, final);
        // The final fit without its outliers, one at a time, the worst first,
        // when its weights come from the positions' esds: the file then
        // states how well each position is known, and a line that misses
        // by many times that carries a weight its error does not deserve.
        // A list without esds is refined as given (cohencell-diagnose names
        // its outliers).
        if (final && s.rejectOutliers && weights.rule == WeightRule::PositionEsd) {
            const int most = static_cast<int>(step.used.size()) / kOutlierShare;
            for (int left = 0; left < most && !fit.result.failure; ++left) {
                const auto outlier = worstOutlier(fit.problem, fit.result, written);
                if (!outlier) break;
                outlierReason[outlier->first] = outlier->second;
                step.peaks[outlier->first].status = PeakStatus::Outlier;
                step.used.erase(std::remove(step.used.begin(), step.used.end(), static_cast<int>(outlier->first)),
                                step.used.end());
                fit = fitStep(problemOf(step, observed, s, cell, final, offset, written, &weights), s, final);
            }
        }
        if (!final) {
            // The lines of a windowed step are step.used in order; a peak the
            // robust fit drops does not enter this step's cell.
            std::vector<int> used;
            for (std::size_t i = 0; i < step.used.size(); ++i)
                if (i < fit.kept.size() && fit.kept[i]) used.push_back(step.used[i]);
            step.used = std::move(used);
        }
        const Result& result = fit.result;
        if (!result.failure) warnIfPeaksLost(previousUsed, step.used, numbers, iteration, out.warnings);
        IterationRecord record;
        record.iteration = iteration;
        record.relativeWindow = relative;
        record.linesUsed = static_cast<int>(step.used.size());
        record.refined = !result.failure;
        record.correctionCode = fit.code;
        if (result.failure) {
            record.failure = failureText(*result.failure);
            record.cell = cell;
            out.iterations.push_back(record);
            if (!kept)
                throw AssignError(std::to_string(step.used.size()) + " of " + std::to_string(observed.size()) +
                                  " peaks match exactly one line of the " +
                                  (out.search.adopted ? "searched" : "trial") + " cell within " +
                                  std::to_string(100.0 * relative).substr(0, 4) + " % in d, too few to refine (" +
                                  record.failure +
                                  "); check the trial cell (it must lie within about 2 per cent), the wavelength, "
                                  "--system and --lattice");
            if (final)
                throw AssignError("the refinement of " + std::to_string(step.used.size()) + " assigned peaks failed (" +
                                  record.failure + "); is the trial cell within about 2 per cent?");
            continue;
        }
        cell = cellOf(result, cell, s.crystalSystem);
        previousUsed = step.used;
        record.cell = cell;
        out.iterations.push_back(record);
        out.result = std::move(fit.result);
        out.problem = std::move(fit.problem);
        out.correctionCode = fit.code;
        out.selection = std::move(fit.selection);
        out.written = written;
        out.weights = weights;
        correction = Correction{&out.result, fit.code, offset};
        if (final) previousFinal = step;
        kept = std::move(step);
    }
    if (!out.converged && !out.stoppedShort)
        out.warnings.push_back("the assignment still changed after " + std::to_string(kMaxFinalPasses) +
                               " passes with the final tolerance; the last one is written");

    // The outcome's peaks, from the step whose refinement is kept.
    const Step& step = *kept;
    out.peaks.resize(observed.size());
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const StepPeak& sp = step.peaks[i];
        PeakAssignment& a = out.peaks[i];
        a.peak = numbers[i];
        a.twoTheta = observed[i].twoTheta;
        a.intensity = observed[i].intensity;
        a.status = sp.status;
        a.kAlpha2 = sp.kAlpha2;
        if (a.kAlpha2) a.kAlpha1 = numbers[static_cast<std::size_t>(partnerOf[i])];
        for (std::uint32_t k = 0; k < sp.count; ++k) a.candidates.push_back(step.line(sp, k));
        a.deltaTwoTheta = sp.delta;
        if (a.status == PeakStatus::Unassigned) a.hint = hintOf(sp, a.kAlpha1, pair);
        if (a.status == PeakStatus::Outlier) a.hint = outlierReason[i];
    }
    const auto outliers = std::count_if(out.peaks.begin(), out.peaks.end(),
                                        [](const PeakAssignment& a) { return a.status == PeakStatus::Outlier; });
    if (outliers > 0)
        out.warnings.push_back(std::to_string(outliers) + " assigned peak" + (outliers > 1 ? "s are" : " is") +
                               " left out as outlier" + (outliers > 1 ? "s" : "") +
                               " of the fit, whose error the position esds do not hold (the table names them and "
                               "why; --keep-outliers writes them)");
    // Kalpha2 partners named as such are accounted for, not failures.
    const auto assigned = std::count_if(out.peaks.begin(), out.peaks.end(),
                                        [](const PeakAssignment& a) { return a.status == PeakStatus::Assigned; });
    const auto partners = std::count_if(out.peaks.begin(), out.peaks.end(),
                                        [](const PeakAssignment& a) { return a.kAlpha2; });
    const std::ptrdiff_t peaks = static_cast<std::ptrdiff_t>(out.peaks.size()) - partners;
    if (s.warnFewAssigned && 2 * assigned < peaks)
        out.warnings.push_back("only " + std::to_string(assigned) + " of " + std::to_string(peaks) + " peaks" +
                               (partners > 0 ? " (besides " + std::to_string(partners) + " K-alpha2 partners)" : "") +
                               " are assigned; are the trial cell, the lattice and the wavelength right?");
    int assignedLeft = 0, ambiguousLeft = 0;
    for (std::size_t i = 0; i < out.peaks.size() && i < out.written.size(); ++i) {
        out.peaks[i].written = out.written[i];
        if (out.written[i]) continue;
        assignedLeft += out.peaks[i].status == PeakStatus::Assigned;
        ambiguousLeft += s.keepAmbiguous && out.peaks[i].status == PeakStatus::Ambiguous;
    }
    if (assignedLeft + ambiguousLeft > 0)
        out.warnings.push_back("cohencell reads at most " + std::to_string(kMaxReflections) + " lines: " +
                               std::to_string(assignedLeft) + " assigned and " + std::to_string(ambiguousLeft) +
                               " ambiguous peaks are not written (assigned peaks first); the refined cell and the "
                               "figures of merit are those of the lines written");
    if (out.weights.warn) out.warnings.push_back(out.weights.reason);
    if (out.selection && instrumentUnresolved(*out.selection))
        out.warnings.push_back(kInstrumentUnresolved);

    // The written file starts from the refined cell; differences to 2-theta
    // calculated from it.
    out.problem.trialCell = cell;
    double last = largest;
    for (const PeakAssignment& a : out.peaks) last = std::max(last, correctedTwoTheta(a.twoTheta, s, &out.result, out.correctionCode));
    const std::vector<CalculatedLine> finalLines = linesOf(cell, 0.0, last);
    const QuadraticForm form = quadraticForm(cell);
    std::vector<IndexedLine> indexed;
    std::size_t line = 0;
    for (PeakAssignment& a : out.peaks) {
        a.twoThetaCorrected = correctedTwoTheta(a.twoTheta, s, &out.result, out.correctionCode);
        a.d = dOfTwoTheta(a.twoThetaCorrected, s.wavelength);
        if (a.written) a.weight = out.problem.lines[line++].weight;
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
    out.merit = figuresOfMerit(indexed, finalLines);
    return out;
}

}  // namespace cohencell::assign
