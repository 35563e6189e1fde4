// An independent model of powder lines for the tests: Cartesian basis
// vectors, the metric tensor G and its inverse by cofactors, Q = m^T G^-1 m,
// and the reflection conditions of International Tables Vol. A
// Table 2.2.13.1 typed from the table; equal Q (1e-9 relative) is one line.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "cohencell/lines.hpp"

namespace brute_force {

using cohencell::CellDimensions;
using cohencell::MillerIndex;

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Returns the reciprocal metric, the matrix that turns indices into Q = 1/d². Angles come in
// degrees and gamma must not make the sine zero. A cubic cell with a = 2 gives G = 4 on the
// diagonal, det 64 and cofactors 16, hence 0.25 on the diagonal of the result.
inline Matrix3 inverseMetric(const CellDimensions& c) {
    const double deg = std::acos(-1.0) / 180.0;
    const double ca = std::cos(c.alpha * deg), cb = std::cos(c.beta * deg), cg = std::cos(c.gamma * deg);
    const double sg = std::sin(c.gamma * deg);
    const std::array<double, 3> va{c.a, 0, 0};
    const std::array<double, 3> vb{c.b * cg, c.b * sg, 0};
    // With a along x and b in the xy plane, cy follows from b·c = bc cos(alpha), and z takes what
    // is left of the length of c.
    const double cx = c.c * cb, cy = c.c * (ca - cb * cg) / sg;
    const std::array<double, 3> vc{cx, cy, std::sqrt(c.c * c.c - cx * cx - cy * cy)};
    const std::array<std::array<double, 3>, 3> v{va, vb, vc};
    Matrix3 g{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = v[i][0] * v[j][0] + v[i][1] * v[j][1] + v[i][2] * v[j][2];
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) - g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    Matrix3 inv{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Row indices come from j and column indices from i, which transposes the cofactors.
            // Stepping cyclically modulo 3 builds their signs in, so no (-1)^(i+j) factor is
            // needed.
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            inv[i][j] = (g[r1][c1] * g[r2][c2] - g[r1][c2] * g[r2][c1]) / det;
        }
    return inv;
}

// The double sum visits both (i, j) and (j, i), so cross terms count twice without an explicit
// factor 2. For a cubic cell with a = 5, 1 1 1 gives 3/25 = 0.12.
inline double bruteQ(const Matrix3& gs, int h, int k, int l) {
    const double m[3] = {double(h), double(k), double(l)};
    double q = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q += m[i] * gs[i][j] * m[j];
    return q;
}

// Table 2.2.13.1, integral reflection conditions, as the table writes them.
inline bool bruteAllowed(char centring, int h, int k, int l) {
    const auto even = [](int x) { return x % 2 == 0; };
    switch (centring) {
    case 'A': return even(k + l);
    case 'B': return even(h + l);
    case 'C': return even(h + k);
    case 'I': return even(h + k + l);
    case 'F': return even(h + k) && even(h + l) && even(k + l);
    // The sign of h fixes the obverse setting: 1 0 1 gives 0 and is allowed, 0 1 1 gives 2 and is
    // not.
    case 'R': return (((-h + k + l) % 3) + 3) % 3 == 0;
    default: return true;
    }
}

struct BruteLine {
    double q;
    std::vector<MillerIndex> allowed;
};

inline std::vector<BruteLine> bruteLines(const CellDimensions& cell, char centring, double qMax) {
    const Matrix3 gs = inverseMetric(cell);
    struct R { double q; MillerIndex m; bool ok; };
    std::vector<R> all;
    // An index obeys |h| <= a·sqrt(Q), and likewise for k and l, so the list is complete while
    // each axis times sqrt(qMax) stays below 17. For a 5.45 A axis that means qMax below about
    // 9.73.
    const int box = 16;
    for (int h = -box; h <= box; ++h)
        for (int k = -box; k <= box; ++k)
            for (int l = -box; l <= box; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double q = bruteQ(gs, h, k, l);
                if (q <= qMax) all.push_back({q, {h, k, l}, bruteAllowed(centring, h, k, l)});
            }
    std::sort(all.begin(), all.end(), [](const R& x, const R& y) { return x.q < y.q; });
    std::vector<BruteLine> lines;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        BruteLine line{all[i].q, {}};
        // The gap is measured from the first member of the group, not from the previous one, so a
        // chain of tiny steps cannot stretch a line. The first member passes with gap 0, so j
        // moves past i and the outer loop ends.
        while (j < all.size() && all[j].q - all[i].q <= 1e-9 * all[i].q) {
            if (all[j].ok) line.allowed.push_back(all[j].m);
            ++j;
        }
        // A group with no allowed reflection is dropped. In a mixed group the forbidden members
        // are left out of the list, though q may still be that of a forbidden first member.
        if (!line.allowed.empty()) lines.push_back(line);
        i = j;
    }
    return lines;
}

}  // namespace brute_force
