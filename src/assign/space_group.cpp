/*
 * Turns a space-group symbol or number into the setting's name, centring letter, crystal-system
 * code and reflection filter, using gemmi's tables. findSpaceGroup makes one lookup;
 * findSpaceGroupAsWritten feeds it one spelling after another and returns the first group found.
 * The requested crystal system only steers the choice between the settings of an R group, so the
 * code returned can differ from the one asked for.
 */
#include "space_group.hpp"

#include <gemmi/symmetry.hpp>

#include <string>

namespace cohencell::assign {

namespace {

struct SystemOfGroup {
    gemmi::CrystalSystem system;
    CrystalSystem code;  // the cohencell crystal-system code
};

constexpr SystemOfGroup kSystems[] = {
    {gemmi::CrystalSystem::Triclinic, CrystalSystem::Triclinic},
    {gemmi::CrystalSystem::Monoclinic, CrystalSystem::Monoclinic},
    {gemmi::CrystalSystem::Orthorhombic, CrystalSystem::Orthorhombic},
    {gemmi::CrystalSystem::Trigonal, CrystalSystem::Hexagonal},
    {gemmi::CrystalSystem::Hexagonal, CrystalSystem::Hexagonal},
    {gemmi::CrystalSystem::Tetragonal, CrystalSystem::Tetragonal},
    {gemmi::CrystalSystem::Cubic, CrystalSystem::Cubic},
};

}  // namespace

std::optional<SpaceGroupChoice> findSpaceGroup(const std::string& symbol, CrystalSystem crystalSystem) {
    // gemmi picks the setting of an R group from the cell angles alpha and gamma.
    const bool rhombohedralAxes = crystalSystem == CrystalSystem::Rhombohedral;
    const gemmi::SpaceGroup* sg =
        gemmi::find_spacegroup_by_name(symbol, rhombohedralAxes ? 60.0 : 90.0, rhombohedralAxes ? 60.0 : 120.0);
    if (sg == nullptr) return std::nullopt;
    SpaceGroupChoice choice;
    choice.name = sg->xhm();
    choice.centringLetter = sg->centring_type();
    // Trigonal groups get the hexagonal code here, R groups included; the test on the setting
    // below overrides it, so it has to come second.
    for (const SystemOfGroup& s : kSystems)
        if (s.system == sg->crystal_system()) choice.crystalSystem = s.code;
    if (sg->ext == 'R') choice.crystalSystem = CrystalSystem::Rhombohedral;
    const gemmi::GroupOps ops = sg->operations();
    // The filter holds its own copy of the operations, so it stays usable after this function
    // returns.
    choice.allowed = [ops](const MillerIndex& m) { return !ops.is_systematically_absent({{m.h, m.k, m.l}}); };
    return choice;
}

std::optional<SpaceGroupChoice> findSpaceGroupAsWritten(const std::string& symbol, int number,
                                                        CrystalSystem crystalSystem) {
    if (number >= 1 && number <= 230)
        if (std::optional<SpaceGroupChoice> g = findSpaceGroup(std::to_string(number), crystalSystem)) return g;
    if (symbol.empty()) return std::nullopt;
    if (std::optional<SpaceGroupChoice> g = findSpaceGroup(symbol, crystalSystem)) return g;
    std::string compact;
    for (char c : symbol)
        if (c != ' ' && c != '\t' && c != '_') compact += c;
    if (std::optional<SpaceGroupChoice> g = findSpaceGroup(compact, crystalSystem)) return g;
    // Cubic groups once written without the bar on the 3 that follows a
    // mirror or glide: Fm3m, Fd3m, Pn3, Ia3 are Fm-3m, Fd-3m, Pn-3, Ia-3.
    const std::size_t three = compact.find('3');
    // npos passes the first test, so it needs its own before the character is indexed. In Ia3d the
    // 3 is at 2 after an a, giving Ia-3d; in R3m it is at 1 and nothing is inserted.
    if (three >= 2 && three != std::string::npos && std::string("mnda").find(compact[three - 1]) != std::string::npos)
        return findSpaceGroup(compact.substr(0, three) + "-" + compact.substr(three), crystalSystem);
    return std::nullopt;
}

}  // namespace cohencell::assign
