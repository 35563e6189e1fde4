#include "diagnosis.hpp"

#include <cmath>

#include "../fp_check.hpp"
#include "../refine/model.hpp"
#include "../results/cell.hpp"

namespace cohencell::diagnose {

std::vector<CellQuantity> independentCellQuantities(std::int32_t system) {
    switch (system) {
        case kTriclinic:
            return {{"a", false}, {"b", false}, {"c", false}, {"alpha", true}, {"beta", true}, {"gamma", true}};
        case kMonoclinic: return {{"a", false}, {"b", false}, {"c", false}, {"beta", true}};
        case kOrthorhombic: return {{"a", false}, {"b", false}, {"c", false}};
        case kHexagonal:
        case kTetragonal: return {{"a", false}, {"c", false}};
        case kRhombohedral: return {{"a", false}, {"alpha", true}};
        case kCubic: return {{"a", false}};
        default: return {};
    }
}

double cellValue(const CellDimensions& cell, const CellQuantity& q) {
    const std::string name = q.name;
    if (name == "a") return cell.a;
    if (name == "b") return cell.b;
    if (name == "c") return cell.c;
    if (name == "alpha") return cell.alpha;
    if (name == "beta") return cell.beta;
    return cell.gamma;
}

std::string slotName(int slot, std::int32_t system, std::int32_t code) {
    switch (slot) {
        case 1: return "a*^2";
        case 2: return "b*^2";
        case 3: return "c*^2";
        case 4: return system == kRhombohedral ? "2a*^2cos(alpha*)" : "2b*c*cos(alpha*)";
        case 5: return "2c*a*cos(beta*)";
        case 6: return "2a*b*cos(gamma*)";
        case 7: return code == 4 ? "displacement" : "zero error";
        case 8: return "displacement";
        default: return "absorption";
    }
}

namespace {

// The cell rebuilt from the trial vector and a shift vector over the active
// slots, by the same route as the refinement (ties, rebuild, angles).
CellDimensions cellFromShifts(const RunState& s, ParameterVector shifts) {
    const std::int32_t system = s.header.crystalSystem;
    expandShifts(shifts, system);
    RefinedCell r = rebuildRefinedCell(s.trial, shifts, s.shape.workingSize, system, s.trialRadians.gamma, s.pi);
    finishRefinedAngles(r.cell, system, s.pi);
    return r.cell;
}

}  // namespace

Diagnosis diagnoseRefinement(const RunState& s) {
    Diagnosis d;
    const std::int32_t system = s.header.crystalSystem;
    const std::int32_t code = s.correction.code;
    const Matrix9& c = s.solution.cofactors;
    const double det = s.solution.det;
    for (int slot = 1; slot <= s.shape.workingSize; ++slot) {
        if (isActiveSlot(slot, system, code)) d.slots.push_back(slot);
    }
    const std::size_t p = d.slots.size();
    d.parameters = static_cast<int>(p);
    d.quantities = independentCellQuantities(system);

    d.correlation.assign(p, std::vector<double>(p, 0.0));
    for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t k = 0; k < p; ++k) {
            const double cjj = c[d.slots[j]][d.slots[j]];
            const double ckk = c[d.slots[k]][d.slots[k]];
            if (cjj * ckk > 0.0) d.correlation[j][k] = c[d.slots[j]][d.slots[k]] / std::sqrt(cjj * ckk);
            if (j < k && std::fabs(d.correlation[j][k]) > kStrongCorrelation) {
                d.strongPairs.push_back({d.slots[j], d.slots[k], d.correlation[j][k]});
            }
        }
    }
    checkFloatingPoint("the correlation matrix");

    // Leverages and weighted residuals e_i = w_i (Qcalc - Qcor).
    double weightedSquares = 0.0;
    LineTable<double> e{};
    for (int i = 1; i <= s.lineCount; ++i) {
        LineDiagnosis& line = d.lines[i];
        line.index = i;
        const double w = s.reflections[i].weight;
        line.inFit = w != 0.0;
        line.cellChange.assign(d.quantities.size(), 0.0);
        if (!line.inFit) continue;
        ++d.linesInFit;
        const CoefficientRow& x = s.coefficients[i];
        double form = 0.0;
        for (int j : d.slots) {
            for (int k : d.slots) form = form + x[j] * c[j][k] * x[k];
        }
        line.leverage = w * w * form / det;
        e[i] = w * s.residuals[i].residual;
        weightedSquares = weightedSquares + e[i] * e[i];
    }
    checkFloatingPoint("the leverages");
    d.leverageLimit = d.linesInFit > 0 ? kLeverageFactor * static_cast<double>(p) / d.linesInFit : 0.0;

    const int deletedFreedom = d.linesInFit - static_cast<int>(p) - 1;
    for (int i = 1; i <= s.lineCount; ++i) {
        LineDiagnosis& line = d.lines[i];
        if (!line.inFit) continue;
        line.highLeverage = line.leverage > d.leverageLimit;
        const double rest = 1.0 - line.leverage;
        // A line with leverage 1 is the only one fixing some parameter.
        if (!(rest > 1e-9)) continue;
        line.deletable = true;

        const double w = s.reflections[i].weight;
        const CoefficientRow& x = s.coefficients[i];
        // Leaving line i out: beta(i) = beta + A^-1 X_i w_i^2 (Qcalc - Qcor)_i / (1 - h_i).
        const double factor = w * e[i] / (rest * det);
        ParameterVector shifts = s.solution.shifts;
        for (int j : d.slots) {
            double cx = 0.0;
            for (int k : d.slots) cx = cx + c[j][k] * x[k];
            shifts[j] = shifts[j] + cx * factor;
        }
        if (!d.quantities.empty()) {
            const CellDimensions without = cellFromShifts(s, shifts);
            for (std::size_t q = 0; q < d.quantities.size(); ++q) {
                line.cellChange[q] = cellValue(without, d.quantities[q]) - cellValue(s.refined.cell, d.quantities[q]);
            }
        }

        if (deletedFreedom > 0) {
            const double variance = (weightedSquares - e[i] * e[i] / rest) / deletedFreedom;
            line.hasStudentized = true;
            // The other lines fit exactly: any residual of this one is beyond scale.
            if (!(variance > weightedSquares * 1e-24)) {
                line.studentized = e[i] == 0.0 ? 0.0 : std::copysign(1e6, e[i]);
            } else {
                line.studentized = e[i] / std::sqrt(variance * rest);
            }
            line.largeResidual = std::fabs(line.studentized) > kResidualLimit;
        }
        checkFloatingPoint("the deletion diagnostics of line " + std::to_string(i));
    }

    // Trends in Delta 2-theta against 2-theta that a zero error (constant) and
    // a specimen displacement (proportional to cos theta) would leave.
    double sw = 0.0, swy = 0.0, swcc = 0.0, swcy = 0.0;
    for (int i = 1; i <= s.lineCount; ++i) {
        const double w2 = s.reflections[i].weight * s.reflections[i].weight;
        if (w2 == 0.0) continue;
        const double y = s.tableRows[i].deltaTwoTheta;
        const double cosTheta = std::cos(s.reflections[i].twoThetaObs * s.pi / 360.0);
        sw += w2;
        swy += w2 * y;
        swcc += w2 * cosTheta * cosTheta;
        swcy += w2 * cosTheta * y;
    }
    if (sw > 0.0) d.trends.zero = swy / sw;
    if (swcc > 0.0) d.trends.displacement = swcy / swcc;
    checkFloatingPoint("the residual trends");
    return d;
}

}  // namespace cohencell::diagnose
