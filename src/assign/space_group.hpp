// Space-group reflection conditions from gemmi's tables, as a filter for the
// line generator, and the crystal-system codes a group is compatible with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cohencell/lines.hpp"

namespace cohencell::assign {

struct SpaceGroupChoice {
    std::string name;          // extended Hermann-Mauguin symbol, "R -3 c:H"
    char centringLetter = 'P';  // of the setting (P for a rhombohedral group on rhombohedral axes)
    CrystalSystem crystalSystem{};  // the code whose cell suits the setting (4 for R on hexagonal axes)
    ReflectionFilter allowed;  // false for the group's systematic absences
};

// The group of a symbol ("P 21/c", "Fd-3m", "R -3 c", "227"); an R group
// takes its rhombohedral setting for crystal-system code 5 (rhombohedral
// axes), else the hexagonal one. Nothing when the symbol names no group.
std::optional<SpaceGroupChoice> findSpaceGroup(const std::string& symbol, CrystalSystem crystalSystem);

// The group a file names, as files write it: its International Tables
// number when given (1-230; 0: none), else the symbol, also without its
// blanks and underscores ("F m 3 m", "P6_3mc") and in the older cubic
// notation without the bar ("Fd3m" as F d -3 m, "Pn3" as P n -3).
std::optional<SpaceGroupChoice> findSpaceGroupAsWritten(const std::string& symbol, int number,
                                                        CrystalSystem crystalSystem);

}  // namespace cohencell::assign
