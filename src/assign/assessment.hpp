// Whether an assignment can be trusted, by figures that say so in numbers:
//   - de Wolff's M20 (J. Appl. Cryst. 1 (1968) 108): an indexing with
//     M20 < 10 is doubtful; with fewer than 20 lines the same level is applied
//     to M_N over all of them;
//   - Smith and Snyder's F_N (J. Appl. Cryst. 12 (1979) 60), below
//     kSmithSnyderLevel: the mean misfit is large for the lines the cell
//     allows;
//   - the drift of the cell: the largest relative change of d of a written
//     line between the cell the first step started from and the refined one.
//     The windows of the steps reach at most the sum of their widths
//     (kRelativeWindows) beyond the start cell, so a larger change means the
//     lines written were reached by following the cell, not by matching it;
//   - the share of the peaks assigned (Kalpha2 partners and a standard's
//     peaks apart): fewer than half means the cell explains the minority of
//     the pattern, which is what peaks matched by chance look like.
// The levels are calibrated on simulated lists (docs/assign.md): true
// assignments of published cells with noise and missing lines stay above
// them, assignments of random peaks fall below.
#pragma once

#include <string>
#include <vector>

#include "assignment.hpp"

namespace cohencell::assign {

inline constexpr double kDeWolffLevel = 10.0;
inline constexpr double kSmithSnyderLevel = 10.0;

struct Assessment {
    bool m20Defined = false;
    int m20Lines = 0;
    double m20 = 0.0;
    bool fnDefined = false;
    int fnLines = 0;
    double fn = 0.0;
    double drift = 0.0;        // relative change of d, largest over the written lines
    double driftLevel = 0.0;   // the windows' reach
    int assigned = 0;          // peaks assigned
    int considered = 0;        // peaks less Kalpha2 partners and a standard's
    bool doubtful = false;
    std::vector<std::string> reasons;  // why it is doubtful, one phrase each
    std::string summary;       // one line with the figures, the levels and the verdict
};

Assessment assess(const AssignOutcome& outcome);

}  // namespace cohencell::assign
