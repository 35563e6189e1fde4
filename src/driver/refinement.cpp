/*
 * Carries one least-squares refinement through a shared RunState, where each step reads what
 * earlier ones stored. The reflections are read and counted first; refineAndReport then forms and
 * solves the normal equations, rebuilds the cell, takes the residuals, propagates the errors and
 * builds the table. The fit works on 1/d^2: observed minus trial values give the shifts of the
 * trial parameters. After a stage, checkFloatingPoint is called with words for that stage, so an
 * arithmetic error is reported where it arose. A null report skips the writing and leaves the
 * arithmetic unchanged.
 */
#include "refinement.hpp"

#include <cmath>
#include <string>

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../refine/model.hpp"
#include "../report/sections.hpp"
#include "../results/dspacing.hpp"

namespace cohencell {
namespace {

std::string lineTag(const RunState& s, int i) {
    const Reflection& r = s.reflections[i];
    return "line " + std::to_string(i) + " (" + std::to_string(r.h) + " " + std::to_string(r.k) + " " +
           std::to_string(r.l) + ")";
}

}  // namespace

void readReflectionList(RunState& s, LineSource& data) {
    KnownCorrection known;
    // Mode -1 is what refinementMode makes of code 1, the one code whose constants are known
    // before the fit. The header and pi must already be in the state.
    known.apply = s.correction.mode == -1;
    known.constants = s.correction.constants;
    known.radius = s.header.radius;
    known.pi = s.pi;
    s.lineCount = readReflections(data, known, s.reflections, s.knownCoefficients);
}

void checkDegreesOfFreedom(RunState& s) {
    const int cellParameters = cellParameterCount(s.header.crystalSystem);
    const int terms = instrumentalTermCount(s.correction.code);
    // Must stay positive, as the variance of unit weight rests on it. With 1 cell parameter and 1
    // instrumental term, 2 lines leave 0 and are refused, while 3 leave 1. Lines of weight 0 are
    // counted as well.
    s.degreesOfFreedom = s.lineCount - cellParameters - terms;
    if (s.degreesOfFreedom > 0) return;
    throw RefinementError(s.inputName.path + ": " + std::to_string(s.lineCount) +
                          " reflection line(s) cannot refine " + std::to_string(cellParameters + terms) +
                          " parameter(s) (" + std::to_string(cellParameters) + " of the cell, " +
                          std::to_string(terms) + " instrumental); at least " +
                          std::to_string(cellParameters + terms + 1) + " lines are needed");
}

namespace {

// Names, when it can, the refined quantity that no line determines.
std::string describeSingularity(const RunState& s) {
    const std::int32_t system = s.header.crystalSystem;
    bool anyWeight = false;
    // Asked first because without any weight the diagonal is zero throughout, and the search below
    // would blame the first slot for it.
    for (int i = 1; i <= s.lineCount; ++i) anyWeight = anyWeight || s.reflections[i].weight != 0.0;
    if (!anyWeight) return "every line has weight 0, so no line takes part in the fit";
    const Matrix9& a = s.normal.matrix;
    for (int slot = 1; slot <= s.shape.workingSize; ++slot) {
        // A diagonal element sums the squares of a slot's weighted coefficients, so zero means
        // that no line says anything about that quantity. Inactive slots are passed over, as
        // nothing is refined in them.
        if (!isActiveSlot(slot, system, s.correction.code) || a[slot][slot] != 0.0) continue;
        const char* what = "";
        const char* condition = "";
        switch (slot) {
            case 1:
                what = "a";
                // Slot 1 stands for a alone, for a and b together or for all three lengths,
                // depending on the system, so more indices must vanish before its coefficient
                // does.
                condition = system <= 3 ? "h = 0" : (system == 4 || system == 6) ? "h = k = 0" : "h = k = l = 0";
                break;
            case 2: what = "b"; condition = "k = 0"; break;
            case 3: what = "c"; condition = "l = 0"; break;
            case 4:
                what = "alpha";
                condition = system == kRhombohedral ? "kl + lh + hk = 0" : "k l = 0";
                break;
            case 5: what = "beta"; condition = "l h = 0"; break;
            case 6: what = "gamma"; condition = "h k = 0"; break;
            case 7:
                // The first instrumental slot holds the displacement when that is refined alone;
                // when both terms are refined it holds the zero error and the displacement falls
                // to the default branch.
                what = s.correction.code == 4 ? "the specimen displacement" : "the zero error";
                condition = "a zero instrumental coefficient";
                break;
            default: what = "the specimen displacement"; condition = "a zero instrumental coefficient"; break;
        }
        return std::string(what) + " cannot be refined: every line with a non-zero weight has " + condition;
    }
    // Dependent lines can leave every diagonal element non-zero. Two slots with coefficients 1, 1
    // on one line and 4, 4 on another, at weight 1, have diagonals of 17 and a determinant of 17 *
    // 17 - 17 * 17 = 0.
    return "the indexed lines are not independent enough to determine the " +
           std::to_string(cellParameterCount(system) + instrumentalTermCount(s.correction.code)) +
           " refined parameters";
}

}  // namespace

void formNormalEquations(RunState& s) {
    s.shape = makeFitShape(s.header.crystalSystem, s.correction.code);
    // Works on a copy, so the header keeps the trial cell as it was read.
    s.trialRadians = s.header.trialCell;
    const ReciprocalCell reciprocal = trialReciprocalCell(s.trialRadians, s.pi);
    checkFloatingPoint("the reciprocal of the trial cell (the trial lengths and angles must form a cell)");
    s.trial = trialParameters(reciprocal);
    checkFloatingPoint("the trial parameters");

    const double lambda = s.header.wavelength;
    for (int i = 1; i <= s.lineCount; ++i) {
        const Reflection& r = s.reflections[i];
        const double theta = r.theta * s.pi / 180.0;
        CoefficientRow row = coefficientRow(s.header.crystalSystem, s.correction.code, r.h, r.k, r.l, theta);
        // Bragg's law gives 1/d = 2 sin(theta) / lambda. At theta 30 degrees and wavelength 1.5, q
        // is 0.6667, qObs 0.4444 and dObs 1.5.
        const double q = std::sin(theta) * 2.0 / lambda;
        s.qObs[i] = q * q;
        s.dObs[i] = 1.0 / std::sqrt(s.qObs[i]);
        double qTrial = 0.0;
        // Sums the six cell slots alone: the instrumental terms have no trial value, so their
        // shifts are later taken as the whole result.
        for (int j = 1; j <= 6; ++j) qTrial = qTrial + s.trial[j] * row[j];
        s.qTrial[i] = qTrial;
        // Slot 10 carries the right-hand side of the line's equation, scaled up: a difference of
        // 0.0004 is stored as 40.
        row[10] = (s.qObs[i] - s.qTrial[i]) * 100000.0;
        s.coefficients[i] = row;
        // Nothing here clears the sums, which start at zero with the run state; a second call on
        // the same state would count the lines twice.
        accumulateLine(s.shape, row, r.weight, s.normal);
        // Checked inside the loop so that the message can name the reflection. A theta of 0, for
        // example, makes qObs 0 and dObs a division by zero.
        checkFloatingPoint("the observation equation of " + lineTag(s, i));
    }
}

void solve(RunState& s) {
    invertNormalMatrix(s.shape, s.normal, s.solution);
    checkFloatingPoint("the inversion of the normal equations");
    // Tested before solveShifts, which needs the inverse. The floating-point check comes earlier
    // still, so an overflow during inversion is not reported as a singular matrix.
    if (s.solution.det == 0.0) {
        throw RefinementError(s.inputName.path + ": the normal equations are singular: " + describeSingularity(s));
    }
    solveShifts(s.shape, s.normal, s.solution);
    checkFloatingPoint("the parameter shifts");
}

void residualPass(RunState& s) {
    ResidualInputs in;
    in.refined = &s.refined.parameters;
    in.shifts = &s.solution.shifts;
    in.wavelength = s.header.wavelength;
    in.crystalSystem = s.header.crystalSystem;
    in.correctionCode = s.correction.code;
    double weighted = 0.0;
    for (int i = 1; i <= s.lineCount; ++i) {
        Reflection& r = s.reflections[i];
        const ResidualLine line = residualLine(in, s.coefficients[i], s.qObs[i], s.qTrial[i], s.dObs[i], r);
        s.residuals[i] = line;
        // The weight enters once here, whereas the normal equations take its square.
        weighted = weighted + r.weight * (line.residual * line.residual);
        std::string why;
        // These tests choose an explanation and do not themselves end the run; checkFloatingPoint
        // decides that. They are written as negations so that a NaN, which fails every comparison,
        // gets an explanation too. A non-positive qCalc comes first because dCalc means nothing
        // after it.
        if (!(line.qCalc > 0.0) && s.header.crystalSystem != kReferenceCell) {
            why = " (1/d^2 from the refined cell is not positive)";
        } else if (!(std::fabs(in.wavelength / (2.0 * line.dCalc)) <= 1.0)) {
            // The quotient is the sine of theta: wavelength 1.5 with dCalc 0.7 gives 1.07, which
            // no angle has.
            why = " (arc sine outside [-1, 1]: the line cannot occur at this wavelength)";
        } else if (s.correction.code >= 2 && !(line.qCor >= 0.0)) {
            why = " (the corrected 1/d^2 is negative)";
        } else if (s.correction.code >= 2 && !(std::fabs(std::sqrt(line.qCor) * in.wavelength / 2.0) <= 1.0)) {
            why = " (arc sine outside [-1, 1] in the corrected 2-theta)";
        }
        checkFloatingPoint("the calculated 2-theta of " + lineTag(s, i) + why);
    }
    s.varianceFactor = varianceFactor(weighted, s.degreesOfFreedom, s.solution.det);
    checkFloatingPoint("the variance of unit weight");
}

namespace {

// `sums` runs through the rows, so each line must be passed once. A row is checked before it is
// stored or written, which keeps a faulty one out of the report.
void writeTable(RunState& s, ReportFile* report) {
    if (report != nullptr) writeDSpacingHeading(*report, s.lineCount);
    RunningSums sums;
    for (int i = 1; i <= s.lineCount; ++i) {
        const DSpacingRow row =
            buildTableRow(s.reflections[i], s.residuals[i], s.dObs[i], s.correction.code, s.pi, sums);
        checkFloatingPoint("the table row of " + lineTag(s, i));
        s.tableRows[i] = row;
        if (report != nullptr) writeDSpacingRow(*report, row);
    }
    const ResidualStatistics stats = closingSums(sums, s.lineCount);
    checkFloatingPoint("the residual sums");
    s.statistics = stats;
    if (report != nullptr) writeResidualSums(*report, stats);
}

}  // namespace

void refineAndReport(RunState& s, ReportFile* report) {
    const std::int32_t system = s.header.crystalSystem;
    // The reference cell has its cell blocks left out, while the ratios, corrections and table are
    // still written. The null test makes the later uses of *report valid.
    const bool cellShown = report != nullptr && system != kReferenceCell;
    formNormalEquations(s);
    solve(s);

    s.refined = rebuildRefinedCell(s.trial, s.solution.shifts, s.shape.workingSize, system, s.trialRadians.gamma,
                                   s.pi);
    checkFloatingPoint("the refined cell");
    if (cellShown) writeRefinedCellHeading(*report, s.refined.cell.a, s.refined.cell.b, s.refined.cell.c);

    // Has to precede the error propagation, which needs the variance factor computed here.
    residualPass(s);

    PropagationInputs propagation;
    propagation.workingSize = s.shape.workingSize;
    propagation.crystalSystem = system;
    propagation.volume = s.refined.volume;
    // Taken while the angle members still hold cosines; finishRefinedAngles turns them into angles
    // further down, so it cannot move above this.
    propagation.cosines = s.refined.cell;
    propagation.cofactors = &s.solution.cofactors;
    propagation.varianceFactor = s.varianceFactor;
    s.errors = propagateCellErrors(propagation);
    checkFloatingPoint("the standard errors of the cell");
    // A reference: the conversion to degrees below changes the stored errors. Slots 1 to 3 belong
    // to the lengths, 4 to 6 to the angles, 7 to 9 to the instrumental terms and 10 to the volume.
    std::array<double, 11>& sigma = s.errors.sigma;
    if (cellShown) writeCellLengthErrors(*report, sigma[1], sigma[2], sigma[3]);

    finishRefinedAngles(s.refined.cell, system, s.pi);
    // Radians to degrees, to be done once: 0.001 becomes 0.0573.
    for (int k = 4; k <= 6; ++k) sigma[k] = sigma[k] * 180.0 / s.pi;
    for (int k = 7; k <= 9; ++k) {
        s.instrumental.shift[k] = s.solution.shifts[k];
        s.instrumental.sigma[k] = sigma[k];
    }
    // Scales the copies just made, leaving the solution's own shifts as solved.
    scaleInstrumentalSlots(s.instrumental, s.header.wavelength);
    checkFloatingPoint("the refined angles");
    if (cellShown) {
        writeAnglesVolumeBlock(*report, s.refined.cell, sigma[4], sigma[5], sigma[6], s.refined.volume, sigma[10]);
    }

    const CellDimensions& c = s.refined.cell;
    s.ratios = axialRatios(c.a, c.b, c.c, sigma[1], sigma[2], sigma[3], system);
    checkFloatingPoint("the axial ratios");
    if (report != nullptr) writeAxialRatioBlock(*report, system, s.ratios.aOverB, s.ratios.cOverB, s.ratios.cOverA, s.ratios.sdAOverB,
                         s.ratios.sdCOverB, s.ratios.sdCOverA);

    const CorrectionValues values =
        correctionCoefficients(s.correction.code, s.instrumental, s.knownCoefficients, s.pi);
    checkFloatingPoint("the correction coefficients");
    if (report != nullptr) writeCorrectionCoefficients(*report, values);
    // Builds on the coefficients from the step before; these constants, not the coefficients, are
    // what the state keeps.
    const CorrectionValues constants =
        instrumentConstants(values, s.correction.code, s.instrumental, s.correction.constants, s.header.radius, s.pi);
    checkFloatingPoint("the instrumental constants");
    s.correctionValues = constants;
    if (report != nullptr) writeInstrumentConstants(*report, constants);

    writeTable(s, report);
}

}  // namespace cohencell
