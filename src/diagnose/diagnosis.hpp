// The diagnosis's steps and tests (the records and the API are public:
// cohencell/diagnose.hpp).
#pragma once

#include "../errors.hpp"
#include "../fp_check.hpp"
#include "../records.hpp"
#include "cohencell/diagnose.hpp"

namespace cohencell::diagnose {
// Runs one optional section of the diagnosis, `compute()`, with the
// floating-point watch cleared before it and read after it. A failure in it
// (a CohencellError, such as the FloatingPointError of a check inside it or
// of the check after it) is recorded in `d.failures` under `section`,
// `discard()` then puts the section's results back to "not computed", the
// watch is cleared, and false is returned; the rest of the diagnosis goes
// on. Every section but the refinement itself, the leverages and the
// per-line table can be run so (the correlation matrix is; the correction
// advice keeps its own failure, as its refits are refinements of their own).
template <typename Compute, typename Discard>
bool runOptionalSection(Diagnosis& d, const char* section, const char* where, Compute&& compute, Discard&& discard);

// True when the weighted residuals of a set of lines (their sum of squares)
// are at the rounding level of its weighted 1/d^2 values (their sum of squares).
bool atRoundingLevel(double residualSquares, double qSquares);

// Two-sided probability that Student's t with `freedom` degrees of freedom
// exceeds |t| (Boost.Math); 0 for |t| beyond the range of the distribution.
double twoSidedP(double t, int freedom);

// Refits codes 2 to 5 and fills `advice` (the code the lines call for, and
// per line the part of Del2TH it takes up). A refit that fails leaves the
// advice untested with the reason; the rest of the diagnosis stands.
void adviseCorrection(const Refinement& s, Diagnosis& d);

// Computes the diagnosis of a complete refinement.
// Throws FloatingPointError through checkFloatingPoint, as the refinement does.
Diagnosis diagnoseRefinement(const Refinement& s);

// Fills `nearest` of every suspect from the refined cell with the given
// lattice centring (the absences it implies), or sets `nearestSkipped` when
// the cell has too many reflections up to the line to search them.
void addNearestLines(const Refinement& s, Diagnosis& d, Centring centring);

template <typename Compute, typename Discard>
bool runOptionalSection(Diagnosis& d, const char* section, const char* where, Compute&& compute, Discard&& discard) {
    clearFloatingPointFlags();
    try {
        compute();
        checkFloatingPoint(where);
        return true;
    } catch (const CohencellError& e) {
        d.failures.push_back({section, e.what()});
        discard();
        clearFloatingPointFlags();
        return false;
    }
}

}  // namespace cohencell::diagnose
