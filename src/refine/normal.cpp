/*
 * Sums each observed line into weighted normal equations and solves them through cofactors and a
 * determinant. A FitShape from makeFitShape steers every later step: accumulateLine runs once per
 * line, watchSums follows the last line when SumsWatch::Later was used, then come
 * invertNormalMatrix and solveShifts. Only the upper triangle of A is summed, and the lower half
 * is filled in just before the cofactors need it.
 */
#include "normal.hpp"

#include "../fp_check.hpp"
#include "matrix.hpp"
#include "model.hpp"
#include "sweep.hpp"

namespace cohencell {

// activeCount stops at workingSize, so activeCount == workingSize means slots 1..M have no gaps,
// which is what lets accumulateLine sweep whole rows.
FitShape makeFitShape(CrystalSystem crystalSystem, CorrectionCode correctionCode) {
    FitShape shape{crystalSystem, correctionCode, 6 + instrumentalTermCount(correctionCode), {}};
    for (int s = 1; s <= kSlots; ++s) shape.active[s] = isActiveSlot(s, crystalSystem, correctionCode);
    for (int s = 1; s <= shape.workingSize; ++s) shape.activeCount += shape.active[s] ? 1 : 0;
    return shape;
}

void accumulateLine(const FitShape& shape, const CoefficientRow& row, double weight, NormalEquations& normal,
                    SumsWatch sumsWatch) {
    CoefficientRow w{};
    for (int j = 1; j <= 10; ++j) w[j] = watched(weight * row[j]);
    const int m = shape.workingSize;
    if (shape.activeCount == m) {
        // Every slot up to M takes part (the triclinic cell, say): each row of
        // sums is swept whole. w[j] * w[k] + sum is the sum + w[j] * w[k] of
        // the loop below, bit for bit.
        if (sumsWatch == SumsWatch::Later) {
            for (int j = 1; j <= m; ++j) {
                addScaledRow(normal.matrix[j].data(), w.data(), w[j], j, m);
                normal.rhs[j] = normal.rhs[j] + w[j] * w[10];
            }
            return;
        }
        SweepWatch watch;
        for (int j = 1; j <= m; ++j) {
            sweepRow(normal.matrix[j].data(), w.data(), w[j], j, m, watch);
            normal.rhs[j] = watched(normal.rhs[j] + w[j] * w[10]);
        }
        watch.flush();
        return;
    }
    for (int j = 1; j <= m; ++j) {
        if (!shape.active[j]) continue;
        for (int k = j; k <= m; ++k) {
            if (!shape.active[k]) continue;
            normal.matrix[j][k] = watched(normal.matrix[j][k] + w[j] * w[k]);
        }
        normal.rhs[j] = watched(normal.rhs[j] + w[j] * w[10]);
    }
}

void watchSums(const FitShape& shape, const NormalEquations& normal) {
    const int m = shape.workingSize;
    for (int j = 1; j <= m; ++j) {
        for (int k = j; k <= m; ++k) watched(normal.matrix[j][k]);
        watched(normal.rhs[j]);
    }
}

void fillInactiveDiagonal(const FitShape& shape, Matrix9& matrix, double value) {
    for (int s = 1; s <= kSlots; ++s) {
        if (!shape.active[s]) matrix[s][s] = value;
    }
}

namespace {

// Rows must go in ascending order: row 1 writes (2,1) from (1,2), so when row 2 writes (1,2) back
// from (2,1) the upper value survives.
void mirror(int m, Matrix9& matrix) {
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= m; ++j) matrix[j][i] = matrix[i][j];
    }
}

}  // namespace

void invertNormalMatrix(const FitShape& shape, NormalEquations& normal, Solution& solution) {
    const int m = shape.workingSize;
    mirror(m, normal.matrix);
    // An inactive slot has an all-zero row and column, which would make the full 9 x 9 matrix
    // singular. With 1 on its diagonal the determinant equals that of the active block alone.
    fillInactiveDiagonal(shape, normal.matrix, 1.0);
    cofactorMatrix(kSlots, normal.matrix, solution.cofactors);
    double det = 0.0;
    // Expansion along row 1; entries past M are zero there, so the sum can stop at M.
    for (int k = 1; k <= m; ++k) det = det + solution.cofactors[1][k] * normal.matrix[1][k];
    solution.det = watched(det);
}

void solveShifts(const FitShape& shape, const NormalEquations& normal, Solution& solution) {
    const int m = shape.workingSize;
    mirror(m, solution.cofactors);
    // The cofactor of a unit diagonal entry is the determinant itself, not a result of the fit, so
    // it is cleared.
    fillInactiveDiagonal(shape, solution.cofactors, 0.0);
    for (int i = 1; i <= m; ++i) {
        double sum = 0.0;
        for (int j = 1; j <= m; ++j) sum = sum + solution.cofactors[i][j] * normal.rhs[j];
        // Removes the 100000 scale of V: a sum of 600000 with a determinant of 2 gives a shift of
        // 3.
        solution.shifts[i] = watchedQuotient(sum, solution.det * 100000.0);
    }
    // Slots 7-9 keep their shifts, so the instrumental terms are still refined. Clearing comes
    // before expandShifts so that tied slots copy zeros.
    if (shape.crystalSystem == CrystalSystem::Reference) {
        for (int i = 1; i <= 6; ++i) solution.shifts[i] = 0.0;
    }
    expandShifts(solution.shifts, shape.crystalSystem);
}

}  // namespace cohencell
