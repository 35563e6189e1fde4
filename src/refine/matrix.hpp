// Determinant and cofactors of square blocks of a 9 x 9 matrix (indices 1-n).
//
// The normal matrix is inverted through its cofactors: each cofactor is the
// determinant of a copy of the matrix whose row i and column j are replaced
// by unit vectors, and one elimination routine computes every determinant.
#pragma once

#include "../records.hpp"

namespace cohencell {

// Determinant of the leading n x n block by Gaussian elimination with column
// operations. A zero row or column gives 0.0 at once; a zero pivot is mended
// by adding the first row below with a non-zero entry in that column (rows
// are never exchanged, pivots never chosen by size); no such row means the
// matrix is singular. All tests against 0.0 are exact. Destroys `matrix`.
double determinant(int n, Matrix9& matrix);

// target(i, j) = cofactor of source(i, j) for 1 <= i <= j <= n; entries below
// the diagonal are not written.
void cofactorMatrix(int n, const Matrix9& source, Matrix9& target);

}  // namespace cohencell
