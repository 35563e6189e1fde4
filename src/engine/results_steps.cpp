// The derived results of a refinement, from the propagated errors to the
// closing sums, each step checked as the report needs it.
#include <string>

#include "../fp_check.hpp"
#include "../labels.hpp"
#include "../input/correction.hpp"
#include "../refine/normal.hpp"
#include "../results/cell.hpp"
#include "../results/corrections.hpp"
#include "../results/dspacing.hpp"
#include "../results/errors.hpp"
#include "steps.hpp"
#include "../rules/tables.hpp"

namespace cohencell {

void deriveResults(const Problem& p, Result& r, const RefinedCell& refinedIn, const Solution& solution,
                   const FitShape& shape, const LineTable<Reflection>& lines, const LineTable<ResidualLine>& residuals,
                   const LineTable<double>& dObs, const InstrumentCoefficients& known, double pi) {
    const CrystalSystem system = p.crystalSystem;
    const CorrectionCode code = p.correction.code;
    // A copy, because finishRefinedAngles works on it while the caller's cell stays const.
    RefinedCell refined = refinedIn;

    PropagationInputs propagation;
    propagation.workingSize = shape.workingSize;
    propagation.crystalSystem = system;
    propagation.volume = refined.volume;
    propagation.a = refined.a;
    propagation.b = refined.b;
    propagation.c = refined.c;
    propagation.cosAlpha = refined.cosAlpha;
    propagation.cosBeta = refined.cosBeta;
    propagation.cosGamma = refined.cosGamma;
    propagation.cofactors = &solution.cofactors;
    propagation.varianceFactor = r.varianceFactor;
    const CellErrors errors = propagateCellErrors(propagation);
    checkFloatingPoint("the standard errors of the cell");
    if (r.cell) {
        r.cell->a.esd = errors.a;
        r.cell->b.esd = errors.b;
        r.cell->c.esd = errors.c;
    }
    r.reached = Stage::CellErrors;

    finishRefinedAngles(refined, system, pi);
    // Radians to degrees: an error of 0.001 becomes about 0.0573.
    const double sdAlpha = watched(errors.alphaRadians * 180.0 / pi);
    const double sdBeta = watched(errors.betaRadians * 180.0 / pi);
    const double sdGamma = watched(errors.gammaRadians * 180.0 / pi);
    InstrumentalSlots fit;
    // Slots 7-9 are the instrumental ones; slots 1-6 belong to the cell.
    for (int k = 7; k <= 9; ++k) {
        fit.shift[k] = solution.shifts[k];
        fit.sigma[k] = errors.instrumental[k];
    }
    const InstrumentalTerms terms = reportedTerms(fit, code, p.wavelength);
    checkFloatingPoint("the refined angles");
    if (r.cell) {
        r.cell->alpha = {refined.alpha, sdAlpha};
        r.cell->beta = {refined.beta, sdBeta};
        r.cell->gamma = {refined.gamma, sdGamma};
        r.cell->volume = {refined.volume, errors.volume};
    }
    r.reached = Stage::Angles;

    const AxialRatios ratios =
        axialRatios(refined.a, refined.b, refined.c, errors.a, errors.b, errors.c, system);
    checkFloatingPoint("the axial ratios");
    r.ratios.kind = systemRules(system)->info.ratios;
    r.ratios.aOverB = {ratios.aOverB, ratios.sdAOverB};
    r.ratios.cOverB = {ratios.cOverB, ratios.sdCOverB};
    r.ratios.cOverA = {ratios.cOverA, ratios.sdCOverA};
    r.reached = Stage::Ratios;

    correctionCoefficients(code, terms, known, pi, r.correction);
    checkFloatingPoint("the correction coefficients");
    r.reached = Stage::Coefficients;
    // Runs second on the same r.correction that correctionCoefficients was given, and has its own
    // stage, so a failure here still leaves the coefficients marked as reached.
    instrumentConstants(code, terms, p.correction.constants, p.radius, pi, r.correction);
    checkFloatingPoint("the instrumental constants");
    r.reached = Stage::Constants;

    const int n = static_cast<int>(r.lines.size());
    RunningSums sums;
    // A row is complete (its Q values copied, rowsDone counting it) once its
    // table fields passed the check, so each step completes the row before.
    auto complete = [&](int i) {
        LineResult& row = r.lines[i - 1];
        const ResidualLine& line = residuals[i];
        row.qCalc = line.qCalc;
        row.qCor = line.qCor;
        row.residual = line.residual;
        r.rowsDone = i;
    };
    forEachLineChecked(
        n,
        [&](int i) {
            // Row i - 1 is completed on entry to row i, because only then has its check passed.
            // For a failure in row 5, complete(4) has run and rowsDone is 4.
            if (i > 1) complete(i - 1);
            buildTableRow(lines[i], residuals[i], dObs[i], code, pi, sums, r.lines[i - 1]);
        },
        [&] {
            // A rerun starts clean: the running sums are emptied, and rows the first pass had
            // completed go back to default values, so that no row beyond a failing one looks done.
            sums = RunningSums{};
            const LineResult before;
            for (int i = 1; i <= n; ++i) {
                LineResult& row = r.lines[i - 1];
                clearTableRow(lines[i], row);
                row.qCalc = before.qCalc;
                row.qCor = before.qCor;
                row.residual = before.residual;
            }
            r.rowsDone = 0;
        },
        [&](int i) { return "the table row of " + reflectionLabel(i, lines[i].h, lines[i].k, lines[i].l); });
    // No later row follows to complete the last one, so it is done here; with no lines there is no
    // row 0 to touch.
    if (n > 0) complete(n);
    r.reached = Stage::Table;
    const ResidualSums closing = closingSums(sums, n);
    checkFloatingPoint("the residual sums");
    // Stored only after the check, so r.sums keeps its earlier value when the sums fail.
    r.sums = closing;
    r.reached = Stage::Complete;
}

}  // namespace cohencell
