#include "matrix.hpp"

#include <bit>
#include <cstring>

#include "../fp_check.hpp"

namespace cohencell {

void copyMatrix(int n, const Matrix9& source, Matrix9& target) {
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) target[r][c] = source[r][c];
    }
}

namespace {

// Two doubles side by side (an SSE2 register on x86-64, a pair of scalars
// elsewhere). Each lane is rounded exactly as the scalar operation would be,
// so sweeping a row two entries at a time gives the same bits.
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

inline Pair loadPair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storePair(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// What a sweep made, for the software record: a NaN is an invalid operation,
// an infinity an overflow. No floating-point comparison that could raise a
// flag: the exponent field (all in the upper 32 bits of a double) is tested
// as integers, and v != v, which is quiet, tells a NaN.
struct SweepWatch {
    using Quad = int __attribute__((vector_size(16)));
    Quad nonFinite{};
    PairMask nan{};

    void see(Pair v) {
        const Quad exponent = {0, 0x7ff00000, 0, 0x7ff00000};
        nonFinite |= (std::bit_cast<Quad>(v) & exponent) == exponent;
        nan |= v != v;
    }
    void see(double v) {
        const Pair pair = {v, 0.0};
        see(pair);
    }
    // The worse event decides, as in the record itself.
    void flush() {
        if ((nan[0] | nan[1]) != 0) {
            fpwatch::note(FloatingPointKind::InvalidOperation);
        } else if ((nonFinite[1] | nonFinite[3]) != 0) {
            fpwatch::note(FloatingPointKind::Overflow);
        }
        nonFinite = Quad{};
        nan = PairMask{};
    }
};

// row[i] = pivotColumn * f[i] + row[i] for first <= i <= last.
inline void sweepRow(double* row, const double* f, double pivotColumn, int first, int last, SweepWatch& watch) {
    const Pair p = {pivotColumn, pivotColumn};
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const Pair v = p * loadPair(f + i) + loadPair(row + i);
        storePair(row + i, v);
        watch.see(v);
    }
    if (i == last) {
        row[i] = pivotColumn * f[i] + row[i];
        watch.see(row[i]);
    }
}

}  // namespace

double determinant(int n, Matrix9& a) {
    for (int r = 1; r <= n; ++r) {
        bool zero = true;
        for (int c = 1; c <= n && zero; ++c) zero = a[r][c] == 0.0;
        if (zero) return 0.0;
    }
    for (int c = 1; c <= n; ++c) {
        bool zero = true;
        for (int r = 1; r <= n && zero; ++r) zero = a[r][c] == 0.0;
        if (zero) return 0.0;
    }
    SweepWatch watch;
    for (int j = 1; j <= n - 1; ++j) {
        if (a[j][j] == 0.0) {
            int i = j + 1;
            while (i <= n && a[i][j] == 0.0) ++i;
            if (i > n) {
                watch.flush();
                return 0.0;
            }
            for (int c = 1; c <= n; ++c) {
                a[j][c] = a[i][c] + a[j][c];
                watch.see(a[j][c]);
            }
        }
        // Column i (> j) less f(i) times column j: row j is not changed by
        // this step, so every factor is known before the rows are swept, and
        // each entry gets the one product and sum it would get column by
        // column, along its row.
        alignas(16) double f[kSlots + 2];
        for (int i = j + 1; i <= n; ++i) f[i] = watchedQuotient(-a[j][i], a[j][j]);
        for (int k = j + 1; k <= n; ++k) sweepRow(a[k].data(), f, a[k][j], j + 1, n, watch);
    }
    double det = 1.0;
    for (int i = 1; i <= n; ++i) det = det * a[i][i];
    watch.see(det);
    watch.flush();
    return det;
}

void cofactorMatrix(int n, const Matrix9& source, Matrix9& target) {
    Matrix9 work{};
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            copyMatrix(n, source, work);
            for (int k = 1; k <= n; ++k) {
                work[i][k] = 0.0;
                work[k][j] = 0.0;
            }
            work[i][j] = 1.0;
            target[i][j] = determinant(n, work);
        }
    }
}

}  // namespace cohencell
