// Fuzz target for the whole assignment: a few option bytes and a peak file,
// through readPeakList and assignPeaks. A run may end only with the reader's
// error (PeakReadError), the front end's refusal of a position that cannot
// diffract, or the assigner's own (AssignError, LineGenerationError); any
// other exception is a finding. When it succeeds, the .TRV it writes
// (formatTrv) must read back with readProblem, lines and all, and refine
// either without a failure or with one the engine states, never with a
// floating-point error: the assignment refined those lines already.
//
// Input layout: 6 option bytes, then the peak file.
//   0: trial cell, one of kCells (low bits), and a length typed ten times
//      too large (bit 7);
//   1: the cell scaled by 1 + (b - 128) / 12800 (within 1 per cent);
//   2: wavelength, one of kWavelengths;
//   3: tolerance, 0.005 to 1.28 degrees (b + 1) / 200;
//   4: correction code 2-5 (low bits), positions as d (bit 2), no lattice
//      centring (bit 3);
//   5: the first peaks taken, all when 0.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "assignment.hpp"
#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"
#include "output.hpp"
#include "peaks.hpp"

namespace assign = cohencell::assign;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& detail = {}) {
    std::fprintf(stderr, "FUZZ PROPERTY VIOLATED: %s\n%s\n", what.c_str(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

struct TrialCell {
    int system;
    cohencell::CellDimensions cell;
    cohencell::Centring centring;
};

// The materials of the tests (silicon, quartz, corundum, indium) and a cell
// of every other system.
const TrialCell kCells[] = {
    {7, {5.431179, 5.431179, 5.431179, 90, 90, 90}, cohencell::Centring::F},
    {4, {4.91344, 4.91344, 5.40524, 90, 90, 120}, cohencell::Centring::P},
    {4, {4.7587, 4.7587, 12.9929, 90, 90, 120}, cohencell::Centring::R},
    {6, {3.2517, 3.2517, 4.9459, 90, 90, 90}, cohencell::Centring::I},
    {3, {4.91, 5.87, 7.23, 90, 90, 90}, cohencell::Centring::P},
    {2, {5.62, 7.13, 8.04, 90, 103.4, 90}, cohencell::Centring::P},
    {1, {5.13, 6.27, 7.41, 81.3, 97.7, 104.2}, cohencell::Centring::P},
    {5, {5.128, 5.128, 5.128, 55.28, 55.28, 55.28}, cohencell::Centring::P},
};
const double kWavelengths[] = {1.540598, 1.5405929, 1.78897, 0.709319, 2.28970, 1.936042, 0.5, 3.0};

// Positions as cohencell-assign turns them into observed 2-theta; false
// where it refuses the list (a d below lambda/2, a 2-theta outside 0-180).
bool observedPeaks(const assign::PeakList& list, double wavelength, std::vector<assign::ObservedPeak>& peaks) {
    for (const assign::Peak& p : list.peaks) {
        assign::ObservedPeak o;
        o.intensity = p.intensity;
        o.sourceLine = p.sourceLine;
        if (list.kind == assign::PositionKind::DSpacing) {
            const double sine = wavelength / (2.0 * p.position);
            if (!(p.position > 0.0) || !(sine < 1.0)) return false;
            o.twoTheta = std::round(2.0 * std::asin(sine) * 180.0 / std::numbers::pi * 1e5) / 1e5;
        } else {
            if (!(p.position > 0.0 && p.position < 180.0)) return false;
            o.twoTheta = p.position;
        }
        peaks.push_back(o);
    }
    return true;
}

void checkWrittenFile(const assign::AssignOutcome& outcome) {
    const std::string trv = assign::formatTrv(outcome.problem);
    cohencell::CorrectionChoice correction;
    correction.code = outcome.problem.correction.code;
    const cohencell::ReadOutcome read = cohencell::readProblem(trv, "ASSIGNED.TRV", correction);
    if (!read.headerComplete || read.failure) {
        fail("the .TRV written does not read back: " + (read.failure ? read.failure->message : std::string()), trv);
    }
    if (read.problem.lines.size() != outcome.problem.lines.size()) {
        fail("the .TRV written reads back " + std::to_string(read.problem.lines.size()) + " lines of " +
                 std::to_string(outcome.problem.lines.size()),
             trv);
    }
    const cohencell::Result result = cohencell::refine(read.problem);
    if (!result.failure) return;
    if (result.failure->kind == cohencell::FailureKind::FloatingPoint) {
        fail("the .TRV written ends in a floating-point error: " + result.failure->message, trv);
    }
    if (result.failure->message.empty()) fail("the .TRV written fails without a message", trv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    const TrialCell& trial = kCells[data[0] % std::size(kCells)];
    assign::AssignSettings settings;
    settings.crystalSystem = cohencell::CrystalSystem{trial.system};
    const double scale = 1.0 + (static_cast<double>(data[1]) - 128.0) / 12800.0;
    cohencell::CellDimensions cell = trial.cell;
    cell.a *= (data[0] & 0x80) != 0 ? 10.0 * scale : scale;
    cell.b *= scale;
    cell.c *= scale;
    settings.trialCell = cell;
    settings.wavelength = kWavelengths[data[2] % std::size(kWavelengths)];
    settings.tolerance = (static_cast<double>(data[3]) + 1.0) / 200.0;
    settings.correctionCode = cohencell::CorrectionCode{2 + (data[4] & 3)};
    const bool dSpacings = (data[4] & 4) != 0;
    settings.centring = (data[4] & 8) != 0 ? cohencell::Centring::P : trial.centring;
    settings.title = "fuzz";
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 6, size - 6);

    assign::PeakList list;
    try {
        list = assign::readPeakList(bytes, "fuzz.txt", dSpacings);
    } catch (const assign::PeakReadError&) {
        return 0;
    }
    if (data[5] != 0 && list.peaks.size() > data[5]) list.peaks.resize(data[5]);
    std::vector<assign::ObservedPeak> observed;
    if (!observedPeaks(list, settings.wavelength, observed)) return 0;
    settings.kAlpha2Partners = list.kind != assign::PositionKind::DSpacing;

    assign::AssignOutcome outcome;
    try {
        outcome = assign::assignPeaks(observed, settings);
    } catch (const assign::AssignError& e) {
        if (std::string_view(e.what()).empty()) fail("AssignError without a message");
        return 0;
    } catch (const cohencell::LineGenerationError& e) {
        if (std::string_view(e.what()).empty()) fail("LineGenerationError without a message");
        return 0;
    } catch (const std::exception& e) {
        fail(std::string("assignPeaks threw another exception: ") + e.what());
    }
    checkWrittenFile(outcome);
    return 0;
}
