/*
 * Looks a symbol up in gemmi's tables and turns the entry found into a SpaceGroupChoice with its
 * own absence filter. The code passed in only steers which setting of an R group is picked. The
 * code returned comes from the entry itself, so the two can differ and a caller can compare them.
 */
#include "space_group.hpp"

#include <gemmi/symmetry.hpp>


namespace cohencell::assign {

namespace {

struct SystemOfGroup {
    gemmi::CrystalSystem system;
    std::int32_t code;  // the cohencell crystal-system code
};

constexpr SystemOfGroup kSystems[] = {
    {gemmi::CrystalSystem::Triclinic, 1},  {gemmi::CrystalSystem::Monoclinic, 2},
    {gemmi::CrystalSystem::Orthorhombic, 3}, {gemmi::CrystalSystem::Trigonal, 4},
    {gemmi::CrystalSystem::Hexagonal, 4},  {gemmi::CrystalSystem::Tetragonal, 6},
    {gemmi::CrystalSystem::Cubic, 7},
};

}  // namespace

std::optional<SpaceGroupChoice> findSpaceGroup(const std::string& symbol, std::int32_t crystalSystem) {
    // gemmi picks the setting of an R group from the cell angles alpha and gamma.
    const bool rhombohedralAxes = crystalSystem == 5;
    const gemmi::SpaceGroup* sg =
        gemmi::find_spacegroup_by_name(symbol, rhombohedralAxes ? 60.0 : 90.0, rhombohedralAxes ? 60.0 : 120.0);
    if (sg == nullptr) return std::nullopt;
    SpaceGroupChoice choice;
    choice.name = sg->xhm();
    choice.centringLetter = sg->centring_type();
    for (const SystemOfGroup& s : kSystems)
        if (s.system == sg->crystal_system()) choice.crystalSystem = s.code;
    // Must follow the table loop, which gives a trigonal group 4: R -3 c:R then becomes 5.
    if (sg->ext == 'R') choice.crystalSystem = 5;
    const gemmi::GroupOps ops = sg->operations();
    // Captured by value, so the filter stays usable after this function returns.
    choice.allowed = [ops](const MillerIndex& m) { return !ops.is_systematically_absent({{m.h, m.k, m.l}}); };
    return choice;
}

}  // namespace cohencell::assign
