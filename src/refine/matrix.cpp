#include "matrix.hpp"

#include <array>
#include <type_traits>

#include "../fp_check.hpp"
#include "sweep.hpp"

namespace cohencell {

namespace {

// What the elimination made, for the software record, read from the matrix
// it leaves. Every value it makes is stored in an entry (the products only
// through the sums they enter), and an entry once infinite or NaN stays so:
// x * f + s and s + t are infinite or NaN when s is, and NaN when s is NaN.
// So the entries at the end hold a NaN exactly when the steps made one, and
// otherwise an infinity exactly when they made one, which is what watching
// each value as it was made would record; the matrix starts finite (the
// normal equations were checked). The factors are watched as they are made.
// Rows above `first` are left out where they are known to be finite.
void watchEntries(int first, int n, const Matrix9& a) {
    SweepWatch watch;
    for (int r = first; r <= n; ++r) {
        const double* row = a[r].data();
        int c = 1;
        for (; c + 1 <= n; c += 2) watch.see(loadPair(row + c));
        if (c == n) watch.see(row[c]);
    }
    watch.flush();
}

// The row that mends a zero pivot of step j: the first below it with a
// non-zero entry in column j; 0 when there is none (the matrix is singular).
template <typename Order>
inline int mendingRow(Order n, int j, const Matrix9& a) {
    int i = j + 1;
    while (i <= n && a[i][j] == 0.0) ++i;
    return i <= n ? i : 0;
}

// Step j of the elimination; false when no row below can mend a zero pivot
// (the matrix is singular). `Order` is int, or a compile-time constant for
// the order the normal equations always have.
template <typename Order>
inline bool eliminationStep(Order n, int j, Matrix9& a) {
    if (a[j][j] == 0.0) {
        const int i = mendingRow(n, j, a);
        if (i == 0) return false;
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
double determinantOfEliminated(Order n, Matrix9& a, int watchedFrom = 1) {
    double det = 1.0;
    for (int i = 1; i <= n; ++i) det = det * a[i][i];
    watchEntries(watchedFrom, n, a);
    return watched(det);
}

// Steps first..8 of the elimination of a 9 x 9 matrix (none for first = 9,
// the determinant alone). The rows above `first` are finite and none of
// these steps changes them, so the watch leaves them out. One copy of the
// code for every first step and every caller: a run meets most of its code
// once, from a cold cache, and steps laid out one by one for each first
// step (some 80 KB) cost a whole run more than their loops save.
[[gnu::noinline]] double eliminateNineFrom(int first, Matrix9& a) {
    constexpr std::integral_constant<int, kSlots> n;
    for (int j = first; j < kSlots; ++j) {
        if (!eliminationStep(n, j, a)) {
            watchEntries(first, n, a);
            return 0.0;
        }
    }
    return determinantOfEliminated(n, a, first);
}

// The elimination, for a matrix with no zero row and no zero column.
double eliminate(int n, Matrix9& a) {
    if (n == kSlots) return eliminateNineFrom(1, a);
    for (int j = 1; j <= n - 1; ++j) {
        if (!eliminationStep(n, j, a)) {
            watchEntries(1, n, a);
            return 0.0;
        }
    }
    return determinantOfEliminated(n, a);
}

// Step s < 9 of the elimination of a 9 x 9 matrix after its pivot, with the
// operations of eliminationStep but unwatched: the factors of row s, and
// the rows below swept with them, their new entries seen by `watch`. A
// factor that is not finite shows in every entry of its column below row s
// (x * f is then infinite or NaN, 0 * f too).
void sweepBelow(int s, Matrix9& a, SweepWatch& watch) {
    alignas(16) double f[kSlots + 2];
    for (int c = s + 1; c <= kSlots; ++c) f[c] = -a[s][c] / a[s][s];
    for (int k = s + 1; k <= kSlots; ++k) sweepRow(a[k].data(), f, a[k][s], s + 1, kSlots, watch);
}

// The whole step s, for the shared steps; false, and nothing to build on, at
// a zero pivot or when an entry it makes is not finite.
bool plainStep(int s, Matrix9& a) {
    if (a[s][s] == 0.0) return false;
    SweepWatch watch;
    sweepBelow(s, a, watch);
    return !watch.sawNonFinite();
}

// The cofactors (i, j), j >= i, of a 9 x 9 source, i fixed: B is the source
// after i - 1 steps of its own elimination with row i emptied, and a tenth
// column g, the unit vector e_i. The matrix of cofactor (i, j) after those
// i - 1 steps is B with column j replaced by g. Its steps i..j - 1 each have
// a pivot column other than j, and a step does to each column what that
// column and the pivot column decide (a row added to mend a zero pivot, the
// column's factor from the pivot row, its entries from the factor and the
// pivot column), so they are B's own steps with g as one more column: they
// are done once, on B, for every j. Before step j, the matrix of (i, j) is B
// with column j replaced by g, and its steps j..8 run from there.
struct Chain {
    Matrix9 a;
    std::array<double, kSlots + 1> g;
};

void startChain(const Matrix9& afterSteps, int i, Chain& b) {
    b.a = afterSteps;
    for (int c = 1; c <= kSlots; ++c) b.a[i][c] = 0.0;
    b.g.fill(0.0);
    b.g[i] = 1.0;
}

// Step s of the elimination on B and g, unwatched, with the operations of
// eliminationStep; false when a value it makes is not finite (nothing more
// is then built on B), `singular` when the pivot is 0 and no row below can
// mend it (every cofactor that would run this step is 0).
bool chainStep(int s, Chain& b, bool& singular) {
    Matrix9& a = b.a;
    SweepWatch watch;
    if (a[s][s] == 0.0) {
        const int r = mendingRow(kSlots, s, a);
        if (r == 0) {
            singular = true;
            return true;
        }
        for (int c = 1; c <= kSlots; ++c) {
            a[s][c] = a[r][c] + a[s][c];
            watch.see(a[s][c]);
        }
        b.g[s] = b.g[r] + b.g[s];
        watch.see(b.g[s]);
    }
    const double fg = -b.g[s] / a[s][s];
    sweepBelow(s, a, watch);
    for (int k = s + 1; k <= kSlots; ++k) {
        b.g[k] = a[k][s] * fg + b.g[k];
        watch.see(b.g[k]);
    }
    return !watch.sawNonFinite();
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
    // The first i - 1 steps are shared. For s < i <= j, row s of the matrix
    // of cofactor (i, j) is that of the source's own elimination but for a 0
    // in column j, so its factors are the same but f(j) = -0 / pivot = -+0;
    // the entries of column j (0, or the 1 in row i) gain a[k][s] f(j) = +-0
    // and keep their bits (+0 + -0 = +0), and so does row i (0 but a 1 in
    // column j, a[i][s] = 0, s != j): it gains 0 f(c) = +-0. Every other
    // entry gets the operations, on the same values, that it gets in the
    // source's elimination, and the pivots, none 0 here, are the same. So
    // after i - 1 steps the matrix of cofactor (i, j) is the source after
    // i - 1 steps of its own elimination with row i and column j made unit
    // vectors, bit for bit, and the remaining steps run from there. The
    // shared steps make nothing (every factor and entry finite, no pivot 0:
    // no invalid operation, division by zero or overflow) that the steps of
    // each cofactor would not; where one would (a 0 pivot, an infinity, the
    // source's column j blowing up), the cofactors of that i and after run
    // their steps whole, and the flags the shared step raised are cleared:
    // the watch held nothing when the matrix came in.
    Matrix9 shared[kSlots + 1];
    int sharedUpTo = 0;  // shared[i] is the source after i - 1 steps, i <= sharedUpTo
    if (n == kSlots && !anyFloatingPointEvent()) {
        shared[1] = source;
        sharedUpTo = 1;
        while (sharedUpTo < kSlots) {
            shared[sharedUpTo + 1] = shared[sharedUpTo];
            if (!plainStep(sharedUpTo, shared[sharedUpTo + 1])) break;
            ++sharedUpTo;
        }
        if (sharedUpTo < kSlots) clearFloatingPointFlags();
    }
    Matrix9 work{};
    Chain chain;
    for (int i = 1; i <= n; ++i) {
        const bool fromShared = i <= sharedUpTo;
        const Matrix9& start = fromShared ? shared[i] : source;
        // As for the shared steps: while the chain makes only finite values
        // (so nothing the cofactors' own steps would not make), its steps
        // stand for theirs, and a pivot it cannot mend makes every later
        // cofactor of the row 0, as their own steps would find. It stops at
        // the first value that is not finite (the flags that step raised
        // are cleared: nothing was recorded before it) or once a cofactor's
        // own steps recorded an event; the cofactors after run from the
        // shared steps alone.
        bool chained = fromShared;
        bool singular = false;
        if (chained) startChain(start, i, chain);
        for (int j = i; j <= n; ++j) {
            if (anyZeroLine(i, j) || (chained && singular)) {
                target[i][j] = 0.0;
            } else if (chained) {
                work = chain.a;
                for (int r = 1; r <= kSlots; ++r) work[r][j] = chain.g[r];
                target[i][j] = eliminateNineFrom(j, work);
            } else {
                work = start;  // the leading n x n block is all the elimination reads
                for (int k = 1; k <= n; ++k) {
                    work[i][k] = 0.0;
                    work[k][j] = 0.0;
                }
                work[i][j] = 1.0;
                target[i][j] = fromShared ? eliminateNineFrom(i, work) : eliminate(n, work);
            }
            if (chained && !singular && j < kSlots) {
                if (fpwatch::noted()) {
                    chained = false;
                } else if (!chainStep(j, chain, singular)) {
                    chained = false;
                    clearFloatingPointFlags();
                }
            }
        }
    }
}

}  // namespace cohencell
