// The peaks a list gives the assignment: d turned into 2-theta, the lines
// that cannot diffract left out, duplicates merged, 2-theta of another
// wavelength carried over; and --keep-indices on lines whose indices the
// file gives. Expected 2-theta come from Bragg's law worked outside the
// program (lambda = 2 d sin theta, rounded to 0.00001 degrees).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "keep_indices.hpp"
#include "observed_peaks.hpp"
#include "space_group.hpp"

namespace {

using cohencell::CorrectionCode;
using cohencell::CrystalSystem;
using namespace cohencell::assign;
using cohencell::MillerIndex;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(ASSIGN_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

PeakList twoThetaList(const std::vector<double>& positions) {
    PeakList list;
    int line = 0;
    for (double p : positions) {
        Peak peak;
        peak.position = p;
        peak.sourceLine = ++line;
        list.peaks.push_back(peak);
    }
    return list;
}

TEST(ObservedPeaks, LeaveOutTheLinesBeyondHalfTheWavelengthAndNameThem) {
    // The calibrant list runs to d = 0.70707928 A; at 1.5405929 A, lambda/2
    // is 0.77029645 A, so 7 1 1, 6 4 2 and 7 3 1 (lines 18-20) cannot diffract.
    const PeakList list = readPeakList(fixture("Si_SRM640e.D"), "Si_SRM640e.D", false);
    const ObservedList o = observedPeaks(list, 1.5405929, std::nan(""), 0.05, "Si_SRM640e.D");
    ASSERT_EQ(12u, o.peaks.size());
    EXPECT_DOUBLE_EQ(28.44101, o.peaks[0].twoTheta);
    EXPECT_DOUBLE_EQ(47.30041, o.peaks[1].twoTheta);
    EXPECT_DOUBLE_EQ(158.60277, o.peaks[11].twoTheta);
    EXPECT_EQ((MillerIndex{4, 4, 4}), *o.source[11].hkl);
    ASSERT_EQ(1u, o.warnings.size());
    EXPECT_EQ("Si_SRM640e.D: 3 of its 15 lines cannot diffract at 1.540593 A (d <= lambda/2 = 0.77030 A, or 2-theta "
              "outside 0-180 degrees) and are left out: line 18 (d = 0.7605172 A), line 19 (d = 0.7257718 A) and "
              "line 20 (d = 0.7070793 A)",
              o.warnings[0]);
    PeakList none = list;
    none.peaks.erase(none.peaks.begin(), none.peaks.begin() + 12);
    EXPECT_THROW(observedPeaks(none, 1.5405929, std::nan(""), 0.05, "F"), std::runtime_error);
}

TEST(ObservedPeaks, LeaveOutTwoThetaOutsideTheHalfCircle) {
    const ObservedList o = observedPeaks(twoThetaList({28.441, 0.0, 185.0, -3.0, 180.0}), 1.5405929, std::nan(""), 0.05, "P");
    ASSERT_EQ(1u, o.peaks.size());
    ASSERT_EQ(1u, o.warnings.size());
    EXPECT_NE(std::string::npos, o.warnings[0].find("4 of its 5 lines cannot diffract")) << o.warnings[0];
    EXPECT_NE(std::string::npos, o.warnings[0].find("line 2 (2-theta 0), line 3 (2-theta 185), line 4 (2-theta -3) and 1 more"))
        << o.warnings[0];
}

struct DuplicateCase {
    std::vector<double> positions;
    std::vector<double> kept;
    const char* named;  // the warning's list; "" none
};

TEST(ObservedPeaks, MergeAPeakListedTwiceIntoItsFirst) {
    // The limit: a tenth of the 0.05 degree tolerance, 0.005 degrees.
    const DuplicateCase cases[] = {
        {{47.300, 28.441, 47.304}, {47.300, 28.441}, "line 3 into line 1 (47.3040 and 47.3000 deg)"},
        {{47.304, 47.300}, {47.304}, "line 2 into line 1 (47.3000 and 47.3040 deg)"},
        {{47.300, 47.306}, {47.300, 47.306}, ""},
        {{47.300, 47.304, 47.308}, {47.300, 47.308}, "line 2 into line 1 (47.3040 and 47.3000 deg)"},
        {{28.441, 28.441, 28.441}, {28.441},
         "line 2 into line 1 (28.4410 and 28.4410 deg) and line 3 into line 1 (28.4410 and 28.4410 deg)"},
    };
    for (const DuplicateCase& c : cases) {
        const ObservedList o = observedPeaks(twoThetaList(c.positions), 1.5405929, std::nan(""), 0.05, "P");
        std::vector<double> kept;
        for (const ObservedPeak& p : o.peaks) kept.push_back(p.twoTheta);
        EXPECT_EQ(c.kept, kept) << c.named;
        if (*c.named == '\0') {
            EXPECT_TRUE(o.warnings.empty());
            continue;
        }
        ASSERT_EQ(1u, o.warnings.size()) << c.named;
        EXPECT_EQ(o.warnings[0].size() - std::string(c.named).size(), o.warnings[0].rfind(c.named)) << o.warnings[0];
        EXPECT_NE(std::string::npos, o.warnings[0].find("merged (2-theta within 0.0050 deg, a tenth of the tolerance"));
    }
}

TEST(ObservedPeaks, MergeEveryRepeatOfAPeakAndNoTwoLinesOnSimulatedLists) {
    // Silicon's eleven lines (SRM 640e, 0.05 degree tolerance): each peak
    // placed with a profile fit's error (sigma 0.015 degrees) and, in one
    // list of three, listed again as a second scan gives it (repeatability
    // sigma 0.001 degrees). The truth is known: every repeat must merge into
    // its peak, and no two lines into one.
    const std::vector<double> lines = {28.441, 47.300, 56.120, 69.126, 76.372, 88.025,
                                       94.947, 106.701, 114.084, 127.534, 136.880};
    std::mt19937 random(20240611);
    std::normal_distribution<double> fit(0.0, 0.015), repeat(0.0, 0.001);
    int repeats = 0, merged = 0, wrong = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<double> positions;
        std::vector<int> truth;  // the line of each peak
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double p = lines[i] + fit(random);
            positions.push_back(p);
            truth.push_back(static_cast<int>(i));
            if (trial % 3 == 0) {
                positions.push_back(p + repeat(random));
                truth.push_back(static_cast<int>(i));
                ++repeats;
            }
        }
        const ObservedList o = observedPeaks(twoThetaList(positions), 1.5405929, std::nan(""), 0.05, "P");
        merged += static_cast<int>(positions.size() - o.peaks.size());
        // Each line keeps exactly one peak.
        std::vector<int> kept(lines.size(), 0);
        for (const Peak& p : o.source) ++kept[static_cast<std::size_t>(truth[static_cast<std::size_t>(p.sourceLine - 1)])];
        for (int k : kept) wrong += k != 1;
    }
    EXPECT_EQ(repeats, merged);
    EXPECT_EQ(0, wrong);
}

TEST(ObservedPeaks, CarryTwoThetaOfTheFilesWavelengthToTheRuns) {
    // The DIF's 2-theta are for 1.541838 A: 32.10 is d = 2.7883747 A, and
    // 32.07349 degrees at 1.540598 A; 77.72 becomes 77.64576.
    const PeakList list = readPeakList(fixture("zincite-layout.dif"), "Z", false);
    const ObservedList o = observedPeaks(list, 1.540598, list.stated.wavelength, 0.05, "Z");
    ASSERT_EQ(11u, o.peaks.size());
    EXPECT_DOUBLE_EQ(32.07349, o.peaks.front().twoTheta);
    EXPECT_DOUBLE_EQ(77.64576, o.peaks.back().twoTheta);
    ASSERT_EQ(1u, o.warnings.size());
    EXPECT_EQ("Z: its 2-theta are for the wavelength it states, 1.541838 A; they are taken to 1.540598 A through their "
              "d (Bragg's law at each wavelength)",
              o.warnings[0]);
    // At its own wavelength they stand as written.
    EXPECT_DOUBLE_EQ(32.10, observedPeaks(list, 1.541838, list.stated.wavelength, 0.05, "Z").peaks.front().twoTheta);
}

// Silicon, SRM 640e certificate 2-theta at 1.5405929 A, with the file's
// indices; a = 5.431179 A.
struct KeptLine { double twoTheta; std::optional<MillerIndex> hkl; };

AssignOutcome keep(const std::vector<KeptLine>& lines, const char* spaceGroup) {
    std::vector<ObservedPeak> peaks;
    std::vector<std::optional<MillerIndex>> hkl;
    std::vector<std::string> labels;
    for (const KeptLine& l : lines) {
        peaks.push_back({l.twoTheta, 100.0, static_cast<int>(peaks.size()) + 1});
        hkl.push_back(l.hkl);
        labels.push_back("line " + std::to_string(peaks.size()));
    }
    AssignSettings s;
    s.wavelength = 1.5405929;
    s.crystalSystem = CrystalSystem::Cubic;
    s.trialCell = {5.40, 5.40, 5.40, 90, 90, 90};  // the indices need no close trial cell
    s.centring = cohencell::Centring::F;
    std::string absences = "the F lattice";
    if (spaceGroup != nullptr) {
        s.allowed = findSpaceGroup(spaceGroup, CrystalSystem::Cubic)->allowed;
        absences = spaceGroup;
    }
    s.title = "kept";
    return keepIndices(peaks, hkl, labels, s, absences);
}

const std::vector<KeptLine> kSilicon = {
    {28.441, MillerIndex{1, 1, 1}}, {47.300, MillerIndex{2, 2, 0}}, {56.120, MillerIndex{3, 1, 1}},
    {69.126, MillerIndex{4, 0, 0}}, {76.372, MillerIndex{3, 3, 1}}, {88.025, MillerIndex{4, 2, 2}},
    {94.947, MillerIndex{5, 1, 1}}, {106.701, MillerIndex{4, 4, 0}},
};

TEST(KeepIndices, WritesTheFilesIndicesAndRefinesTheCellFromThem) {
    const AssignOutcome out = keep(kSilicon, "F d -3 m");
    ASSERT_TRUE(out.result.cell);
    EXPECT_NEAR(5.431179, out.result.cell->a.value, 3 * out.result.cell->a.esd + 5e-6);
    ASSERT_EQ(kSilicon.size(), out.problem.lines.size());
    for (std::size_t i = 0; i < kSilicon.size(); ++i) {
        EXPECT_EQ(kSilicon[i].hkl->h, out.problem.lines[i].h);
        EXPECT_EQ(kSilicon[i].hkl->l, out.problem.lines[i].l);
        EXPECT_EQ(1.0, out.problem.lines[i].weight);
        EXPECT_EQ(PeakStatus::Assigned, out.peaks[i].status);
    }
    EXPECT_TRUE(out.converged);
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
}

TEST(KeepIndices, FlagsAForbiddenIndexAndAnIndexTheCellPlacesElsewhere) {
    std::vector<KeptLine> lines = kSilicon;
    lines.push_back({32.960, MillerIndex{2, 0, 0}});     // allowed by F, forbidden by F d -3 m
    lines.push_back({114.084, MillerIndex{5, 3, 3}});    // 5 3 1's peak; 5 3 3 lies at 136.88 degrees
    lines.push_back({127.534, std::nullopt});            // no index
    const AssignOutcome out = keep(lines, "F d -3 m");
    ASSERT_EQ(11u, out.peaks.size());
    EXPECT_EQ(PeakStatus::Flagged, out.peaks[8].status);
    EXPECT_EQ("index forbidden by F d -3 m", out.peaks[8].hint);
    EXPECT_EQ(PeakStatus::Flagged, out.peaks[9].status);
    EXPECT_EQ(0u, out.peaks[9].hint.find("22.79")) << out.peaks[9].hint;  // 136.880 - 114.084 = 22.796
    EXPECT_EQ(PeakStatus::Unassigned, out.peaks[10].status);
    EXPECT_EQ("no index in the file", out.peaks[10].hint);
    EXPECT_FALSE(out.peaks[10].written);
    // Both flagged lines are written with weight 0 after the allowed ones;
    // the cell is the eight lines'.
    ASSERT_EQ(10u, out.problem.lines.size());
    EXPECT_EQ(1.0, out.problem.lines[7].weight);
    EXPECT_EQ(0.0, out.problem.lines[8].weight);
    EXPECT_EQ(0.0, out.problem.lines[9].weight);
    EXPECT_NEAR(5.431179, out.result.cell->a.value, 3 * out.result.cell->a.esd + 5e-6);
    ASSERT_EQ(2u, out.warnings.size());
    EXPECT_EQ(0u, out.warnings[0].find("2 of the file's indices are written with weight 0 and left out of the "
                                       "refinement: line 9 (2 0 0, index forbidden by F d -3 m); line 10 (5 3 3, 22.79"))
        << out.warnings[0];
    EXPECT_EQ("1 line has no index in the file and is not written", out.warnings[1]);
    // With the F lattice alone 2 0 0 is allowed, and its peak fits.
    const AssignOutcome lattice = keep(lines, nullptr);
    EXPECT_EQ(PeakStatus::Assigned, lattice.peaks[8].status);
}

TEST(KeepIndices, RefusesAFileWhoseIndicesAreAllForbidden) {
    // 0 k l with k + l = 4n: 2 0 0 and 4 2 0 are absent from F d -3 m.
    EXPECT_THROW(keep({{32.96, MillerIndex{2, 0, 0}}, {76.67, MillerIndex{4, 2, 0}}}, "F d -3 m"), AssignError);
}

}  // namespace
