// cohencell-assign end to end on published line lists of real materials:
// the indices stripped, the list written in every peak format the program
// reads, an impurity peak added, a trial cell 0.5 % off. Each run must give
// at least 95 % of the lines their published index (or one of the same d),
// no line a wrong one, leave the impurity out of the .TRV, and the .TRV must
// refine with cohencell to the published cell within a few esd.
//
// The lines and cells are those of the shared line lists: silicon from the
// NIST SRM 640e certificate (2-theta for Cu Kalpha1 = 1.5405929 A), quartz,
// corundum and indium from their powder-diffraction cards (d; 2-theta
// derived for 1.540598 A). Expected esds are those of an unweighted fit of
// the same lines, as the notes kept with the lists give them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "published_lists.hpp"

namespace {

using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;

using published::Line;
using published::Material;
using published::materials;

constexpr double kPi = 3.14159265358979323846;

double dOfTwoTheta(double twoTheta, double wavelength) { return wavelength / (2.0 * std::sin(twoTheta / 2.0 * kPi / 180.0)); }

double dOf(const Material& m, const Line& l) { return l.d > 0.0 ? l.d : dOfTwoTheta(l.twoTheta, m.wavelength); }

// One peak of the file: the published line or the impurity.
struct FilePeak { double twoTheta, d, intensity; };

std::vector<FilePeak> peaksOf(const Material& m) {
    std::vector<FilePeak> peaks;
    for (const Line& l : m.lines) peaks.push_back({l.twoTheta, dOf(m, l), l.intensity});
    // The impurity in the middle, so that a d list still falls from first to last.
    peaks.insert(peaks.begin() + 3, {m.impurityTwoTheta, dOfTwoTheta(m.impurityTwoTheta, m.wavelength), 20});
    return peaks;
}

std::string fmt(const char* pattern, double a, double b = 0, double c = 0) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

std::string withDecimalComma(std::string s) {
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

struct Format {
    const char* name;
    bool dList;          // the file gives d
    bool useSpaceGroup;  // --space-group in place of --lattice
    std::function<std::string(const std::vector<FilePeak>&)> write;
};

const std::vector<Format>& formats() {
    static const std::vector<Format> f = {
        {"plain 2-theta", false, false, [](const std::vector<FilePeak>& p) {
             std::string s = "# 2-theta  intensity\n";
             for (const FilePeak& x : p) s += fmt("%.4f %.0f\n", x.twoTheta, x.intensity);
             return s;
         }},
        {"plain d", true, false, [](const std::vector<FilePeak>& p) {
             std::string s;
             for (const FilePeak& x : p) s += fmt("%.5f %.0f 0.08\n", x.d, x.intensity);
             return s;
         }},
        {"HighScore CSV", false, true, [](const std::vector<FilePeak>& p) {
             std::string s = "Pos. [\xC2\xB0" "2Th.],Height [cts],FWHM Left [\xC2\xB0" "2Th.],d-spacing [\xC3\x85],Rel. Int. [%]\r\n";
             for (const FilePeak& x : p) s += fmt("%.4f,%.2f,0.0800,", x.twoTheta, x.intensity * 15.0) + fmt("%.5f,%.2f\r\n", x.d, x.intensity);
             return s;
         }},
        {"semicolon, decimal commas", false, false, [](const std::vector<FilePeak>& p) {
             std::string s = "2Theta;Intensity;FWHM\n";
             for (const FilePeak& x : p) s += withDecimalComma(fmt("%.4f(2);%.1f;0.08\n", x.twoTheta, x.intensity));
             return s;
         }},
        {"TSV of d", true, true, [](const std::vector<FilePeak>& p) {
             std::string s = "d-spacing\tRel. Int. [%]\n";
             for (const FilePeak& x : p) s += fmt("%.5f\t%.0f\n", x.d, x.intensity);
             return s;
         }},
        {"Fityk info peaks", false, false, [](const std::vector<FilePeak>& p) {
             std::string s = "# PeakType\tCenter\tHeight\tArea\tFWHM\tparameters...\n";
             int n = 0;
             for (const FilePeak& x : p)
                 s += "%_" + std::to_string(++n) + "  Gaussian\t" +
                      fmt("%.4f \t%.1f \t%.3f \t", x.twoTheta, x.intensity, x.intensity * 0.0852) +
                      fmt("0.08 \t%.1f %.4f 0.04\n", x.intensity, x.twoTheta);
             return s;
         }},
        {"pdCIF DDL1", false, true, [](const std::vector<FilePeak>& p) {
             std::string s = "data_peaks\n_pd_block_id peaks\nloop_\n_pd_peak_id\n_pd_peak_2theta_centroid\n_pd_peak_intensity\n";
             int n = 0;
             for (const FilePeak& x : p) s += std::to_string(++n) + fmt(" %.4f(3) %.0f\n", x.twoTheta, x.intensity);
             return s;
         }},
        {"pdCIF DDLm", true, false, [](const std::vector<FilePeak>& p) {
             std::string s = "#\\#CIF_2.0\ndata_peaks\nloop_\n_pd_peak.id\n_pd_peak.d_spacing\n_pd_peak.pk_height\n";
             int n = 0;
             for (const FilePeak& x : p) s += std::to_string(++n) + fmt(" %.5f %.0f\n", x.d, x.intensity);
             return s;
         }},
    };
    return f;
}

struct TrvLine { std::array<int, 3> hkl; double twoTheta, weight; };

std::vector<TrvLine> trvLines(const std::string& text) {
    std::vector<TrvLine> out;
    const auto lines = splitLines(text);
    for (std::size_t i = 4; i < lines.size(); ++i) {
        TrvLine l{};
        if (std::sscanf(lines[i].c_str(), "%d %d %d %lf %lf", &l.hkl[0], &l.hkl[1], &l.hkl[2], &l.twoTheta, &l.weight) == 5)
            out.push_back(l);
    }
    return out;
}

double qOf(const Material& m, const std::array<int, 3>& i) {
    const double h = i[0], k = i[1], l = i[2];
    if (m.system == 4) return 4.0 / 3.0 * (h * h + k * k + h * k) / (m.a * m.a) + l * l / (m.c * m.c);
    return (h * h + k * k) / (m.a * m.a) + l * l / (m.c * m.c);
}

// a and c of the "Refined Cell Dimensions" block of a cohencell report.
bool refinedCell(const std::string& report, double& a, double& c) {
    const auto lines = splitLines(report);
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        if (lines[i].find("Refined Cell Dimensions") != std::string::npos && lines[i].find("Cohen") == std::string::npos) {
            double b = 0;
            return std::sscanf(lines[i + 2].c_str(), " a = %lf A, b = %lf A, c = %lf", &a, &b, &c) == 3;
        }
    return false;
}

struct Run { const Material* material; const Format* format; int index; };

void PrintTo(const Run& r, std::ostream* os) { *os << r.material->name << " as " << r.format->name; }

std::vector<Run> allRuns() {
    std::vector<Run> runs;
    int i = 0;
    for (const Material& m : materials())
        for (const Format& f : formats()) runs.push_back({&m, &f, i++});
    return runs;
}

class PublishedLists : public ::testing::TestWithParam<Run> {};

TEST_P(PublishedLists, AreIndexedAndRefineToThePublishedCell) {
    const Material& m = *GetParam().material;
    const Format& f = *GetParam().format;
    TempDir dir;
    writeFile(dir.path() / "peaks.txt", f.write(peaksOf(m)));
    // 0.5 % off, a and c in opposite directions, the sign alternating between runs.
    const double sign = GetParam().index % 2 == 0 ? 1.0 : -1.0;
    const double a = m.a * (1.0 + sign * 0.005), c = m.system == 7 ? a : m.c * (1.0 - sign * 0.005);
    const double gamma = m.system == 4 ? 120.0 : 90.0;
    std::vector<std::string> args = {"peaks.txt", "--wavelength", fmt("%.7f", m.wavelength), "--system",
                                     std::to_string(m.system), "--cell", fmt("%.5f", a), fmt("%.5f", a), fmt("%.5f", c),
                                     "90", "90", fmt("%.0f", gamma), "-o", "ASSIGNED.TRV"};
    if (f.useSpaceGroup) args.insert(args.end(), {"--space-group", m.spaceGroup});
    else args.insert(args.end(), {"--lattice", m.lattice});
    const auto run = runBinaryWithArguments(ASSIGN_BINARY, args, dir.path(), "");
    ASSERT_EQ(0, run.status) << run.err << run.out;

    const std::vector<TrvLine> written = trvLines(readFile(dir.path() / "ASSIGNED.TRV"));
    int right = 0, wrong = 0, exact = 0;
    for (const Line& l : m.lines) {
        // The 2-theta the program must write: as in the file, or from the d in it.
        const double twoTheta = f.dList ? 2.0 * std::asin(m.wavelength / (2.0 * std::stod(fmt("%.5f", dOf(m, l))))) * 180.0 / kPi
                                        : l.twoTheta;
        for (const TrvLine& w : written) {
            if (std::fabs(w.twoTheta - twoTheta) > 2e-4) continue;
            const bool same = w.hkl == l.hkl || std::fabs(qOf(m, w.hkl) - qOf(m, l.hkl)) <= 1e-9 * qOf(m, l.hkl);
            if (same && w.weight == 1.0) ++right;
            if (w.hkl == l.hkl) ++exact;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << "published " << l.hkl[0] << ' ' << l.hkl[1] << ' ' << l.hkl[2] << " written as "
                              << w.hkl[0] << ' ' << w.hkl[1] << ' ' << w.hkl[2];
            }
        }
        EXPECT_FALSE(std::fabs(m.impurityTwoTheta - twoTheta) < 1.0);
    }
    RecordProperty("lines_correct", right);
    RecordProperty("labels_as_published", exact);
    RecordProperty("lines_published", static_cast<int>(m.lines.size()));
    EXPECT_GE(right, 0.95 * m.lines.size()) << run.out;
    EXPECT_EQ(0, wrong) << run.out;
    EXPECT_EQ(m.lines.size(), written.size()) << "the impurity is written, or a line is missing\n" << run.out;
    for (const TrvLine& w : written) EXPECT_GT(std::fabs(w.twoTheta - m.impurityTwoTheta), 0.5);

    // cohencell refines the written file as it stands.
    const auto refined = testing_support::runBinary(COHENCELL_BINARY, dir.path(), "ASSIGNED\nASSIGNED\n2\n");
    ASSERT_EQ(0, refined.status) << refined.err;
    double ra = 0, rc = 0;
    ASSERT_TRUE(refinedCell(readFile(dir.path() / "ASSIGNED.OUT"), ra, rc));
    // Three standard errors of the fit, plus the report's printing and the
    // published value's rounding (as the shipped examples are checked).
    const double print = 0.000005;
    EXPECT_NEAR(m.a, ra, 3.0 * (m.aEsd + print) + print + m.aRounding) << m.name;
    EXPECT_NEAR(m.c, rc, 3.0 * (m.cEsd + print) + print + m.cRounding) << m.name;
}

INSTANTIATE_TEST_SUITE_P(EveryMaterialAndFormat, PublishedLists, ::testing::ValuesIn(allRuns()),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             std::string n = std::string(info.param.material->name) + "_" + info.param.format->name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
