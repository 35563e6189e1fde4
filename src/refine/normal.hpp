// Weighted normal equations of the linear fit and their one-pass solution.
// A line enters with weight w^2 (its row is multiplied by w). The right-hand
// side is scaled by 100000, as the trial residual in position 10 of each row.
#pragma once

#include <cstdint>

#include "../records.hpp"

namespace cohencell {

struct FitShape {
    CrystalSystem crystalSystem{};
    CorrectionCode correctionCode{};
    int workingSize = 0;  // M: 6 + refined instrumental terms
    std::array<bool, kSlots + 1> active{};  // the slots that take part in the fit
    int activeCount = 0;  // how many of slots 1..workingSize are active
};

FitShape makeFitShape(CrystalSystem crystalSystem, CorrectionCode correctionCode);

struct NormalEquations {
    Matrix9 matrix{};        // A
    ParameterVector rhs{};   // V
};

struct Solution {
    Matrix9 cofactors{};     // C: the inverse of A is C / det within the active slots
    double det = 0.0;
    ParameterVector shifts{};
};

// When the sums of A and V go to the software record of the floating-point
// watch: as each is made, or only at watchSums, after the last line. A sum
// that was once infinite or NaN stays so through the additions after it
// (and NaN when it was NaN), so the sums at the end show what watching each
// of them as it was made would have recorded by then; the weighted row of
// each line is watched as it is made either way.
enum class SumsWatch { EachLine, Later };

// Adds one line (row X, weight w) to A and V over the active slots 1..M.
void accumulateLine(const FitShape& shape, const CoefficientRow& row, double weight, NormalEquations& normal,
                    SumsWatch sumsWatch = SumsWatch::EachLine);
// Hands every sum of A (upper triangle) and V over slots 1..M to the record.
void watchSums(const FitShape& shape, const NormalEquations& normal);

// matrix(s, s) = value for every slot s that does not take part in the fit.
void fillInactiveDiagonal(const FitShape& shape, Matrix9& matrix, double value);

// Mirrors and fills A (left so in `normal`), forms the cofactors and the
// determinant. Stops there, so that the caller can refuse a zero determinant
// before the shifts divide by it.
void invertNormalMatrix(const FitShape& shape, NormalEquations& normal, Solution& solution);

// The shifts from the cofactors, the determinant and V; for the reference
// cell the cell shifts are cleared; then the tied slots are expanded.
void solveShifts(const FitShape& shape, const NormalEquations& normal, Solution& solution);

}  // namespace cohencell
