// Line lists simulated from published cells: the lines of a cell up to a
// largest 2-theta (the engine's line generator with the lattice's or space
// group's absences), observed with a zero error, a specimen displacement and
// normal noise in 2-theta, as a Problem the engine refines.
//
// The instrumental errors are given as the corrections the refinement should
// find (its Zero and SSD): a line calculated at 2-theta0 is observed at
//     2-theta = 2-theta0 - zero + (360/pi) (ssd / R) cos(theta),
// so that code 1 with the same zero and ssd gives 2-theta0 back.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"

namespace cohencell::simulation {

inline constexpr double kCuKAlpha1 = 1.540598;  // Angstrom (Hoelzer et al. 1997)
inline constexpr double kRadius = 173.0;        // mm

struct Material {
    std::string name;
    CrystalSystem system{};  // crystal-system code
    CellDimensions cell;      // the published cell
    Centring centring = Centring::P;
    ReflectionFilter allowed;  // further absences (glides, screws); empty: the centring alone
};

// Diamond glide of Fd-3m: F, and h + k + l = 4n when all three are even.
inline bool diamondAllowed(const MillerIndex& m) {
    const bool allEven = m.h % 2 == 0 && m.k % 2 == 0 && m.l % 2 == 0;
    const bool allOdd = m.h % 2 != 0 && m.k % 2 != 0 && m.l % 2 != 0;
    if (!allEven && !allOdd) return false;
    return !allEven || (m.h + m.k + m.l) % 4 == 0;
}

// P4_2/mnm (rutile): 0kl with k + l = 2n; 00l with l = 2n follows.
inline bool rutileAllowed(const MillerIndex& m) {
    if (m.h == 0 && (m.k + m.l) % 2 != 0) return false;
    if (m.k == 0 && (m.h + m.l) % 2 != 0) return false;
    return true;
}

// R-3c on hexagonal axes (corundum): -h + k + l = 3n; h -h 0 l with l = 2n.
inline bool corundumAllowed(const MillerIndex& m) {
    if ((-m.h + m.k + m.l) % 3 != 0) return false;
    if (m.h == -m.k && m.l % 2 != 0) return false;
    return true;
}

// Published cells (the data lists of the project, NIST certificates and
// the cards they come from).
inline std::vector<Material> materials() {
    return {
        {"silicon SRM 640e", CrystalSystem::Cubic, {5.431179, 5.431179, 5.431179, 90, 90, 90}, Centring::F, diamondAllowed},
        {"LaB6 SRM 660c", CrystalSystem::Cubic, {4.156826, 4.156826, 4.156826, 90, 90, 90}, Centring::P, {}},
        {"quartz PDF 46-1045", CrystalSystem::Hexagonal, {4.91344, 4.91344, 5.40524, 90, 90, 120}, Centring::P, {}},
        {"corundum PDF 46-1212", CrystalSystem::Hexagonal, {4.7587, 4.7587, 12.9929, 90, 90, 120}, Centring::R, corundumAllowed},
        {"rutile", CrystalSystem::Tetragonal, {4.5937, 4.5937, 2.9587, 90, 90, 90}, Centring::P, rutileAllowed},
        {"indium PDF 5-642", CrystalSystem::Tetragonal, {3.2517, 3.2517, 4.9459, 90, 90, 90}, Centring::I, {}},
    };
}

struct Errors {
    double zero = 0.0;   // degrees of 2-theta, the correction code 1 would add
    double ssd = 0.0;    // mm
    double noise = 0.0;  // standard deviation of 2-theta, degrees
};

// The calculated lines of a material between two angles (degrees), at most
// `maxLines` of them, lowest first.
inline std::vector<CalculatedLine> linesOf(const Material& m, double lowest, double highest, std::size_t maxLines,
                                           double wavelength = kCuKAlpha1) {
    LineSettings settings;
    settings.cell = m.cell;
    settings.wavelength = wavelength;
    settings.centring = m.centring;
    settings.allowed = m.allowed;
    std::vector<CalculatedLine> out;
    for (const CalculatedLine& line : generateLinesToTwoTheta(settings, highest)) {
        if (line.twoTheta < lowest) continue;
        if (out.size() == maxLines) break;
        out.push_back(line);
    }
    return out;
}

// The observed 2-theta of a calculated one.
inline double observed(double twoTheta, const Errors& e, double noise) {
    const double theta = twoTheta / 2.0 * std::numbers::pi / 180.0;
    return twoTheta - e.zero + 360.0 / std::numbers::pi * (e.ssd / kRadius) * std::cos(theta) + noise;
}

// A problem of the lines, observed with the errors and one draw of the noise;
// the trial cell is the published one, as a user would type it.
inline Problem simulatedProblem(const Material& m, const std::vector<CalculatedLine>& lines, const Errors& e,
                                std::mt19937_64& random, double wavelength = kCuKAlpha1) {
    std::normal_distribution<double> noise(0.0, e.noise > 0.0 ? e.noise : 1.0);
    Problem p;
    p.source = "simulated " + m.name;
    p.title = std::string(kTitleLength, ' ');
    p.wavelength = wavelength;
    p.radius = kRadius;
    p.crystalSystem = m.system;
    p.trialCell = m.cell;
    p.correction = CorrectionChoice{CorrectionCode::None, {}};
    for (const CalculatedLine& line : lines) {
        const double n = e.noise > 0.0 ? noise(random) : 0.0;
        p.lines.push_back({line.hkl.h, line.hkl.k, line.hkl.l, observed(line.twoTheta, e, n), 1.0, 0});
    }
    return p;
}

// How far a refined cell lies from the truth: the largest |refined - true| /
// esd over the lengths the system refines (a; a and c).
inline double deviationInEsd(const Result& r, const Material& m) {
    if (!r.cell) return 0.0;
    double largest = std::fabs(r.cell->a.value - m.cell.a) / r.cell->a.esd;
    if (m.system != CrystalSystem::Cubic) largest = std::max(largest, std::fabs(r.cell->c.value - m.cell.c) / r.cell->c.esd);
    return largest;
}

}  // namespace cohencell::simulation
