// Sweeps of a row of sums, two entries at a time: row[i] = scale * f[i] +
// row[i]. Each lane of the pair is rounded exactly as the scalar operation
// would be, so the bits are those of the entry-by-entry loop.
#pragma once

#include <bit>
#include <cstring>

#include "../fp_check.hpp"

namespace cohencell {

// Two doubles side by side (an SSE2 register on x86-64, a pair of scalars
// elsewhere).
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
    // Whether any value seen was infinite or NaN (the record left alone).
    bool sawNonFinite() const { return (nonFinite[1] | nonFinite[3]) != 0; }
    // The worse event decides, as in the record itself.
    void flush() {
        if ((nan[0] | nan[1]) != 0) {
            fpwatch::note(FloatingPointKind::InvalidOperation);
        } else if (sawNonFinite()) {
            fpwatch::note(FloatingPointKind::Overflow);
        }
        nonFinite = Quad{};
        nan = PairMask{};
    }
};

// row[i] = scale * f[i] + row[i] for first <= i <= last.
inline void sweepRow(double* row, const double* f, double scale, int first, int last, SweepWatch& watch) {
    const Pair p = {scale, scale};
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const Pair v = p * loadPair(f + i) + loadPair(row + i);
        storePair(row + i, v);
        watch.see(v);
    }
    if (i == last) {
        row[i] = scale * f[i] + row[i];
        watch.see(row[i]);
    }
}

// The same, for callers that watch the row's values afterwards.
inline void addScaledRow(double* row, const double* f, double scale, int first, int last) {
    const Pair p = {scale, scale};
    int i = first;
    for (; i + 1 <= last; i += 2) storePair(row + i, p * loadPair(f + i) + loadPair(row + i));
    if (i == last) row[i] = scale * f[i] + row[i];
}

}  // namespace cohencell
