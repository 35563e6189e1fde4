// Calibration from an internal standard: a certified powder mixed into the
// sample gives its own lines in the same pattern, measured with the same
// zero error and specimen displacement. Its peaks are assigned from its
// certified cell, held (the reference cell, crystal-system code 8), so the
// refinement of those lines gives the zero error and the displacement alone,
// with the correction code chosen by the engine's rule (or forced); the
// sample's peaks are then corrected by those constants as code 1 applies
// them, corrected = observed + zero - (360/pi)(SSD/R) cos(theta), and
// assigned.
//
// The constants carry the esds and the covariance of the standard's fit.
// They enter the sample's cell linearly to first order: with J the change of
// each cell quantity per unit change of the zero and of the SSD (central
// differences of the sample's refinement) and C their covariance matrix,
// the calibration adds J C J^T to each quantity's variance, in quadrature
// with the esd of the sample's own fit.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "assignment.hpp"

namespace cohencell::assign {

// A certified standard of the table below.
struct StandardMaterial {
    const char* key;          // as --standard names it
    const char* name;         // as messages name it
    const char* source;       // the certificate
    double a;                 // certified cubic cell, Angstrom, at 22.5 degrees C
    double expandedUncertainty;  // of a, Angstrom (k = 2)
    CrystalSystem system;      // crystal-system code of its cell
    const char* spaceGroup;   // its absences
};

const std::vector<StandardMaterial>& standardTable();
const StandardMaterial* findStandard(std::string_view key);
// "si640f, si640e, lab6-660c", for messages.
std::string standardKeys();

// The cell whose lines the standard's peaks are assigned to.
struct StandardCell {
    std::string name;        // "silicon NIST SRM 640f", or "the standard cell"
    std::string source;      // the certificate, or "--standard-cell"
    CellDimensions cell;     // Angstrom and degrees, constrained to its system
    CrystalSystem system = CrystalSystem::Cubic;  // its crystal-system code (for the lines; the refinement holds it as code 8)
    Centring centring = Centring::P;
    ReflectionFilter allowed;  // its space group's absences; empty: the centring
    std::string absences;      // as messages name them
};

StandardCell standardCellOf(const StandardMaterial& m);

struct Calibration {
    AssignOutcome outcome;           // the standard's assignment, code 8
    std::vector<bool> ofStandard;    // per peak: one of the standard's (or its K-alpha2 partner)
    int peaks = 0;                   // how many
    InstrumentConstants constants;   // zero error (deg) and SSD (mm), rounded as the command prints them
    double zeroEsd = 0.0;            // degrees of 2-theta
    double ssdEsd = 0.0;             // mm
    double covariance = 0.0;         // of zero and SSD, degree mm
};

// Assigns the standard's peaks among all of them (`sample`: the run's
// settings; its correction code, when not auto, is the standard's) and
// refines its zero error and displacement. Throws AssignError when too few
// of its peaks are found.
Calibration calibrate(const std::vector<ObservedPeak>& peaks, const StandardCell& standard, const AssignSettings& sample);

// The constants as the refine command prints them: the zero error to
// 0.00001 degrees, the SSD to 0.0001 mm.
std::string zeroText(double zero);
std::string ssdText(double ssd);

// The sample cell's esds with the calibration's: a, b, c, alpha, beta,
// gamma, volume (Angstrom, degrees, A^3).
struct CellUncertainty {
    std::array<double, 7> fit{};          // the sample's own fit
    std::array<double, 7> perZero{};      // d quantity / d zero error, per degree
    std::array<double, 7> perSsd{};       // d quantity / d SSD, per mm
    std::array<double, 7> calibration{};  // sqrt(J C J^T)
    std::array<double, 7> total{};        // sqrt(fit^2 + calibration^2)
};

// `problem`: the sample's final problem (code 1 with the calibration's
// constants); `result`: its refinement.
CellUncertainty propagateCalibration(const Problem& problem, const Result& result, const Calibration& calibration);

}  // namespace cohencell::assign
