#include "matrix.hpp"

#include <type_traits>
#include <utility>

#include "../fp_check.hpp"
#include "sweep.hpp"

namespace cohencell {

void copyMatrix(int n, const Matrix9& source, Matrix9& target) {
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) target[r][c] = source[r][c];
    }
}

namespace {

// What the elimination made, for the software record, read from the matrix
// it leaves. Every value it makes is stored in an entry (the products only
// through the sums they enter), and an entry once infinite or NaN stays so:
// x * f + s and s + t are infinite or NaN when s is, and NaN when s is NaN.
// So the entries at the end hold a NaN exactly when the steps made one, and
// otherwise an infinity exactly when they made one, which is what watching
// each value as it was made would record; the matrix starts finite (the
// normal equations were checked). The factors are watched as they are made.
void watchEntries(int n, const Matrix9& a) {
    SweepWatch watch;
    for (int r = 1; r <= n; ++r) {
        const double* row = a[r].data();
        int c = 1;
        for (; c + 1 <= n; c += 2) watch.see(loadPair(row + c));
        if (c == n) watch.see(row[c]);
    }
    watch.flush();
}

// Step j of the elimination; false when no row below can mend a zero pivot
// (the matrix is singular). `Order` and `Step` are int, or compile-time
// constants for the order the normal equations always have: every loop
// bound is then known and the compiler lays out each sweep in full.
template <typename Order, typename Step>
inline bool eliminationStep(Order n, Step j, Matrix9& a) {
    if (a[j][j] == 0.0) {
        int i = j + 1;
        while (i <= n && a[i][j] == 0.0) ++i;
        if (i > n) return false;
        for (int c = 1; c <= n; ++c) a[j][c] = a[i][c] + a[j][c];
    }
    // Column i (> j) less f(i) times column j: row j is not changed by this
    // step, so every factor is known before the rows are swept, and each
    // entry gets the one product and sum it would get column by column,
    // along its row.
    alignas(16) double f[kSlots + 2];
    for (int i = j + 1; i <= n; ++i) f[i] = watchedQuotient(-a[j][i], a[j][j]);
    for (int k = j + 1; k <= n; ++k) addScaledRow(a[k].data(), f, a[k][j], j + 1, n);
    return true;
}

template <typename Order>
double determinantOfEliminated(Order n, Matrix9& a) {
    double det = 1.0;
    for (int i = 1; i <= n; ++i) det = det * a[i][i];
    watchEntries(n, a);
    return watched(det);
}

// The elimination of a 9 x 9 matrix, its eight steps laid out one by one.
template <int... J>
double eliminateNine(Matrix9& a, std::integer_sequence<int, J...>) {
    constexpr std::integral_constant<int, kSlots> n;
    const bool regular = (eliminationStep(n, std::integral_constant<int, J + 1>{}, a) && ...);
    if (!regular) {
        watchEntries(n, a);
        return 0.0;
    }
    return determinantOfEliminated(n, a);
}

// The elimination, for a matrix with no zero row and no zero column.
double eliminate(int n, Matrix9& a) {
    if (n == kSlots) return eliminateNine(a, std::make_integer_sequence<int, kSlots - 1>{});
    for (int j = 1; j <= n - 1; ++j) {
        if (!eliminationStep(n, j, a)) {
            watchEntries(n, a);
            return 0.0;
        }
    }
    return determinantOfEliminated(n, a);
}

bool hasZeroRowOrColumn(int n, const Matrix9& a) {
    for (int r = 1; r <= n; ++r) {
        bool zero = true;
        for (int c = 1; c <= n && zero; ++c) zero = a[r][c] == 0.0;
        if (zero) return true;
    }
    for (int c = 1; c <= n; ++c) {
        bool zero = true;
        for (int r = 1; r <= n && zero; ++r) zero = a[r][c] == 0.0;
        if (zero) return true;
    }
    return false;
}

}  // namespace

double determinant(int n, Matrix9& a) { return hasZeroRowOrColumn(n, a) ? 0.0 : eliminate(n, a); }

void cofactorMatrix(int n, const Matrix9& source, Matrix9& target) {
    // The matrix of cofactor (i, j) is the source with row i and column j
    // replaced by unit vectors (a 1 where they cross). Its row r != i is zero
    // exactly when row r of the source has no non-zero entry outside column
    // j, its column c != j exactly when column c of the source has none
    // outside row i; row i and column j are not zero. So the test for a zero
    // row or column is answered from where the source's non-zero entries lie.
    int rowCount[kSlots + 1] = {}, rowAt[kSlots + 1] = {}, columnCount[kSlots + 1] = {}, columnAt[kSlots + 1] = {};
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) {
            if (source[r][c] == 0.0) continue;
            ++rowCount[r];
            rowAt[r] = c;
            ++columnCount[c];
            columnAt[c] = r;
        }
    }
    auto anyZeroLine = [&](int i, int j) {
        for (int r = 1; r <= n; ++r) {
            if (r != i && (rowCount[r] == 0 || (rowCount[r] == 1 && rowAt[r] == j))) return true;
        }
        for (int c = 1; c <= n; ++c) {
            if (c != j && (columnCount[c] == 0 || (columnCount[c] == 1 && columnAt[c] == i))) return true;
        }
        return false;
    };
    Matrix9 work{};
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            if (anyZeroLine(i, j)) {
                target[i][j] = 0.0;
                continue;
            }
            work = source;  // the leading n x n block is all the elimination reads
            for (int k = 1; k <= n; ++k) {
                work[i][k] = 0.0;
                work[k][j] = 0.0;
            }
            work[i][j] = 1.0;
            target[i][j] = eliminate(n, work);
        }
    }
}

}  // namespace cohencell
