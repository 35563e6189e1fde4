#include "diagnosis.hpp"

#include <boost/math/distributions/students_t.hpp>
#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "../fp_check.hpp"
#include "../refine/model.hpp"
#include "../rules/tables.hpp"
#include "../results/cell.hpp"

namespace cohencell::diagnose {

std::vector<CellQuantity> independentCellQuantities(CrystalSystem system) {
    std::vector<CellQuantity> out;
    for (const CellParameter p : refinedCellParameters(system)) out.push_back({cellParameterName(p), isAngle(p), p});
    return out;
}

double cellValue(const CellDimensions& cell, const CellQuantity& q) { return cellParameterValue(cell, q.parameter); }

double twoSidedP(double t, int freedom) {
    if (freedom <= 0 || std::isnan(t)) return 1.0;
    // The library's internal arithmetic (underflow in the tail) is not arithmetic
    // of the run: its flags must not reach the floating-point watch.
    const FloatingPointScope scope;
    double p = 0.0;
    try {
        const boost::math::students_t distribution(static_cast<double>(freedom));
        p = 2.0 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t)));
    } catch (const std::exception&) {
        p = 0.0;  // |t| too large for the distribution: no chance at all
    }
    return std::min(1.0, std::max(0.0, p));
}

// Rounding bound. Each weighted residual w (Qcalc - Qcor) is the difference
// of two 1/d^2 values that carry rounding of their own: Qcor from 2-theta
// through a degree-to-radian product, a sine, a square and a division (and
// the correction terms), Qcalc from the solved parameters, whose rounding the
// normal equations amplify by their condition. Cells of every crystal system
// computed exactly, with codes 2 to 5 (the zero error and the displacement of
// code 5 correlated at -0.99), leave a residual root mean square of 0.5 to 2
// DBL_EPSILON times that of the weighted Q; 2-theta written to 1e-8 deg leaves
// 2e5 times, to 0.001 deg (a good diffractometer) 1e10 times. A factor of
// 1024 lies well between: below it the scatter is rounding and says nothing
// about the data.
bool atRoundingLevel(double residualSquares, double qSquares) {
    const double limit = kRoundingFactor * DBL_EPSILON;
    return !(residualSquares > limit * limit * qSquares);
}

CellDimensions Refinement::refinedCell() const {
    if (!result.cell) return {};
    const RefinedCellResult& c = *result.cell;
    return CellDimensions{c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value};
}

namespace {

// About how many reflections of the cell lie within 2-theta: the reciprocal
// lattice points in a sphere of radius sqrt(Qmax), 4/3 pi Qmax^(3/2) V.
double reflectionsUpTo(const LineSettings& settings, double twoTheta) {
    const double sine = std::sin(std::min(twoTheta, 180.0) * kPi / 360.0);
    const double qMax = 4.0 * sine * sine / (settings.wavelength * settings.wavelength);
    const QuadraticForm f = quadraticForm(settings.cell);
    // V* = sqrt(det G*) of the reciprocal metric; V = 1 / V*.
    const double g11 = f.aa, g22 = f.bb, g33 = f.cc, g23 = f.bc / 2, g13 = f.ca / 2, g12 = f.ab / 2;
    const double det = g11 * (g22 * g33 - g23 * g23) - g12 * (g12 * g33 - g23 * g13) + g13 * (g12 * g23 - g22 * g13);
    return 4.0 / 3.0 * kPi * qMax * std::sqrt(qMax) / std::sqrt(det);
}

}  // namespace

const SectionFailure* Diagnosis::failureOf(const std::string& section) const {
    for (const SectionFailure& f : failures)
        if (f.section == section) return &f;
    return nullptr;
}

void addNearestLines(const Refinement& s, Diagnosis& d, Centring centring) {
    const LineSettings settings = lineSettingsOf(s.problem, s.result, centring);
    const FloatingPointScope scope;
    for (int i = 1; i <= s.lineCount(); ++i) {
        if (!d.line(i).suspect()) continue;
        // A cell so large (or so wrong) that its lines cannot be listed is left without them.
        const double count = reflectionsUpTo(settings, s.line(i).twoThetaCor + 25.0);
        std::feclearexcept(FE_ALL_EXCEPT);
        if (!(count <= kMaxReflectionsListed) || !(settings.wavelength > 0.0)) {
            d.line(i).nearestSkipped = true;
            continue;
        }
        try {
            d.line(i).nearest = nearestLines(settings, s.line(i).twoThetaCor, kNearestLines);
        } catch (const LineGenerationError& e) {
            d.line(i).nearestSkipped = true;
            d.line(i).nearestFailure = e.what();
        }
    }
}

std::string slotName(int slot, CrystalSystem system, CorrectionCode code) {
    static constexpr const char* kNames[] = {"",
                                             "a*^2",
                                             "b*^2",
                                             "c*^2",
                                             "2b*c*cos(alpha*)",
                                             "2c*a*cos(beta*)",
                                             "2a*b*cos(gamma*)"};
    if (slot == 4 && system == CrystalSystem::Rhombohedral) return "2a*^2cos(alpha*)";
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
    const CrystalSystem system = s.problem.crystalSystem;
    expandShifts(shifts, system);
    const double trialGamma = trialCellRadians(s.problem.trialCell, kPi).gamma;
    RefinedCell r =
        rebuildRefinedCell(engineSlots(s.result.trialParameters), shifts, s.result.workingSize, system, trialGamma, kPi);
    finishRefinedAngles(r, system, kPi);
    return CellDimensions{r.a, r.b, r.c, r.alpha, r.beta, r.gamma};
}

}  // namespace

void adviseCorrection(const Refinement& s, Diagnosis& d) {
    // The refits are refinements of their own: the flags they raise and
    // clear are not this diagnosis's.
    const FloatingPointScope scope;
    try {
        d.advice.selection = selectCorrection(s.problem);
        d.advice.tested = true;
        const CorrectionCandidate& chosen = d.advice.selection.chosen();
        if (chosen.code != s.problem.correction.code && chosen.refined &&
            chosen.result.lines.size() == s.result.lines.size()) {
            for (int i = 1; i <= s.lineCount(); ++i)
                d.advice.explainedAt(i) = s.line(i).deltaTwoTheta - chosen.result.lines[static_cast<std::size_t>(i - 1)].deltaTwoTheta;
        }
    } catch (const std::exception& e) {
        d.advice.tested = false;
        d.advice.failure = e.what();
        d.failures.push_back({"correction_advice", e.what()});
    }
}

Diagnosis diagnoseRefinement(const Refinement& s) {
    Diagnosis d;
    d.lines.assign(static_cast<std::size_t>(s.lineCount()), LineDiagnosis{});
    d.advice.explained.assign(static_cast<std::size_t>(s.lineCount()), 0.0);
    const CrystalSystem system = s.problem.crystalSystem;
    const CorrectionCode code = s.problem.correction.code;
    // The Result holds slot s at index s - 1; here, as in the engine, at s.
    const Matrix9 c = engineSlots(s.result.cofactors);
    const double det = s.result.determinant;
    for (int slot = 1; slot <= s.result.workingSize; ++slot) {
        if (isActiveSlot(slot, system, code)) d.slots.push_back(slot);
    }
    const std::size_t p = d.slots.size();
    d.parameters = static_cast<int>(p);
    d.quantities = independentCellQuantities(system);

    runOptionalSection(
        d, "correlation", "the correlation matrix",
        [&] {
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
        },
        [&] {
            d.correlation.clear();
            d.strongPairs.clear();
        });

    // Leverages and weighted residuals e_i = w_i (Qcalc - Qcor).
    double weightedSquares = 0.0, qSquares = 0.0;
    LineTable<double> e{};
    for (int i = 1; i <= s.lineCount(); ++i) {
        LineDiagnosis& line = d.line(i);
        line.index = i;
        const double w = s.line(i).weight;
        line.inFit = w != 0.0;
        line.cellChange.assign(d.quantities.size(), 0.0);
        if (!line.inFit) continue;
        ++d.linesInFit;
        const ParameterVector x = engineSlots(s.line(i).coefficients);
        double form = 0.0;
        for (int j : d.slots) {
            for (int k : d.slots) form = form + x[j] * c[j][k] * x[k];
        }
        line.leverage = w * w * form / det;
        e[i] = w * s.line(i).residual;
        weightedSquares = weightedSquares + e[i] * e[i];
        qSquares = qSquares + (w * s.line(i).qCor) * (w * s.line(i).qCor);
    }
    checkFloatingPoint("the leverages");
    d.leverageLimit = d.linesInFit > 0 ? kLeverageFactor * static_cast<double>(p) / d.linesInFit : 0.0;

    // Lines that repeat one observation (the same coefficients and 1/d^2)
    // fit each other exactly whatever the cell: how many distinct ones are
    // in the fit, and how often each occurs.
    LineTable<int> copies{};
    int distinct = 0;
    for (int i = 1; i <= s.lineCount(); ++i) {
        if (!d.line(i).inFit) continue;
        for (int j = 1; j <= s.lineCount() && copies[i] == 0; ++j) {
            if (d.line(j).inFit && s.line(j).qCor == s.line(i).qCor &&
                s.line(j).coefficients == s.line(i).coefficients && copies[j] > 0) {
                copies[i] = -j;  // a copy of line j
            }
        }
        if (copies[i] == 0) {
            copies[i] = 1;
            ++distinct;
        } else {
            ++copies[static_cast<std::size_t>(-copies[i])];
        }
    }
    const auto distinctWithout = [&](int i) {
        const int first = copies[i] > 0 ? i : -copies[i];
        return copies[first] == 1 ? distinct - 1 : distinct;
    };

    const int deletedFreedom = d.linesInFit - static_cast<int>(p) - 1;
    d.testFreedom = deletedFreedom;
    d.exactFit = deletedFreedom > 0 && atRoundingLevel(weightedSquares, qSquares);
    for (int i = 1; i <= s.lineCount(); ++i) {
        LineDiagnosis& line = d.line(i);
        if (!line.inFit) continue;
        line.highLeverage = line.leverage > d.leverageLimit;
        const double rest = 1.0 - line.leverage;
        // A line with leverage 1 is the only one fixing some parameter.
        if (!(rest > 1e-9)) {
            line.untested = Untested::LeverageOne;
            continue;
        }
        line.deletable = true;

        const double w = s.line(i).weight;
        const ParameterVector x = engineSlots(s.line(i).coefficients);
        // Leaving line i out: beta(i) = beta + A^-1 X_i w_i^2 (Qcalc - Qcor)_i / (1 - h_i).
        const double factor = w * e[i] / (rest * det);
        ParameterVector shifts = engineSlots(s.result.shifts);
        ParameterVector cx{};  // C X_i over the active slots
        for (int j : d.slots) {
            for (int k : d.slots) cx[j] = cx[j] + c[j][k] * x[k];
            shifts[j] = shifts[j] + cx[j] * factor;
        }
        if (!d.quantities.empty()) {
            const CellDimensions without = cellFromShifts(s, shifts);
            const CellDimensions with = s.refinedCell();
            for (std::size_t q = 0; q < d.quantities.size(); ++q) {
                line.cellChange[q] = cellValue(without, d.quantities[q]) - cellValue(with, d.quantities[q]);
            }
        }

        if (deletedFreedom <= 0) {
            line.untested = Untested::TooFewLines;
        } else if (d.exactFit) {
            line.untested = Untested::ExactFit;
        } else {
            // The residuals of the other lines in the fit without line i,
            // e_j(i) = e_j + h_ji e_i / (1 - h_i) with h_ji = w_j w_i X_j' A^-1 X_i,
            // summed as squares: the same sum as SS - e_i^2 / (1 - h_i), but
            // without the cancellation that leaves rounding of SS's size when
            // the others fit exactly.
            double deletedSquares = 0.0, deletedQSquares = 0.0;
            for (int j = 1; j <= s.lineCount(); ++j) {
                const double wj = s.line(j).weight;
                if (j == i || wj == 0.0) continue;
                double form = 0.0;
                for (int k : d.slots) form = form + s.line(j).coefficients[static_cast<std::size_t>(k - 1)] * cx[k];
                const double ej = e[j] + wj * w * form / det * e[i] / rest;
                deletedSquares = deletedSquares + ej * ej;
                deletedQSquares = deletedQSquares + (wj * s.line(j).qCor) * (wj * s.line(j).qCor);
            }
            if (atRoundingLevel(deletedSquares, deletedQSquares) && distinctWithout(i) <= static_cast<int>(p)) {
                // The others are copies of no more observations than there are
                // parameters: their exact fit says nothing of this line.
                line.untested = Untested::OthersRepeat;
            } else if (atRoundingLevel(deletedSquares, deletedQSquares)) {
                // No scatter to measure the line's misfit against: t is undefined.
                line.untested = Untested::OthersExact;
            } else {
                const double variance = deletedSquares / deletedFreedom;
                line.studentized = e[i] / std::sqrt(variance * rest);
                line.pValue = twoSidedP(line.studentized, deletedFreedom);
                line.bonferroni = std::min(1.0, d.linesInFit * line.pValue);
                line.outlier = line.bonferroni <= kOutlierLevel;
            }
        }
        line.hasStudentized = line.untested == Untested::None;
        // A refit that met a floating-point error leaves its line untested,
        // and says why; the other lines' refits stand on their own.
        try {
            checkFloatingPointAt(i, [&s, i] {
                const int fileLine = s.line(i).sourceLine;
                return "the deletion diagnostics of reflection " + std::to_string(i) +
                       (fileLine > 0 ? " (file line " + std::to_string(fileLine) + ")" : std::string());
            });
        } catch (const CohencellError& refitError) {
            LineDiagnosis failed;
            failed.index = line.index;
            failed.inFit = true;
            failed.leverage = line.leverage;
            failed.highLeverage = line.highLeverage;
            failed.cellChange.assign(d.quantities.size(), 0.0);
            failed.untested = Untested::RefitFailed;
            failed.untestedReason = std::string("its refit failed: ") + refitError.what();
            line = std::move(failed);
            clearFloatingPointFlags();
        }
    }

    adviseCorrection(s, d);
    return d;
}

}  // namespace cohencell::diagnose
