// cohencell-assign end to end on line lists read with the errors of a real
// instrument and from a trial cell well off: the four published lists of the
// project (with their foreign peak) and twelve lists simulated from
// published cells, each as a peak file
//   - with a zero error of 0.10 degrees and the trial cell 0.5 % and 1.5 % off,
//   - with zero errors of +0.15 and -0.15 degrees (trial 0.5 % off),
//   - with a specimen displacement of 0.3 mm (R = 173 mm, trial 0.5 % off),
//   - without an error and the trial cell 2 % off.
// Every peak the same list without the error assigns (from the same trial
// cell; from the published cell for the 2 % case) must be assigned, to a line
// of the same d; the foreign peak must stay out; and the written file,
// refined by the real cohencell with the command the run prints, must give
// the cell within 3 esd of the truth.
//
// The errors are those cohencell refines (its Zero and SSD): a line at
// 2-theta0 is observed at 2-theta0 - zero + (360/pi)(ssd/R) cos(theta)
// (tests/support/simulated_lines.hpp). The simulated lists are the lines of
// each cell from 20 to 120 degrees (Cu K-alpha1) that lie 0.15 degrees or
// more from their neighbours, at most 30, with 2-theta to 0.001 degree as
// published tables give them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "../support/simulated_lines.hpp"
#include "published_lists.hpp"
#include "space_group.hpp"

namespace {

using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;
namespace sim = cohencell::simulation;

constexpr double kPi = 3.14159265358979323846;

struct List {
    std::string name;
    int system = 0;
    std::string spaceGroup;  // for --space-group
    double wavelength = sim::kCuKAlpha1;
    double a = 0, c = 0;           // the truth, Angstrom
    double aRounding = 0, cRounding = 0;  // of the published values
    std::vector<double> twoTheta;  // error-free, degrees
    std::vector<double> intensity;
    double foreign = 0;            // a peak of another phase (0: none)
};

// Published cells beside those of simulated_lines.hpp (the cards' values).
struct Extra {
    const char* name;
    int system;
    const char* spaceGroup;
    double a, c;
};

const Extra kExtras[] = {
    {"zincite PDF 36-1451", 4, "P 63 m c", 3.24982, 5.20661},
    {"periclase PDF 45-946", 7, "F m -3 m", 4.2112, 4.2112},
    {"halite PDF 5-628", 7, "F m -3 m", 5.6402, 5.6402},
    {"anatase PDF 21-1272", 6, "I 41/a m d", 3.7852, 9.5139},
    {"calcite PDF 5-586", 4, "R -3 c", 4.9896, 17.0610},
    {"aluminium PDF 4-787", 7, "F m -3 m", 4.0494, 4.0494},
};

// The simulated materials' space groups, for --space-group, in the order of
// sim::materials().
const char* const kSimulatedGroups[] = {"F d -3 m", "P m -3 m", "P 32 2 1", "R -3 c", "P 42/m n m", "I 4/m m m"};

List simulatedList(const std::string& name, int system, const std::string& group, const cohencell::CellDimensions& cell,
                   const cohencell::ReflectionFilter& allowed) {
    cohencell::LineSettings ls;
    ls.cell = cell;
    ls.wavelength = sim::kCuKAlpha1;
    ls.allowed = allowed;
    const std::vector<cohencell::CalculatedLine> lines = cohencell::generateLinesToTwoTheta(ls, 120.0);
    List l;
    l.name = name;
    l.system = system;
    l.spaceGroup = group;
    l.a = cell.a;
    l.c = cell.c;
    for (std::size_t i = 0; i < lines.size() && l.twoTheta.size() < 30; ++i) {
        if (lines[i].twoTheta < 20.0) continue;
        const bool apart = (i == 0 || lines[i].twoTheta - lines[i - 1].twoTheta >= 0.15) &&
                           (i + 1 == lines.size() || lines[i + 1].twoTheta - lines[i].twoTheta >= 0.15);
        if (!apart) continue;
        l.twoTheta.push_back(std::round(lines[i].twoTheta * 1000.0) / 1000.0);
        l.intensity.push_back(100.0);
    }
    return l;
}

const std::vector<List>& lists() {
    static const std::vector<List> all = [] {
        std::vector<List> out;
        for (const published::Material& m : published::materials()) {
            List l;
            l.name = std::string(m.name) + " (published)";
            l.system = m.system;
            l.spaceGroup = m.spaceGroup;
            l.wavelength = m.wavelength;
            l.a = m.a;
            l.c = m.c;
            l.aRounding = m.aRounding;
            l.cRounding = m.cRounding;
            for (const published::Line& x : m.lines) {
                l.twoTheta.push_back(x.twoTheta);
                l.intensity.push_back(x.intensity);
            }
            l.foreign = m.impurityTwoTheta;
            out.push_back(l);
        }
        // The lines of each cell that its space group (as gemmi's tables give
        // it, and the runs name it with --space-group) and its structure
        // (simulated_lines.hpp: silicon's 2 2 2 is absent by the atoms'
        // positions, not by the group) both allow.
        const std::vector<sim::Material> simulated = sim::materials();
        for (std::size_t i = 0; i < simulated.size(); ++i) {
            const sim::Material& m = simulated[i];
            const auto group = cohencell::assign::findSpaceGroup(kSimulatedGroups[i], m.system);
            const cohencell::ReflectionFilter own = m.allowed, ofGroup = group->allowed;
            const cohencell::Centring centring = m.centring;
            const auto allowed = [own, ofGroup, centring](const cohencell::MillerIndex& x) {
                return ofGroup(x) && (own ? own(x) : cohencell::isAllowedByCentring(centring, x));
            };
            out.push_back(simulatedList(m.name, cohencell::codeOf(m.system), kSimulatedGroups[i], m.cell, allowed));
        }
        for (const Extra& e : kExtras) {
            const auto group = cohencell::assign::findSpaceGroup(e.spaceGroup, cohencell::CrystalSystem{e.system});
            const double gamma = e.system == 4 ? 120.0 : 90.0;
            out.push_back(simulatedList(e.name, e.system, e.spaceGroup, {e.a, e.a, e.c, 90, 90, gamma}, group->allowed));
        }
        return out;
    }();
    return all;
}

// Lists whose truth no assignment can reach, and what is checked instead.
//  - The indium card's eight lines disagree among themselves by some two
//    esd (its a lies 0.0013 A above what they give): with an instrumental
//    error added, the engine's rule finds that the lines call for a term but
//    that code 5 refines an implausible one (a zero error of some 5
//    degrees), and keeps code 2, whose cell then carries the error (and at
//    0.15 degrees or 0.3 mm loses lines to it). The run must say so in a
//    warning.
//  - Silicon's nine lines rounded to 0.001 degree happen to give a code-5
//    cell 3.6 of its esds from the truth (about 1 % of roundings do so with
//    6 degrees of freedom), and the F-test calls for code 5 even without an
//    error (p = 0.033). With an error the cell must be the one code 5 gives
//    the list without it, which shows the error taken out whole.
bool carriesTheError(const List& l, double zero, double ssd) {
    return l.name == "indium (published)" && (zero != 0.0 || ssd != 0.0);
}
bool roundingFluke(const List& l) { return l.name == "silicon SRM 640e"; }

struct Condition {
    const char* name;
    double zero, ssd;   // degrees, mm: what cohencell refines
    double trialOff;    // relative, a and c in opposite directions
    bool fromPublished;  // compare with the list assigned from the published cell
};

const Condition kConditions[] = {
    {"zero_0_10_trial_0_5", 0.10, 0.0, 0.005, false},   {"zero_0_10_trial_1_5", 0.10, 0.0, 0.015, false},
    {"zero_plus_0_15", 0.15, 0.0, 0.005, false},        {"zero_minus_0_15", -0.15, 0.0, 0.005, false},
    {"displacement_0_3_mm", 0.0, 0.3, 0.005, false},    {"trial_2_percent_off", 0.0, 0.0, 0.02, true},
};

std::string number(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

struct Assigned {
    int peak;
    std::array<int, 3> hkl;
};

struct AssignRun {
    int status = -1;
    std::string err;
    nlohmann::json json;
};

// One run of cohencell-assign on the list, observed with the errors, from the trial cell.
AssignRun assign(const TempDir& dir, const List& l, double zero, double ssd, double off, double sign, const std::string& tag) {
    std::string text = "# 2-theta intensity\n";
    std::vector<std::pair<double, double>> peaks;
    for (std::size_t i = 0; i < l.twoTheta.size(); ++i)
        peaks.emplace_back(sim::observed(l.twoTheta[i], {zero, ssd, 0.0}, 0.0), l.intensity[i]);
    if (l.foreign > 0.0) peaks.emplace_back(sim::observed(l.foreign, {zero, ssd, 0.0}, 0.0), 20.0);
    std::sort(peaks.begin(), peaks.end());
    for (const auto& [t, i] : peaks) text += number("%.4f", t) + number(" %.0f\n", i);
    writeFile(dir.path() / (tag + ".xy"), text);
    const double a = l.a * (1.0 + sign * off), c = l.system == 7 ? a : l.c * (1.0 - sign * off);
    const std::vector<std::string> args = {tag + ".xy", "--wavelength", number("%.7f", l.wavelength), "--system",
                                           std::to_string(l.system), "--cell", number("%.6f", a), number("%.6f", a),
                                           number("%.6f", c), "90", "90", l.system == 4 ? "120" : "90",
                                           "--space-group", l.spaceGroup, "-o", tag + ".TRV", "--json", tag + ".json"};
    const auto r = runBinaryWithArguments(ASSIGN_BINARY, args, dir.path(), "");
    AssignRun out;
    out.status = r.status;
    out.err = r.err;
    if (r.status == 0) out.json = nlohmann::json::parse(readFile(dir.path() / (tag + ".json")));
    return out;
}

// The peaks (numbered in 2-theta order) assigned, with their index.
std::vector<Assigned> assignedOf(const nlohmann::json& j) {
    std::vector<Assigned> out;
    for (const auto& p : j["peaks"])
        if (p["status"] == "assigned") out.push_back({p["peak"].get<int>(), p["hkl"].get<std::array<int, 3>>()});
    return out;
}

double qOf(int system, double a, double c, const std::array<int, 3>& m) {
    const double h = m[0], k = m[1], l = m[2];
    if (system == 4) return 4.0 / 3.0 * (h * h + k * k + h * k) / (a * a) + l * l / (c * c);
    return (h * h + k * k) / (a * a) + l * l / (c * c);
}

// a, c and their esds from a cohencell report.
bool reportCell(const std::string& report, double& a, double& c, double& ea, double& ec) {
    const auto lines = splitLines(report);
    for (std::size_t i = 0; i + 3 < lines.size(); ++i)
        if (lines[i].find("Refined Cell Dimensions") != std::string::npos && lines[i].find("Cohen") == std::string::npos) {
            double b = 0, eb = 0;
            return std::sscanf(lines[i + 2].c_str(), " a = %lf A, b = %lf A, c = %lf", &a, &b, &c) == 3 &&
                   std::sscanf(lines[i + 3].c_str(), " Std. Errors in a, b and c are %lf, %lf and %lf", &ea, &eb, &ec) == 3;
        }
    return false;
}

struct Case {
    const List* list;
    const Condition* condition;
    int index;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.list->name << ", " << c.condition->name; }

std::vector<Case> allCases() {
    std::vector<Case> out;
    int i = 0;
    for (const Condition& c : kConditions)
        for (const List& l : lists()) out.push_back({&l, &c, i++});
    return out;
}

class InstrumentErrors : public ::testing::TestWithParam<Case> {};

TEST_P(InstrumentErrors, LoseNoLineAndRefineToTheTruthWithThePrintedCommand) {
    const List& l = *GetParam().list;
    const Condition& k = *GetParam().condition;
    const double sign = GetParam().index % 2 == 0 ? 1.0 : -1.0;
    TempDir dir;
    const AssignRun clean = assign(dir, l, 0.0, 0.0, k.fromPublished ? 0.0 : k.trialOff, sign, "CLEAN");
    ASSERT_EQ(0, clean.status) << clean.err;
    const AssignRun run = assign(dir, l, k.zero, k.ssd, k.trialOff, sign, "ERR");
    ASSERT_EQ(0, run.status) << run.err;

    if (carriesTheError(l, k.zero, k.ssd)) {
        EXPECT_TRUE(run.json["assessment"]["instrument_unresolved"].get<bool>()) << run.json["correction"]["reason"];
        EXPECT_NE(std::string::npos, run.err.find("warning: the lines call for a zero error or a specimen displacement"))
            << run.err;
        return;
    }
    // Every peak assigned without the error is assigned with it, to a line
    // of the same d; the foreign peak stays out.
    const std::vector<Assigned> before = assignedOf(clean.json), after = assignedOf(run.json);
    ASSERT_GE(before.size(), l.twoTheta.size() * 9 / 10) << "the list without the error";
    for (const Assigned& b : before) {
        const auto found = std::find_if(after.begin(), after.end(), [&](const Assigned& x) { return x.peak == b.peak; });
        ASSERT_NE(found, after.end()) << "peak " << b.peak << " is lost\n" << run.json["iterations"].dump();
        const double q0 = qOf(l.system, l.a, l.c, b.hkl), q1 = qOf(l.system, l.a, l.c, found->hkl);
        EXPECT_NEAR(q0, q1, 1e-9 * q0) << "peak " << b.peak;
    }
    if (l.foreign > 0.0) {
        for (const auto& p : run.json["peaks"]) {
            if (std::fabs(p["two_theta"].get<double>() - sim::observed(l.foreign, {k.zero, k.ssd, 0.0}, 0.0)) < 0.001) {
                EXPECT_EQ("unassigned", p["status"]);
            }
        }
    }
    EXPECT_EQ("sound", run.json["assessment"]["verdict"]) << run.json["assessment"]["summary"];

    // The printed command, run: the cell within 3 esd of the truth (plus the
    // report's printing and the published values' rounding).
    std::istringstream command(run.json["refine_command"].get<std::string>());
    std::vector<std::string> words;
    for (std::string w; command >> w;) words.push_back(w);
    ASSERT_GE(words.size(), 4u);
    ASSERT_EQ("cohencell", words[0]);
    ASSERT_EQ("ERR.TRV", words[1]);
    words.erase(words.begin());
    const auto refined = runBinaryWithArguments(COHENCELL_BINARY, words, dir.path(), "");
    ASSERT_EQ(0, refined.status) << refined.err;
    double a = 0, c = 0, ea = 0, ec = 0;
    ASSERT_TRUE(reportCell(readFile(dir.path() / "ERR.OUT"), a, c, ea, ec));
    const double print = 0.000005;
    if (roundingFluke(l)) {
        // The error-free list's file, refined with the same code.
        words[0] = "CLEAN.TRV";
        const auto own = runBinaryWithArguments(COHENCELL_BINARY, words, dir.path(), "");
        ASSERT_EQ(0, own.status) << own.err;
        double a0 = 0, c0 = 0, ea0 = 0, ec0 = 0;
        ASSERT_TRUE(reportCell(readFile(dir.path() / "CLEAN.OUT"), a0, c0, ea0, ec0));
        EXPECT_NEAR(a0, a, 0.5 * ea + print) << run.json["correction"]["reason"];
        return;
    }
    EXPECT_NEAR(l.a, a, 3.0 * (ea + print) + print + l.aRounding) << run.json["correction"]["reason"];
    EXPECT_NEAR(l.c, c, 3.0 * (ec + print) + print + l.cRounding) << run.json["correction"]["reason"];
    // The program's own refinement is the one cohencell makes of the file.
    EXPECT_NEAR(a, run.json["refined_cell"]["a"]["value"].get<double>(), 0.000005);
}

INSTANTIATE_TEST_SUITE_P(PublishedAndSimulatedLists, InstrumentErrors, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             std::string n = test.param.list->name + "_" + test.param.condition->name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

}  // namespace
