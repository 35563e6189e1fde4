// The road of one refinement, from the observed lines to the closing sums.
// Every step runs in the order of the report and is followed by a check of
// the floating-point flags, so that a failed step ends the refinement with the
// results of the steps before it (Result::reached says which) and no value of
// a failed computation is ever handed on.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../labels.hpp"
#include "../input/correction.hpp"
#include "../refine/model.hpp"
#include "../refine/normal.hpp"
#include "../results/cell.hpp"
#include "../results/corrections.hpp"
#include "../results/dspacing.hpp"
#include "../results/errors.hpp"
#include "causes.hpp"
#include "constraints.hpp"
#include "singularity.hpp"
#include "steps.hpp"
#include "../rules/tables.hpp"

namespace cohencell {
namespace {

// The working state of one refinement; fixed size, as the tables it fills.
struct Work {
    const Problem& problem;
    Result& result;
    double pi = std::numbers::pi;  // the same double as 4 atan(1), which the cell_test checks
    int n = 0;
    LineTable<Reflection> lines{};
    InstrumentCoefficients known;  // set by the code-1 correction

    FitShape shape;
    CellRadians trialRadians;
    ParameterVector trial{};
    CoefficientTable coefficients{};
    LineTable<double> qObs{}, dObs{}, qTrial{};
    NormalEquations normal;
    Solution solution;
    RefinedCell refined;
    LineTable<ResidualLine> residuals{};

    Work(const Problem& p, Result& r) : problem(p), result(r) {}
};

std::string lineLabel(const Problem& p, int sourceLine) { return fileLineLabel(p.source, sourceLine); }

std::string reflectionTag(const Work& w, int i) {
    const Reflection& r = w.lines[i];
    return reflectionLabel(i, r.h, r.k, r.l);
}

void refuse(const Problem& p, int sourceLine, int reflection, const std::string& text) {
    Failure f;
    f.kind = FailureKind::Input;
    f.file = p.source;
    f.fileLine = sourceLine;
    f.reflection = reflection;
    f.message = lineLabel(p, sourceLine) + ": " + text;
    throw InputError(std::move(f));
}

// What the reader refuses as it reads; checked again for problems built in memory.
void validate(const Problem& p) {
    // Later steps dereference systemRules without a null test, so an unknown code has to stop
    // here.
    if (systemRules(p.crystalSystem) == nullptr) {
        refuse(p, 0, 0, "crystal-system code must be 1 to 8, got " + std::to_string(codeOf(p.crystalSystem)));
    }
    if (correctionRules(p.correction.code) == nullptr) {
        refuse(p, 0, 0, "correction code must be 1 to 5, got " + std::to_string(codeOf(p.correction.code)));
    }
    if (p.lines.size() > static_cast<std::size_t>(kMaxReflections)) {
        // Element kMaxReflections is the first line too many, and its one-based reflection number
        // is one more than its index.
        refuse(p, p.lines[kMaxReflections].sourceLine, kMaxReflections + 1,
               "more than " + std::to_string(kMaxReflections) + " reflection lines; the program holds at most " +
                   std::to_string(kMaxReflections) + ", so the file is refused as a whole");
    }
    for (std::size_t i = 0; i < p.lines.size(); ++i) {
        const ObservedLine& line = p.lines[i];
        for (const std::int32_t index : {line.h, line.k, line.l}) {
            // Widened to 64 bits first, because the magnitude of the smallest 32-bit integer,
            // 2147483648, does not fit in 32 signed bits.
            if (std::abs(static_cast<std::int64_t>(index)) > kMaxMillerIndex) {
                refuse(p, line.sourceLine, static_cast<int>(i) + 1,
                       "Miller index " + std::to_string(index) + " of reflection " + std::to_string(i + 1) +
                           " is too large (at most " + std::to_string(kMaxMillerIndex) + " in magnitude)");
            }
        }
    }
}

// The known correction of code 1, line by line in file order.
void correctLines(Work& w) {
    const Problem& p = w.problem;
    const CorrectionRules* rules = correctionRules(p.correction.code);
    KnownCorrection known;
    known.apply = rules != nullptr && rules->knownCorrection;
    known.constants = p.correction.constants;
    known.radius = p.radius;
    known.pi = w.pi;
    w.n = static_cast<int>(p.lines.size());
    // Each line is set afresh from the problem: nothing to put back.
    forEachLineChecked(
        w.n,
        [&](int i) {
            const ObservedLine& in = p.lines[i - 1];
            Reflection& line = w.lines[i];
            line.h = in.h;
            line.k = in.k;
            line.l = in.l;
            line.twoThetaObs = in.twoThetaObs;
            line.weight = in.weight;
            line.sourceLine = in.sourceLine;
            line.twoThetaCor = line.twoThetaObs;
            correctTwoTheta(known, line, w.known);
            // An exact 0 is refused only while no floating-point event is pending; with one, the
            // zero may come from the failed computation, and the label below names the line
            // instead.
            if (line.twoThetaCor == 0.0 && !anyFloatingPointEvent()) {
                refuse(p, in.sourceLine, i,
                       "the corrected 2-theta of reflection " + std::to_string(i) +
                           " is 0, which gives an infinite d-spacing");
            }
            // Still in degrees: a corrected 2-theta of 60 gives 30 here, and formNormalEquations
            // turns it into radians.
            line.theta = line.twoThetaCor / 2.0;
        },
        [] {},
        [&](int i) {
            return "the 2-theta correction of reflection " + std::to_string(i) + " (" +
                   lineLabel(p, p.lines[i - 1].sourceLine) + ")" +
                   (known.radius == 0.0 ? ": the diffractometer radius is 0" : "");
        });
}

void fillLineResults(Work& w) {
    Result& r = w.result;
    r.lines.resize(static_cast<std::size_t>(w.n));
    for (int i = 1; i <= w.n; ++i) {
        LineResult& out = r.lines[i - 1];
        const Reflection& line = w.lines[i];
        out.h = line.h;
        out.k = line.k;
        out.l = line.l;
        out.weight = line.weight;
        out.sourceLine = line.sourceLine;
        out.twoThetaObs = line.twoThetaObs;
        out.twoThetaCor = line.twoThetaCor;
    }
}

// Requires at least one line more than there are parameters. With 6 cell and 2 instrumental
// parameters, 8 lines give 0 degrees of freedom and are refused, and the message asks for 9. The
// counts are stored before the throw, so the Result shows them either way.
void checkDegreesOfFreedom(Work& w) {
    const Problem& p = w.problem;
    const int cellParameters = cellParameterCount(p.crystalSystem);
    const int terms = instrumentalTermCount(p.correction.code);
    w.result.parameters = cellParameters + terms;
    w.result.degreesOfFreedom = w.n - cellParameters - terms;
    if (w.result.degreesOfFreedom > 0) return;
    throw RefinementError(p.source + ": " + std::to_string(w.n) + " reflection line(s) cannot refine " +
                          std::to_string(cellParameters + terms) + " parameter(s) (" +
                          std::to_string(cellParameters) + " of the cell, " + std::to_string(terms) +
                          " instrumental); at least " + std::to_string(cellParameters + terms + 1) +
                          " lines are needed");
}

// Turns each line into one observation equation and adds it to the normal equations. The
// right-hand side is the observed minus the trial Q, so the fit solves for shifts of the trial
// parameters, not for the parameters themselves. Rows and Q values are kept for solve, copyFit and
// residualPass.
void formNormalEquations(Work& w) {
    const Problem& p = w.problem;
    w.shape = makeFitShape(p.crystalSystem, p.correction.code);
    w.trialRadians = trialCellRadians(p.trialCell, w.pi);
    const ReciprocalCell reciprocal = trialReciprocalCell(w.trialRadians);
    checkFloatingPoint("the reciprocal of the trial cell (the trial lengths and angles must form a cell)");
    w.trial = trialParameters(reciprocal);
    checkFloatingPoint("the trial parameters");

    const double lambda = p.wavelength;
    // The first pass watches the sums once, after its last line; a pass run
    // again line by line watches them as they are made.
    SumsWatch sumsWatch = SumsWatch::Later;
    forEachLineChecked(
        w.n,
        [&](int i) {
            const Reflection& r = w.lines[i];
            const double theta = watched(r.theta * w.pi / 180.0);
            CoefficientRow row = coefficientRow(p.crystalSystem, p.correction.code, r.h, r.k, r.l, theta);
            // Bragg's law gives Q = 1/d^2 = (2 sin theta / lambda)^2. With theta 30 degrees and
            // lambda 1.5, the quotient is 1 / 1.5 = 0.6667, Q is 0.4444 and d is 1.5.
            const double q = watchedQuotient(std::sin(theta) * 2.0, lambda);
            w.qObs[i] = watched(q * q);
            w.dObs[i] = watchedQuotient(1.0, std::sqrt(w.qObs[i]));
            double qTrial = 0.0;
            for (int j = 1; j <= 6; ++j) qTrial = qTrial + w.trial[j] * row[j];
            w.qTrial[i] = watched(qTrial);
            // Element 10 is the right-hand side, scaled by 100000: an observed Q of 0.4444 against
            // a trial Q of 0.4443 gives 10. The vector summed from it carries the same factor into
            // normalVectorTimes1e5 of the Result.
            row[10] = watched((w.qObs[i] - w.qTrial[i]) * 100000.0);
            w.coefficients[i] = row;
            accumulateLine(w.shape, row, r.weight, w.normal, sumsWatch);
            if (sumsWatch == SumsWatch::Later && i == w.n) watchSums(w.shape, w.normal);
        },
        [&] {
            // A rerun has to start from empty sums, or the lines already added would count twice.
            w.normal = NormalEquations{};
            sumsWatch = SumsWatch::EachLine;
        },
        [&](int i) { return "the observation equation of " + reflectionTag(w, i); });
}

// Inverts the matrix first and computes shifts only when the determinant is not exactly 0. On 0,
// describeSingularity looks at the matrix, the weights and the unweighted rows for the
// undetermined quantity, which travels in the exception beside the text.
void solve(Work& w) {
    const Problem& p = w.problem;
    invertNormalMatrix(w.shape, w.normal, w.solution);
    checkFloatingPoint("the inversion of the normal equations");
    if (w.solution.det == 0.0) {
        const SingularityReason why = describeSingularity(p.crystalSystem, p.correction.code, w.shape.workingSize,
                                                          w.normal.matrix, w.lines, w.n, &w.coefficients);
        throw RefinementError(p.source + ": the normal equations are singular: " + why.text, why.quantity);
    }
    solveShifts(w.shape, w.normal, w.solution);
    checkFloatingPoint("the parameter shifts");
}

// Says why a line's calculated 2-theta failed, when the cause is plain.
std::string residualCause(const Work& w, const ResidualLine& line) {
    const Problem& p = w.problem;
    const SystemRules* system = systemRules(p.crystalSystem);
    const CorrectionRules* code = correctionRules(p.correction.code);
    const bool fromQcor = code != nullptr && code->twoThetaCorFromQcor;
    // The comparisons are written negated so that a NaN, which fails every ordered comparison,
    // counts as a failure too.
    if (!(line.qCalc > 0.0) && system->cellRefined) return " (1/d^2 from the refined cell is not positive)";
    // The sine of theta is lambda / 2d: a wavelength of 1.54 with d = 0.7 gives 1.1, and no angle
    // has that sine.
    if (!(std::fabs(p.wavelength / (2.0 * line.dCalc)) <= 1.0)) {
        return " (arc sine outside [-1, 1]: the line cannot occur at this wavelength)";
    }
    if (fromQcor && !(line.qCor >= 0.0)) return " (the corrected 1/d^2 is negative)";
    // Reached only with qCor at 0 or above, so the square root is defined; sqrt(qCor) * lambda / 2
    // is the same sine, written with Q in place of d.
    if (fromQcor && !(std::fabs(std::sqrt(line.qCor) * p.wavelength / 2.0) <= 1.0)) {
        return " (arc sine outside [-1, 1] in the corrected 2-theta)";
    }
    return "";
}

void residualPass(Work& w) {
    const Problem& p = w.problem;
    ResidualInputs in;
    in.refined = &w.refined.parameters;
    in.shifts = &w.solution.shifts;
    in.wavelength = p.wavelength;
    in.crystalSystem = p.crystalSystem;
    in.correctionCode = p.correction.code;
    // Set back to 0 by the reset callback, so that a rerun does not add the lines a second time.
    double weighted = 0.0;
    forEachLineChecked(
        w.n,
        [&](int i) {
            const ResidualLine line = residualLine(in, w.coefficients[i], w.qObs[i], w.qTrial[i], w.dObs[i]);
            // Stored before the checked sum, because the label callback passes this entry to
            // residualCause when the line fails.
            w.residuals[i] = line;
            weighted = watched(weighted + w.lines[i].weight * (line.residual * line.residual));
        },
        [&] { weighted = 0.0; },
        [&](int i) { return "the calculated 2-theta of " + reflectionTag(w, i) + residualCause(w, w.residuals[i]); });
    w.result.weightedResidualSum = weighted;
    w.result.varianceFactor = varianceFactor(weighted, w.result.degreesOfFreedom, w.solution.det);
    checkFloatingPoint("the variance of unit weight");
}

}  // namespace

namespace {

// Runs only after solve has succeeded, so a singular fit leaves these fields of the Result at
// their initial values. The rows of r.lines must exist already; fillLineResults made them.
void copyFit(const Work& w) {
    Result& r = w.result;
    r.workingSize = w.shape.workingSize;
    // The public tables count from index 0 (slot s at s - 1).
    for (int s = 1; s <= kSlots; ++s) {
        r.activeSlot[static_cast<std::size_t>(s - 1)] = isActiveSlot(s, w.problem.crystalSystem, w.problem.correction.code);
    }
    r.normalMatrix = publicSlots(w.normal.matrix);
    r.normalVectorTimes1e5 = publicSlots(w.normal.rhs);
    r.cofactors = publicSlots(w.solution.cofactors);
    r.determinant = w.solution.det;
    r.trialParameters = publicSlots(w.trial);
    r.shifts = publicSlots(w.solution.shifts);
    for (int i = 1; i <= w.n; ++i) {
        LineResult& out = r.lines[i - 1];
        for (int s = 1; s <= kSlots; ++s) out.coefficients[static_cast<std::size_t>(s - 1)] = w.coefficients[i][s];
        out.qObs = w.qObs[i];
        out.qTrial = w.qTrial[i];
        out.dObs = w.dObs[i];
    }
}

// The data fix the order: correctLines sets the line count and the angles, fillLineResults sizes
// the rows that copyFit and deriveResults write into, and checkDegreesOfFreedom stops a fit with
// too few lines before any sums are formed.
void run(Work& w) {
    validate(w.problem);
    correctLines(w);
    fillLineResults(w);
    checkDegreesOfFreedom(w);
    formNormalEquations(w);
    w.result.reached = Stage::Corrected;
    solve(w);
    copyFit(w);
    w.result.reached = Stage::Solved;

    const Problem& p = w.problem;
    w.refined = rebuildRefinedCell(w.trial, w.solution.shifts, w.shape.workingSize, p.crystalSystem,
                                   w.trialRadians.gamma, w.pi);
    checkFloatingPoint("the refined cell");
    w.result.refinedParameters = publicSlots(w.refined.parameters);
    // The cell is created only where the system has one refined; deriveResults tests r.cell and
    // skips the cell fields when it is empty. The values set here get their standard errors there.
    if (systemRules(p.crystalSystem)->cellRefined) {
        RefinedCellResult cell;
        cell.a.value = w.refined.a;
        cell.b.value = w.refined.b;
        cell.c.value = w.refined.c;
        w.result.cell = cell;
    }
    w.result.reached = Stage::RefinedCell;

    residualPass(w);
    deriveResults(p, w.result, w.refined, w.solution, w.shape, w.lines, w.residuals, w.dObs, w.known, w.pi);
}

}  // namespace

// Runs the first two steps alone, without validate, so the problem must already keep the limit of
// kMaxReflections lines. An engine failure is returned and not thrown; the rows of the Result are
// then left as they came, since fillLineResults was not reached.
std::optional<Failure> correctObservations(const Problem& problem, Result& result) {
    const FloatingPointScope scope;
    auto work = std::make_unique<Work>(problem, result);
    std::optional<Failure> failure;
    try {
        correctLines(*work);
        fillLineResults(*work);
    } catch (const CohencellError& e) {
        failure = e.failure;
    }
    return failure;
}

// Hands back a Result even when the engine fails: a CohencellError becomes result.failure, with
// the stages completed before it still filled in. Other exceptions, such as running out of memory,
// pass through to the caller.
Result refine(const Problem& problem) {
    const FloatingPointScope scope;
    Result result;
    result.warnings = trialCellWarnings(problem);
    const std::vector<std::string> observations = observationWarnings(problem);
    result.warnings.insert(result.warnings.end(), observations.begin(), observations.end());
    // The warning checks above may raise flags of their own; left standing, they would be taken
    // for a failure of the first checked step.
    clearFloatingPointFlags();
    auto work = std::make_unique<Work>(problem, result);
    try {
        run(*work);
    } catch (const CohencellError& e) {
        result.failure = e.failure;
        explainFloatingPoint(problem, result, *result.failure);
    }
    // These two need the outcome of the fit, so they follow the run, and they are asked for after
    // a failure as well.
    if (std::string far = farFromTrialWarning(problem, result); !far.empty()) result.warnings.push_back(std::move(far));
    if (std::string zero = weightZeroWarning(problem, result); !zero.empty()) result.warnings.push_back(std::move(zero));
    return result;
}

}  // namespace cohencell
