// --keep-indices: the h k l that a file gives its lines (a card, a DIF file,
// a reflection list, a table with h k l columns) written to the .TRV as they
// stand, each checked against the cell instead of assigned from it.
//
// A line keeps its index but is left out of the refinement (written with
// weight 0 and flagged, with the reason) when its index is forbidden by the
// lattice centring or the space group, or when its 2-theta calculated from
// the refined cell lies farther than the tolerance from the observed one.
// The cell comes from the other lines: first the robust fit of the
// assignment (robust_fit.hpp), so that one wrong index cannot tilt the cell
// that judges the others, then refinements without the lines beyond the
// tolerance of the last refined cell until that set no longer changes (at
// most kMaxFinalPasses). Lines without an index are not written. Peaks are
// numbered 1 to N in the order given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "assignment.hpp"

namespace cohencell::assign {

// `hkl[i]`: the file's index of peaks[i]; `labels[i]`: how messages name it
// ("line 12"); `absences`: the lattice or space group that forbids indices,
// as messages name it ("the F lattice", "F d -3 m").
AssignOutcome keepIndices(const std::vector<ObservedPeak>& peaks, const std::vector<std::optional<MillerIndex>>& hkl,
                          const std::vector<std::string>& labels, const AssignSettings& settings,
                          const std::string& absences);

}  // namespace cohencell::assign
