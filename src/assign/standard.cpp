/*
 * Calibrates a sample's peak positions from the lines of a certified powder mixed into it, and
 * carries the calibration's uncertainty into the sample's cell. standardCellOf turns a table entry
 * into a cell with its reflection filter; calibrate assigns the peaks to that held cell and takes
 * the zero error and displacement, with esds and covariance, from the refinement.
 * propagateCalibration comes last: it needs that Calibration as well as the sample's problem and
 * its refined result.
 */
#include "standard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "space_group.hpp"

namespace cohencell::assign {

namespace {

// The certified standards: the lattice parameter each certificate gives at
// 22.5 degrees C, with its expanded uncertainty (k = 2), 0.000008 nm for all
// three.
const std::vector<StandardMaterial> kStandards = {
    {"si640f", "silicon NIST SRM 640f", "NIST Certificate of Analysis, Standard Reference Material 640f, Silicon Powder",
     5.431144, 0.00008, CrystalSystem::Cubic, "F d -3 m"},
    {"si640e", "silicon NIST SRM 640e", "NIST Certificate of Analysis, Standard Reference Material 640e, Silicon Powder",
     5.431179, 0.00008, CrystalSystem::Cubic, "F d -3 m"},
    {"lab6-660c", "LaB6 NIST SRM 660c",
     "NIST Certificate of Analysis, Standard Reference Material 660c, Line Position and Line Shape Standard for Powder "
     "Diffraction (Lanthanum Hexaboride Powder)",
     4.156826, 0.00008, CrystalSystem::Cubic, "P m -3 m"},
};

// The pattern must take exactly one double; output beyond 63 characters is cut off.
std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// Reads the printed text back, so 0.0123456 printed as 0.01235 is used as 0.01235.
double roundedAsPrinted(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The variance or covariance of two working slots of a refinement.
double slotCovariance(const Result& r, int i, int j) {
    // Slots count from 1 and the smaller one is taken as the row, so only the upper triangle is
    // read: slots (8, 7) and (7, 8) both give [7 - 1][8 - 1].
    return r.varianceFactor * r.cofactors[static_cast<std::size_t>(std::min(i, j) - 1)][static_cast<std::size_t>(std::max(i, j) - 1)];
}

}  // namespace

const std::vector<StandardMaterial>& standardTable() { return kStandards; }

// The key must match exactly, case included. The pointer refers to the static table, so the caller
// does not own it; null means no such key.
const StandardMaterial* findStandard(std::string_view key) {
    for (const StandardMaterial& m : kStandards)
        if (key == m.key) return &m;
    return nullptr;
}

std::string standardKeys() {
    std::string out;
    for (std::size_t i = 0; i < kStandards.size(); ++i) out += (i == 0 ? "" : ", ") + std::string(kStandards[i].key);
    return out;
}

StandardCell standardCellOf(const StandardMaterial& m) {
    StandardCell c;
    c.name = m.name;
    c.source = m.source;
    c.system = m.system;
    c.cell = constrainedCell({m.a, m.a, m.a, 90, 90, 90}, m.system);
    const std::optional<SpaceGroupChoice> group = findSpaceGroup(m.spaceGroup, m.system);
    // If the symbol names no group, the filter stays empty and the centring stays P.
    if (group) {
        c.allowed = group->allowed;
        c.centring = *centringFromLetter(std::string(1, group->centringLetter));
    }
    c.absences = m.spaceGroup;
    return c;
}

std::string zeroText(double zero) { return format("%.5f", zero); }
std::string ssdText(double ssd) { return format("%.4f", ssd); }

Calibration calibrate(const std::vector<ObservedPeak>& peaks, const StandardCell& standard, const AssignSettings& sample) {
    AssignSettings s = sample;
    s.crystalSystem = CrystalSystem::Reference;  // the certified cell is held
    s.trialCell = standard.cell;
    s.centring = standard.centring;
    s.allowed = standard.allowed;
    s.title = "Internal standard " + standard.name + ": " + sample.title;
    s.correctionCode = sample.correctionCode;
    // The standard's fit has to find the constants itself, so none are carried over from the
    // sample's settings.
    s.constants = {};
    s.keepAmbiguous = false;
    s.warnFewAssigned = false;  // the sample's peaks are the most
    Calibration c;
    try {
        c.outcome = assignPeaks(peaks, s);
    } catch (const AssignError& e) {
        throw AssignError("the internal standard " + standard.name + ": " + e.what());
    }
    c.ofStandard.assign(peaks.size(), false);
    for (const PeakAssignment& a : c.outcome.peaks) {
        const bool line = a.status == PeakStatus::Assigned || a.status == PeakStatus::Ambiguous;
        // The offset of a in the outcome gives the index of the observed peak, which requires the
        // outcome to keep the order of the input and a to be a reference, not a copy.
        if (line) c.ofStandard[static_cast<std::size_t>(&a - c.outcome.peaks.data())] = true;
    }
    // A K-alpha2 partner of a standard's peak is the standard's too.
    int largest = 0;
    for (const PeakAssignment& a : c.outcome.peaks) largest = std::max(largest, a.peak);
    // Maps a peak's number to its index, with -1 for numbers no peak has. Peaks numbered 3 and 5
    // give a table of six entries, with 0 at [3] and 1 at [5].
    std::vector<int> indexOf(static_cast<std::size_t>(largest) + 1, -1);
    for (std::size_t i = 0; i < peaks.size(); ++i) indexOf[static_cast<std::size_t>(c.outcome.peaks[i].peak)] = static_cast<int>(i);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const PeakAssignment& a = c.outcome.peaks[i];
        if (!a.kAlpha2 || a.kAlpha1 <= 0 || a.kAlpha1 > largest) continue;
        const int k = indexOf[static_cast<std::size_t>(a.kAlpha1)];
        if (k >= 0 && c.outcome.peaks[static_cast<std::size_t>(k)].status == PeakStatus::Assigned) c.ofStandard[i] = true;
    }
    c.peaks = static_cast<int>(std::count(c.ofStandard.begin(), c.ofStandard.end(), true));
    const Result& r = c.outcome.result;
    const CorrectionCodeInfo* info = correctionCodeInfo(c.outcome.correctionCode);
    // The constants as printed, so that the sample refined here is the one
    // cohencell refines with the printed command.
    c.constants.zeroError = roundedAsPrinted(zeroText(r.correction.zeroError.value));
    c.constants.ssd = roundedAsPrinted(ssdText(r.correction.ssd.value));
    if (info != nullptr && info->refinedTerms > 0) {
        // zero = -(360/pi)(lambda^2/4) p_zero and SSD = R (lambda^2/4) p_ssd,
        // p the refined slots (the zero's first, then the displacement's).
        const double scale = s.wavelength * s.wavelength / 4.0;
        const double perZeroSlot = -(360.0 / std::numbers::pi) * scale, perSsdSlot = s.radius * scale;
        // Slot 0 means not refined, and the matching esd then stays 0. The displacement takes slot
        // 8 behind a refined zero error, but 7 when it is refined alone.
        const int zeroSlot = info->zeroErrorRefined ? 7 : 0;
        const int ssdSlot = info->displacementRefined ? (info->zeroErrorRefined ? 8 : 7) : 0;
        // An esd scales with the size of the factor. With a wavelength of 2, scale is 1 and the
        // factor about -114.6, so a slot variance of 1e-10 gives 0.00115 degrees. The floor at 0
        // keeps a slightly negative variance from becoming NaN.
        if (zeroSlot > 0) c.zeroEsd = std::fabs(perZeroSlot) * std::sqrt(std::max(0.0, slotCovariance(r, zeroSlot, zeroSlot)));
        if (ssdSlot > 0) c.ssdEsd = std::fabs(perSsdSlot) * std::sqrt(std::max(0.0, slotCovariance(r, ssdSlot, ssdSlot)));
        // The covariance keeps the sign of both factors, unlike the esds, because
        // propagateCalibration relies on it to let correlated errors cancel.
        if (zeroSlot > 0 && ssdSlot > 0) c.covariance = perZeroSlot * perSsdSlot * slotCovariance(r, zeroSlot, ssdSlot);
    }
    return c;
}

namespace {

// The order here must match that of u.fit in propagateCalibration, since both are combined by
// index. Without a refined cell all seven are 0.
std::array<double, 7> quantities(const Result& r) {
    if (!r.cell) return {};
    const RefinedCellResult& c = *r.cell;
    return {c.a.value, c.b.value, c.c.value, c.alpha.value, c.beta.value, c.gamma.value, c.volume.value};
}

}  // namespace

CellUncertainty propagateCalibration(const Problem& problem, const Result& result, const Calibration& calibration) {
    CellUncertainty u;
    if (result.cell) {
        const RefinedCellResult& c = *result.cell;
        u.fit = {c.a.esd, c.b.esd, c.c.esd, c.alpha.esd, c.beta.esd, c.gamma.esd, c.volume.esd};
    }
    // Central differences: the cell is smooth in the constants, and these
    // steps are far below their esds and far above rounding.
    const double dz = 1e-3, ds = 1e-2;  // degrees, mm
    // Refines a copy of the sample's problem with the constants moved and held, so that the cell
    // has to absorb the shift; with the constants refined, the fit could take it up instead. Four
    // such refinements are made, two for each constant.
    const auto shifted = [&](double zero, double ssd) {
        Problem p = problem;
        p.correction.code = CorrectionCode::KnownConstants;
        p.correction.constants.zeroError += zero;
        p.correction.constants.ssd += ssd;
        return quantities(refine(p));
    };
    const auto zPlus = shifted(dz, 0.0), zMinus = shifted(-dz, 0.0);
    const auto sPlus = shifted(0.0, ds), sMinus = shifted(0.0, -ds);
    for (std::size_t k = 0; k < 7; ++k) {
        // If a comes out as 5.4312 and 5.4310 for shifts of +0.001 and -0.001 degrees, the
        // derivative is 0.0002 / 0.002 = 0.1 per degree.
        u.perZero[k] = (zPlus[k] - zMinus[k]) / (2.0 * dz);
        u.perSsd[k] = (sPlus[k] - sMinus[k]) / (2.0 * ds);
        const double jz = u.perZero[k], js = u.perSsd[k];
        // The cross term can cancel the others: jz 0.1 with esd 0.002 and js 0.01 with esd 0.02
        // give 4e-8 each, and a covariance of -4e-5 takes away 8e-8, leaving 0. Rounding could
        // then fall below 0, hence the floor in the next step.
        const double variance = jz * jz * calibration.zeroEsd * calibration.zeroEsd +
                                js * js * calibration.ssdEsd * calibration.ssdEsd + 2.0 * jz * js * calibration.covariance;
        u.calibration[k] = std::sqrt(std::max(0.0, variance));
        // A fit esd of 0.0003 and a calibration part of 0.0004 give 0.0005.
        u.total[k] = std::sqrt(u.fit[k] * u.fit[k] + u.calibration[k] * u.calibration[k]);
    }
    return u;
}

}  // namespace cohencell::assign
