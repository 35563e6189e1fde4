#include "diagnosis.hpp"

#include <cmath>

#include "../fp_check.hpp"
#include "../refine/model.hpp"
#include "../rules/tables.hpp"
#include "../results/cell.hpp"

namespace cohencell::diagnose {

std::vector<CellQuantity> independentCellQuantities(std::int32_t system) {
    static constexpr CellQuantity kAll[] = {{"a", false},    {"b", false},   {"c", false},
                                            {"alpha", true}, {"beta", true}, {"gamma", true}};
    std::vector<CellQuantity> out;
    const CrystalSystemInfo* info = crystalSystemInfo(system);
    if (info == nullptr) return out;
    const std::string names = std::string(" ") + info->independentQuantities + " ";
    for (const CellQuantity& q : kAll) {
        if (names.find(std::string(" ") + q.name + " ") != std::string::npos) out.push_back(q);
    }
    return out;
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

CellDimensions Refinement::refinedCell() const {
    if (!result.cell) return {};
    const RefinedCellResult& c = *result.cell;
    return CellDimensions{c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value};
}

std::string slotName(int slot, std::int32_t system, std::int32_t code) {
    static constexpr const char* kNames[] = {"",
                                             "a*^2",
                                             "b*^2",
                                             "c*^2",
                                             "2b*c*cos(alpha*)",
                                             "2c*a*cos(beta*)",
                                             "2a*b*cos(gamma*)"};
    if (slot == 4 && system == kRhombohedral) return "2a*^2cos(alpha*)";
    if (slot >= 1 && slot <= 6) return kNames[slot];
    const CorrectionRules* rules = correctionRules(code);
    if (rules != nullptr && rules->displacementSlot == slot) return "displacement";
    if (rules != nullptr && rules->zeroErrorSlot == slot) return "zero error";
    return slot == 8 ? "displacement" : slot == 7 ? "zero error" : "absorption";
}

namespace {

// The cell rebuilt from the trial vector and a shift vector over the active
// slots, by the same route as the refinement (ties, rebuild, angles).
CellDimensions cellFromShifts(const Refinement& s, ParameterVector shifts) {
    const std::int32_t system = s.problem.crystalSystem;
    expandShifts(shifts, system);
    const double trialGamma = trialCellRadians(s.problem.trialCell, kPi).gamma;
    RefinedCell r =
        rebuildRefinedCell(s.result.trialParameters, shifts, s.result.workingSize, system, trialGamma, kPi);
    finishRefinedAngles(r, system, kPi);
    return CellDimensions{r.a, r.b, r.c, r.alpha, r.beta, r.gamma};
}

}  // namespace

Diagnosis diagnoseRefinement(const Refinement& s) {
    Diagnosis d;
    const std::int32_t system = s.problem.crystalSystem;
    const std::int32_t code = s.problem.correction.code;
    const Matrix9& c = s.result.cofactors;
    const double det = s.result.determinant;
    for (int slot = 1; slot <= s.result.workingSize; ++slot) {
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
    for (int i = 1; i <= s.lineCount(); ++i) {
        LineDiagnosis& line = d.lines[i];
        line.index = i;
        const double w = s.line(i).weight;
        line.inFit = w != 0.0;
        line.cellChange.assign(d.quantities.size(), 0.0);
        if (!line.inFit) continue;
        ++d.linesInFit;
        const auto& x = s.line(i).coefficients;
        double form = 0.0;
        for (int j : d.slots) {
            for (int k : d.slots) form = form + x[j] * c[j][k] * x[k];
        }
        line.leverage = w * w * form / det;
        e[i] = w * s.line(i).residual;
        weightedSquares = weightedSquares + e[i] * e[i];
    }
    checkFloatingPoint("the leverages");
    d.leverageLimit = d.linesInFit > 0 ? kLeverageFactor * static_cast<double>(p) / d.linesInFit : 0.0;

    const int deletedFreedom = d.linesInFit - static_cast<int>(p) - 1;
    for (int i = 1; i <= s.lineCount(); ++i) {
        LineDiagnosis& line = d.lines[i];
        if (!line.inFit) continue;
        line.highLeverage = line.leverage > d.leverageLimit;
        const double rest = 1.0 - line.leverage;
        // A line with leverage 1 is the only one fixing some parameter.
        if (!(rest > 1e-9)) continue;
        line.deletable = true;

        const double w = s.line(i).weight;
        const auto& x = s.line(i).coefficients;
        // Leaving line i out: beta(i) = beta + A^-1 X_i w_i^2 (Qcalc - Qcor)_i / (1 - h_i).
        const double factor = w * e[i] / (rest * det);
        ParameterVector shifts = s.result.shifts;
        for (int j : d.slots) {
            double cx = 0.0;
            for (int k : d.slots) cx = cx + c[j][k] * x[k];
            shifts[j] = shifts[j] + cx * factor;
        }
        if (!d.quantities.empty()) {
            const CellDimensions without = cellFromShifts(s, shifts);
            const CellDimensions with = s.refinedCell();
            for (std::size_t q = 0; q < d.quantities.size(); ++q) {
                line.cellChange[q] = cellValue(without, d.quantities[q]) - cellValue(with, d.quantities[q]);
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
        checkFloatingPointAt(i, [i] { return "the deletion diagnostics of line " + std::to_string(i); });
    }

    // Trends in Delta 2-theta against 2-theta that a zero error (constant) and
    // a specimen displacement (proportional to cos theta) would leave.
    double sw = 0.0, swy = 0.0, swcc = 0.0, swcy = 0.0;
    for (int i = 1; i <= s.lineCount(); ++i) {
        const double w2 = s.line(i).weight * s.line(i).weight;
        if (w2 == 0.0) continue;
        const double y = s.line(i).deltaTwoTheta;
        const double cosTheta = std::cos(s.line(i).twoThetaObs * kPi / 360.0);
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
