// Determinants and cofactors by elimination.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "fp_check.hpp"
#include "refine/matrix.hpp"

namespace cohencell {
namespace {

Matrix9 fromRows(std::initializer_list<std::initializer_list<double>> rows) {
    Matrix9 m{};
    int r = 1;
    for (const auto& row : rows) {
        int c = 1;
        for (double v : row) m[r][c++] = v;
        ++r;
    }
    return m;
}

TEST(Determinant, SmallCasesThroughEachRoute) {
    struct Case {
        int n;
        Matrix9 m;
        double expected;
    };
    const Case cases[] = {
        {2, fromRows({{0, 1}, {1, 0}}), -1.0},                      // pivot repair adds row 2 to row 1
        {2, fromRows({{1, 2}, {2, 4}}), 0.0},                       // elimination leaves a zero pivot
        {3, fromRows({{1, 1, 1}, {1, 1, 1}, {1, 1, 2}}), 0.0},       // repair finds nothing below
        {3, fromRows({{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}), 0.0},       // zero row
        {3, fromRows({{1, 0, 3}, {2, 0, 4}, {4, 0, 6}}), 0.0},       // zero column
        {3, fromRows({{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}), 24.0},
        {3, fromRows({{0, 2, 1}, {0, 1, 3}, {5, 1, 1}}), 25.0},      // repair from the third row
    };
    for (const auto& c : cases) {
        Matrix9 work = c.m;
        EXPECT_EQ(c.expected, determinant(c.n, work));
    }
}

TEST(Cofactors, IdentityAndDiagonal) {
    Matrix9 identity{};
    for (int i = 1; i <= 9; ++i) identity[i][i] = 1.0;
    Matrix9 work = identity;
    EXPECT_EQ(1.0, determinant(9, work));
    Matrix9 t{};
    cofactorMatrix(9, identity, t);
    for (int i = 1; i <= 9; ++i) {
        for (int j = i; j <= 9; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, t[i][j]) << i << "," << j;
    }

    Matrix9 diagonal = identity;
    diagonal[4][4] = 2.5;
    cofactorMatrix(9, diagonal, t);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(i == 4 ? 1.0 : 2.5, t[i][i]) << i;
}

TEST(Cofactors, SymmetricTwoByTwoLeavesTheLowerEntryUnwritten) {
    const Matrix9 s = fromRows({{3, 5}, {5, 7}});
    Matrix9 t{};
    t[2][1] = 99.0;
    cofactorMatrix(2, s, t);
    EXPECT_EQ(7.0, t[1][1]);
    EXPECT_EQ(-5.0, t[1][2]);
    EXPECT_EQ(3.0, t[2][2]);
    EXPECT_EQ(99.0, t[2][1]);
}

// For symmetric matrices the mirrored cofactors are the adjugate:
// adj(S) * S = det(S) * I, checked on seeded random positive-definite matrices.
TEST(Cofactors, AdjugateTimesMatrixIsDeterminantTimesIdentity) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int trial = 0; trial < 20; ++trial) {
        const int n = 2 + trial % 8;
        Matrix9 b{}, s{};
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) b[i][j] = entry(random);
        }
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                double sum = i == j ? 0.5 : 0.0;
                for (int k = 1; k <= n; ++k) sum += b[i][k] * b[j][k];
                s[i][j] = sum;
            }
        }
        Matrix9 t{};
        cofactorMatrix(n, s, t);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j < i; ++j) t[i][j] = t[j][i];
        }
        Matrix9 work = s;
        const double det = determinant(n, work);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                double product = 0.0;
                for (int k = 1; k <= n; ++k) product += t[i][k] * s[k][j];
                EXPECT_NEAR(i == j ? det : 0.0, product, 1e-9 * std::fabs(det) + 1e-12)
                    << "n=" << n << " (" << i << "," << j << ")";
            }
        }
    }
}

// Each cofactor is, bit for bit, the determinant of the matrix with row i and
// column j replaced by unit vectors: on sparse matrices too, whose modified
// copies have zero rows or columns (a row of the source whose only non-zero
// entry is in column j, a zero column), and with every pattern of zero pivots.
TEST(Cofactors, EachIsTheDeterminantOfTheModifiedMatrixOnSparseMatrices) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> entry(-2.0, 2.0);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int trial = 0; trial < 400; ++trial) {
        const int n = 1 + trial % 9;
        const int density = 15 + pick(random) % 80;  // per cent of non-zero entries
        Matrix9 s{};
        for (int r = 1; r <= n; ++r) {
            for (int c = 1; c <= n; ++c) s[r][c] = pick(random) < density ? entry(random) : 0.0;
        }
        Matrix9 t{};
        cofactorMatrix(n, s, t);
        for (int i = 1; i <= n; ++i) {
            for (int j = i; j <= n; ++j) {
                Matrix9 work = s;
                for (int k = 1; k <= n; ++k) work[i][k] = work[k][j] = 0.0;
                work[i][j] = 1.0;
                const double expected = determinant(n, work);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(expected), std::bit_cast<std::uint64_t>(t[i][j]))
                    << "trial " << trial << " n=" << n << " (" << i << "," << j << "): " << expected << " vs "
                    << t[i][j];
            }
        }
    }
}

void expectSharedStepsMatchEachCofactorAlone(const Matrix9& s, const std::string& name) {
    clearFloatingPointFlags();
    clearFloatingPointDisagreements();
    Matrix9 shared{};
    cofactorMatrix(9, s, shared);
    const FloatingPointKind sharedEvent = raisedFloatingPoint();
    clearFloatingPointFlags();
    Matrix9 alone{};
    for (int i = 1; i <= 9; ++i) {
        for (int j = i; j <= 9; ++j) {
            Matrix9 work = s;
            for (int k = 1; k <= 9; ++k) work[i][k] = work[k][j] = 0.0;
            work[i][j] = 1.0;
            alone[i][j] = determinant(9, work);
        }
    }
    const FloatingPointKind aloneEvent = raisedFloatingPoint();
    clearFloatingPointFlags();
    EXPECT_EQ(aloneEvent, sharedEvent) << name;
    EXPECT_TRUE(floatingPointDisagreements().empty()) << name;
    // A NaN ends the run at the check after the cofactors, and which
    // operand's NaN an operation passes on (its sign) depends on how
    // the compiler ordered the operands: any NaN matches any NaN.
    for (int i = 1; i <= 9; ++i) {
        for (int j = i; j <= 9; ++j) {
            if (std::isnan(alone[i][j]) && std::isnan(shared[i][j])) continue;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(alone[i][j]), std::bit_cast<std::uint64_t>(shared[i][j]))
                << name << " (" << i << "," << j << "): " << alone[i][j]
                << " vs " << shared[i][j];
        }
    }
}

// The cofactors of a 9 x 9 matrix share the first steps of the source's own
// elimination. Against each cofactor computed alone, as the determinant of
// its modified matrix: the same bits, and the same floating-point event in
// both records (hardware flags and the software one), also when the shared
// steps cannot be used (a zero pivot on the way, a step that overflows or
// makes a NaN, entries that overflow only in some cofactors).
TEST(Cofactors, SharedStepsGiveTheBitsAndEventsOfEachCofactorAlone) {
    struct Kind {
        const char* name;
        double scale;       // of the entries
        int zeroPivotAt;    // 0, or the step whose pivot the source's elimination finds 0
        int hugeEntries;    // entries set to +-1e300
        int zeroPercent;    // entries made 0, at random (small integers then, so that sums cancel exactly)
    };
    const Kind kinds[] = {
        {"dense, well conditioned", 1.0, 0, 0, 0},
        {"dense, large entries", 0x1p500, 0, 0, 0},
        {"dense, small entries", 0x1p-500, 0, 0, 0},
        {"a zero pivot at step 1", 1.0, 1, 0, 0},
        {"a zero pivot at step 4", 1.0, 4, 0, 0},
        {"a zero pivot at step 8", 1.0, 8, 0, 0},
        {"a few entries near the top of the range", 1.0, 0, 2, 0},
        {"large entries and a zero pivot", 0x1p500, 5, 1, 0},
        {"sparse, small integers", 1.0, 0, 0, 55},
        {"very sparse, small integers", 1.0, 0, 0, 75},
        {"sparse, an entry near the top of the range", 1.0, 0, 1, 50},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    std::uniform_int_distribution<int> slot(1, 9);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> small(-3, 3);
    for (const Kind& kind : kinds) {
        for (int trial = 0; trial < 40; ++trial) {
            Matrix9 s{};
            for (int r = 1; r <= 9; ++r) {
                for (int c = r; c <= 9; ++c) s[r][c] = s[c][r] = kind.scale * (entry(random) + (r == c ? 4.0 : 0.0));
            }
            if (kind.zeroPercent > 0) {
                // Not symmetric: rows and columns hold their zeros apart.
                for (int r = 1; r <= 9; ++r) {
                    for (int c = 1; c <= 9; ++c) s[r][c] = percent(random) < kind.zeroPercent ? 0.0 : small(random);
                }
            }
            if (kind.zeroPivotAt == 1) s[1][1] = 0.0;
            if (kind.zeroPivotAt > 1) {
                // Row k begins as row 1 does, whose pivot is a power of two:
                // step 1 then clears row k's entries up to column k exactly,
                // steps 2..k-1 add nothing to them, and step k finds its
                // pivot 0.
                const int k = kind.zeroPivotAt;
                s[1][1] = std::ldexp(1.0, std::ilogb(kind.scale));
                for (int c = 1; c <= k; ++c) s[k][c] = s[1][c];
            }
            for (int h = 0; h < kind.hugeEntries; ++h) {
                const int r = slot(random), c = slot(random);
                s[r][c] = (entry(random) < 0 ? -1e300 : 1e300);
            }
            expectSharedStepsMatchEachCofactorAlone(s, std::string(kind.name) + ", trial " + std::to_string(trial));
        }
    }
}

// Overflows that only the shared steps make, which belong to no cofactor
// and must not be reported:
//   - the last row zero: only cofactor (9, 9) is computed, with column 9
//     replaced, but the source's own first step overflows in column 9 (a
//     factor of about 1e300 / 1e-10);
//   - rows 8 and 9 zero: no cofactor is computed, but the steps the
//     cofactors (1, j) would share (the source with row 1 emptied, its zero
//     pivot mended from row 3) overflow at step 2, with the tiny pivot 1e-10
//     of row 2 and 1e300 beside it.
TEST(Cofactors, AnOverflowOnlyInTheSharedStepsIsNotAnEvent) {
    struct Case {
        const char* name;
        Matrix9 source;
        bool lastCofactorNonZero;
    };
    Matrix9 lastRowZero{};
    for (int r = 1; r <= 8; ++r) {
        for (int c = 1; c <= 8; ++c) lastRowZero[r][c] = (r == c ? 4.0 : 0.5);
    }
    lastRowZero[1][1] = 1e-10;
    lastRowZero[1][9] = 1e300;
    lastRowZero[2][9] = 1.0;
    Matrix9 twoRowsZero{};
    for (int r = 1; r <= 7; ++r) twoRowsZero[r][r] = 4.0;
    twoRowsZero[3][1] = 1.0;
    twoRowsZero[2][2] = 1e-10;
    twoRowsZero[2][3] = 1e300;
    const Case cases[] = {
        {"the last row zero, column 9 overflowing", lastRowZero, true},
        {"rows 8 and 9 zero, row 2 overflowing", twoRowsZero, false},
    };
    for (const Case& c : cases) {
        expectSharedStepsMatchEachCofactorAlone(c.source, c.name);
        clearFloatingPointFlags();
        Matrix9 t{};
        cofactorMatrix(9, c.source, t);
        EXPECT_EQ(FloatingPointKind::None, raisedFloatingPoint()) << c.name;
        EXPECT_EQ(c.lastCofactorNonZero, t[9][9] != 0.0) << c.name;
        clearFloatingPointFlags();
    }
}

}  // namespace
}  // namespace cohencell
