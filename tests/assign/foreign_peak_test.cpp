// One peak of another phase near a line that the list does not show: it is
// the only peak within the first, wide window of that line, so it matches
// "exactly one line" and could enter the first refinement. The true lines
// must still get their published index, the foreign peak none, and the cell
// must stay the published one.
//
// Lines and cells from the published line lists: quartz PDF
// 46-1045 and corundum PDF 46-1212 (2-theta derived from the card d for
// 1.540598 A), silicon SRM 640e (certificate 2-theta, 1.5405929 A). Each
// foreign position lies outside the 0.05 degree tolerance of a line of the
// cell that the list leaves out, within its first window (Bragg's law with
// the published cell):
//   quartz   0 0 3 50.62, 1 0 3 55.33, 1 1 3 64.04 (a peak 0.4 degrees to
//            either side), 1 0 4 73.47 (above every listed line);
//   corundum 0 0 6 41.68, 2 0 2 46.18 (allowed by R -3 c, not in the list);
//   silicon  2 0 0 32.96, 2 2 2 58.85 (allowed by the F lattice alone; 58.80
//            only 0.053 degrees below it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "assignment.hpp"
#include "space_group.hpp"

namespace {

using namespace cohencell::assign;

struct Line { std::array<int, 3> hkl; double twoTheta; };

struct Material {
    const char* name;
    int system;
    const char* spaceGroup;  // nullptr: the centring letter alone
    char centring;
    double wavelength;
    double a, c;        // published
    double aEsd, cEsd;  // of an unweighted fit of the listed lines (the notes of the lists)
    double rounding;    // A: the published cell's last digit, and what the list's rounding can shift
    std::vector<Line> lines;
};

const Material kQuartz = {"quartz", 4, "P 32 2 1", 'P', 1.540598, 4.91344, 5.40524, 0.00015, 0.00029, 5e-5,
                          {{{1, 0, 0}, 20.860}, {{1, 0, 1}, 26.640}, {{1, 1, 0}, 36.544}, {{1, 0, 2}, 39.465},
                           {{1, 1, 1}, 40.301}, {{2, 0, 0}, 42.450}, {{1, 1, 2}, 50.138}, {{2, 1, 1}, 59.961},
                           {{2, 1, 2}, 67.744}, {{2, 0, 3}, 68.142}}};
const Material kCorundum = {"corundum", 4, "R -3 c", 'R', 1.540598, 4.7587, 12.9929, 0.00013, 0.00027, 5e-5,
                            {{{0, 1, 2}, 25.579}, {{1, 0, 4}, 35.154}, {{1, 1, 0}, 37.776}, {{1, 1, 3}, 43.357},
                             {{0, 2, 4}, 52.549}, {{1, 1, 6}, 57.496}, {{0, 1, 8}, 61.300}, {{2, 1, 4}, 66.522},
                             {{3, 0, 0}, 68.215}, {{1, 0, 10}, 76.868}, {{1, 1, 9}, 77.229}, {{0, 2, 10}, 89.000}}};
const Material kSilicon = {"silicon", 7, nullptr, 'F', 1.5405929, 5.431179, 5.431179, 0.000003, 0.000003, 3e-5,
                           {{{1, 1, 1}, 28.441}, {{2, 2, 0}, 47.300}, {{3, 1, 1}, 56.120}, {{4, 0, 0}, 69.126},
                            {{3, 3, 1}, 76.372}, {{4, 2, 2}, 88.025}, {{5, 1, 1}, 94.947}, {{4, 4, 0}, 106.701},
                            {{5, 3, 1}, 114.084}, {{6, 2, 0}, 127.534}, {{5, 3, 3}, 136.880}}};

// `lines`: the first lines of the list only (0: all), as a pattern measured
// to a lower angle gives them; fewer lines let one wrong peak pull further.
struct ForeignCase { const Material* material; std::size_t lines; double foreign; double trialScale; };

const ForeignCase kCases[] = {
    {&kQuartz, 0, 50.90, 1.0},     {&kQuartz, 0, 55.60, 1.0},     {&kQuartz, 0, 63.60, 1.0},
    {&kQuartz, 0, 64.45, 1.0},     {&kQuartz, 0, 73.00, 1.0},     {&kQuartz, 0, 64.45, 1.004},
    {&kQuartz, 0, 64.45, 0.996},   {&kCorundum, 5, 41.35, 1.0},   {&kCorundum, 5, 41.35, 0.996},
    {&kCorundum, 5, 41.95, 1.004}, {&kSilicon, 3, 59.20, 1.0},    {&kSilicon, 3, 58.40, 1.004},
    {&kSilicon, 4, 58.80, 0.996},
};

class ForeignPeak : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignPeak, NeitherTakesALineNorPullsTheCell) {
    const Material& m = *GetParam().material;
    const double foreign = GetParam().foreign, scale = GetParam().trialScale;
    const std::vector<Line> lines(m.lines.begin(),
                                  GetParam().lines == 0 ? m.lines.end() : m.lines.begin() + GetParam().lines);
    // The foreign peak in its place by 2-theta, weaker than the lines.
    std::vector<ObservedPeak> peaks;
    for (const Line& l : lines) peaks.push_back({l.twoTheta, 100.0, 0});
    std::size_t foreignAt = 0;
    while (foreignAt < peaks.size() && peaks[foreignAt].twoTheta < foreign) ++foreignAt;
    peaks.insert(peaks.begin() + static_cast<std::ptrdiff_t>(foreignAt), {foreign, 20.0, 0});
    AssignSettings s;
    s.wavelength = m.wavelength;
    s.crystalSystem = cohencell::CrystalSystem{m.system};
    s.trialCell = {m.a * scale, m.a * scale, m.c / scale, 90, 90, m.system == 4 ? 120.0 : 90.0};
    s.centring = *cohencell::centringFromLetter(std::string(1, m.centring));
    if (m.spaceGroup) s.allowed = findSpaceGroup(m.spaceGroup, cohencell::CrystalSystem{m.system})->allowed;
    s.title = m.name;
    const AssignOutcome out = assignPeaks(peaks, s);

    ASSERT_EQ(peaks.size(), out.peaks.size());
    EXPECT_EQ(PeakStatus::Unassigned, out.peaks[foreignAt].status) << m.name << " foreign peak at " << foreign;
    std::size_t line = 0;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        if (i == foreignAt) continue;
        const Line& l = lines[line++];
        const PeakAssignment& a = out.peaks[i];
        ASSERT_EQ(PeakStatus::Assigned, a.status) << m.name << " " << l.hkl[0] << l.hkl[1] << l.hkl[2] << ", foreign " << foreign;
        const cohencell::MillerIndex& got = a.candidates.front().hkl;
        EXPECT_EQ((std::array<int, 3>{got.h, got.k, got.l}), l.hkl) << m.name << ", foreign " << foreign;
    }
    ASSERT_TRUE(out.result.cell.has_value());
    // Three esd of this fit, or of the fit of the whole list when that is
    // larger, plus the rounding of the listed values.
    const auto& r = *out.result.cell;
    EXPECT_NEAR(m.a, r.a.value, 3.0 * std::max(r.a.esd, m.aEsd) + m.rounding) << m.name << ", foreign " << foreign;
    EXPECT_NEAR(m.c, r.c.value, 3.0 * std::max(r.c.esd, m.cEsd) + m.rounding) << m.name << ", foreign " << foreign;
    EXPECT_TRUE(out.warnings.empty()) << out.warnings.front();
}

INSTANTIATE_TEST_SUITE_P(NearAnUnobservedLine, ForeignPeak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ForeignCase>& test) {
                             std::string n = std::string(test.param.material->name) + "_" +
                                             (test.param.lines ? std::to_string(test.param.lines) + "lines_" : "") +
                                             std::to_string(static_cast<int>(std::lround(test.param.foreign * 100))) +
                                             "_trial" + std::to_string(static_cast<int>(std::lround(test.param.trialScale * 1000)));
                             return n;
                         });

}  // namespace
