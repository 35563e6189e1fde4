#include "matrix.hpp"

#include "../fp_check.hpp"
#include "sweep.hpp"

namespace cohencell {

void copyMatrix(int n, const Matrix9& source, Matrix9& target) {
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c) target[r][c] = source[r][c];
    }
}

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
