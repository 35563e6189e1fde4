// cohencell-assign as a command, for what a run decides and says beside the
// assignment: the ambiguous peaks it lists but does not write, the correction
// object and the refine command cohencell understands, the weights from a
// peak fitter's esds, the internal standard, and the warnings that keep a
// weak or suspicious result from passing in silence. Run on the real
// binaries; expected values are worked in the tests from the inputs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "../support/simulated_lines.hpp"

namespace {

using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::splitLines;
using testing_support::TempDir;
using testing_support::writeFile;
namespace sim = cohencell::simulation;

constexpr double kPi = 3.14159265358979323846;

testing_support::RunResult assign(const TempDir& dir, const std::vector<std::string>& args) {
    return runBinaryWithArguments(ASSIGN_BINARY, args, dir.path(), "");
}

bool hasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : splitLines(text))
        if (l == line) return true;
    return false;
}

std::string lineStarting(const std::string& text, const std::string& start) {
    for (const std::string& l : splitLines(text))
        if (l.rfind(start, 0) == 0) return l;
    return {};
}

std::vector<std::string> words(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// a and c of a cohencell report, with their esds.
struct ReportCell { double a = 0, c = 0, ea = 0, ec = 0; };

ReportCell reportCell(const std::string& report) {
    ReportCell r;
    const auto lines = splitLines(report);
    for (std::size_t i = 0; i + 3 < lines.size(); ++i)
        if (lines[i].find("Refined Cell Dimensions") != std::string::npos && lines[i].find("Cohen") == std::string::npos) {
            double b = 0, eb = 0;
            std::sscanf(lines[i + 2].c_str(), " a = %lf A, b = %lf A, c = %lf", &r.a, &b, &r.c);
            std::sscanf(lines[i + 3].c_str(), " Std. Errors in a, b and c are %lf, %lf and %lf", &r.ea, &eb, &r.ec);
        }
    return r;
}

// Runs the command a run printed, in the run's directory.
testing_support::RunResult runCommand(const TempDir& dir, const std::string& command) {
    std::vector<std::string> w = words(command);
    EXPECT_EQ("cohencell", w.front()) << command;
    w.erase(w.begin());
    return runBinaryWithArguments(COHENCELL_BINARY, w, dir.path(), "");
}

// Quartz PDF 46-1045 with 2 0 3 at 68.142 and the unlisted 3 0 1 at 68.31
// degrees, both within a 0.2 degree window of the tenth peak.
const char* const kQuartz = "20.860\n26.640\n36.544\n39.465\n40.301\n42.450\n50.138\n59.961\n67.744\n68.142\n";
const std::vector<std::string> kQuartzArgs = {"q.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.91",
                                              "4.91", "5.40", "90", "90", "120", "--tolerance", "0.2"};

TEST(AmbiguousPeaks, AreListedButNotWrittenUnlessKept) {
    TempDir dir;
    writeFile(dir.path() / "q.xy", kQuartz);
    std::vector<std::string> args = kQuartzArgs;
    args.insert(args.end(), {"-o", "Q.TRV", "--json", "q.json"});
    const auto r = assign(dir, args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("ambiguous, not written: 2 0 3 (")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(" or 3 0 1 (")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "10 peaks: 9 assigned, 1 ambiguous (not written), 0 unassigned (not written)")) << r.out;
    const std::string trv = readFile(dir.path() / "Q.TRV");
    EXPECT_EQ(std::string::npos, trv.find("68.14200")) << trv;
    EXPECT_EQ(4u + 9u, splitLines(trv).size());
    const auto json = nlohmann::json::parse(readFile(dir.path() / "q.json"));
    EXPECT_EQ((std::vector<int>{10}), json["ambiguous_peaks"].get<std::vector<int>>());
    EXPECT_FALSE(json["ambiguous_written"].get<bool>());
    EXPECT_FALSE(json["peaks"][9]["written"].get<bool>());
    // Refined as written, cohencell counts no line of weight 0 in the
    // degrees of freedom, so it has no warning to give.
    const auto refined = runCommand(dir, json["refine_command"]);
    ASSERT_EQ(0, refined.status) << refined.err;
    EXPECT_EQ(std::string::npos, refined.err.find("weight 0")) << refined.err;
}

TEST(Correction, IsCohencellsObjectAndTheCommandRefinesTheFileAsTheRunDid) {
    // Silicon's certificate lines read 0.08 degrees low, from a trial cell
    // 0.35 % off: code 5 or 3 refines the zero error.
    TempDir dir;
    std::string list;
    for (double t : {28.441, 47.300, 56.120, 69.126, 76.372, 88.025, 94.947, 106.701, 114.084, 127.534, 136.880})
        list += std::to_string(t - 0.08) + "\n";
    writeFile(dir.path() / "si.xy", list);
    const auto r = assign(dir, {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45", "5.45",
                                "90", "90", "90", "--lattice", "F", "-o", "SI.TRV", "--json", "si.json"});
    ASSERT_EQ(0, r.status) << r.err;
    const auto json = nlohmann::json::parse(readFile(dir.path() / "si.json"));
    const int code = json["correction"]["code"].get<int>();
    EXPECT_TRUE(code == 3 || code == 5) << json["correction"]["reason"];
    EXPECT_NEAR(0.08, json["instrument"]["zero"]["value"].get<double>(), 0.002);
    // The table prints the command, the zero error and its esd.
    const std::string command = "cohencell SI.TRV --code " + std::to_string(code);
    EXPECT_EQ(command, json["refine_command"]);
    EXPECT_TRUE(hasLine(r.out, "refine with: " + command)) << r.out;
    const std::string instrument = lineStarting(r.out, "instrument: zero error = 0.0");
    EXPECT_FALSE(instrument.empty()) << r.out;
    EXPECT_NE(std::string::npos, instrument.find(", refined (code " + std::to_string(code) + ")")) << instrument;
    // cohencell --code auto on the written file chooses the same code and
    // writes the same keys of `correction`.
    const auto own = runBinaryWithArguments(COHENCELL_BINARY, {"SI.TRV", "--code", "auto", "--json", "own.json"},
                                            dir.path(), "");
    ASSERT_EQ(0, own.status) << own.err;
    const auto cohencellJson = nlohmann::json::parse(readFile(dir.path() / "own.json"));
    std::vector<std::string> ours, theirs;
    for (const auto& [key, value] : json["correction"].items()) ours.push_back(key);
    for (const auto& [key, value] : cohencellJson["correction"].items()) theirs.push_back(key);
    EXPECT_EQ(theirs, ours);
    EXPECT_EQ(cohencellJson["correction"]["code"], json["correction"]["code"]);
    // The printed command gives the refined cell of the run.
    const auto refined = runCommand(dir, command);
    ASSERT_EQ(0, refined.status) << refined.err;
    EXPECT_NEAR(json["refined_cell"]["a"]["value"].get<double>(), reportCell(readFile(dir.path() / "SI.OUT")).a, 0.000005);
}

TEST(Weights, ComeFromAPeakFittersEsdsAndRefineAsWritten) {
    // silicon-fit.csv: two_theta_esd 0.0011 0.0014 0.0019 0.0042 0.0031
    // 0.0030 0.0048, median 0.0030; w = 0.0030 / esd to four decimals.
    TempDir dir;
    std::filesystem::copy_file(std::filesystem::path(ASSIGN_DATA) / "silicon-fit.csv", dir.path() / "fit.csv");
    const std::vector<std::string> base = {"fit.csv", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45",
                                           "5.45", "5.45", "90", "90", "90", "--lattice", "F"};
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--code", "2", "-o", "W.TRV", "--json", "w.json"});
    const auto r = assign(dir, args);
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::vector<std::string> lines = splitLines(readFile(dir.path() / "W.TRV"));
    const std::vector<std::string> expected = {
        "   1   1   1   28.44100 2.7273", "   2   2   0   47.30000 2.1429", "   3   1   1   56.12000 1.5789",
        "   4   0   0   69.12600 0.7143", "   3   3   1   76.37200 0.9677", "   4   2   2   88.02500 1.0",
        "   5   1   1   94.94700 0.6250"};
    ASSERT_EQ(4u + expected.size(), lines.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], lines[4 + i]);
    const auto json = nlohmann::json::parse(readFile(dir.path() / "w.json"));
    EXPECT_EQ("position_esd", json["weights"]["rule"]);
    EXPECT_DOUBLE_EQ(0.0030, json["weights"]["sigma0_two_theta"].get<double>());
    EXPECT_TRUE(hasLine(r.out, "weights: weights sigma0/sigma from the peaks' position esds, sigma0 = 0.00300 deg (their "
                               "median over the 7 lines written)"))
        << r.out;
    // cohencell refines the weighted file to the run's cell.
    const auto refined = runCommand(dir, json["refine_command"]);
    ASSERT_EQ(0, refined.status) << refined.err;
    const ReportCell cell = reportCell(readFile(dir.path() / "W.OUT"));
    EXPECT_NEAR(json["refined_cell"]["a"]["value"].get<double>(), cell.a, 0.000005);
    EXPECT_NEAR(json["refined_cell"]["a"]["esd"].get<double>(), cell.ea, 0.000005);

    // --unit-weights: weight 1 for all.
    args = base;
    args.insert(args.end(), {"--unit-weights", "-o", "U.TRV"});
    ASSERT_EQ(0, assign(dir, args).status);
    const std::vector<std::string> unit = splitLines(readFile(dir.path() / "U.TRV"));
    ASSERT_EQ(4u + expected.size(), unit.size());
    for (std::size_t i = 4; i < unit.size(); ++i) EXPECT_EQ(expected[i - 4].substr(0, 23) + " 1.0", unit[i]);
    // One line without an esd: unit weights for all, with a warning.
    std::string csv = readFile(dir.path() / "fit.csv");
    csv.replace(csv.find("47.3000,0.0014"), 14, "47.3000,");
    writeFile(dir.path() / "part.csv", csv);
    args = base;
    args[0] = "part.csv";
    args.insert(args.end(), {"-o", "P.TRV"});
    const auto part = assign(dir, args);
    ASSERT_EQ(0, part.status) << part.err;
    EXPECT_TRUE(hasLine(part.err, "warning: unit weights for all lines: 1 of the 7 lines written have no position esd or an "
                                  "esd of 0, so the esds cannot weight them all"))
        << part.err;
}

// A peak list with position esds, as a peak fitter writes it: the lines of
// LaB6 from 20 to 140 deg that stand 0.15 deg clear of every other line, each
// with an esd of 0.001 deg and noise of that size, `shifted` (0-based) moved
// by `shift` degrees.
std::string esdList(unsigned seed, int shifted, double shift) {
    const sim::Material lab6 = sim::materials()[1];
    const std::vector<cohencell::CalculatedLine> all = sim::linesOf(lab6, 20.0, 140.0, 1000);
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, 0.001);
    std::string csv = "two_theta,two_theta_esd,intensity\n";
    int k = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool clear = (i == 0 || all[i].twoTheta - all[i - 1].twoTheta > 0.15) &&
                           (i + 1 == all.size() || all[i + 1].twoTheta - all[i].twoTheta > 0.15);
        if (!clear) continue;
        const double t = all[i].twoTheta + noise(random) + (k == shifted ? shift : 0.0);
        char row[80];
        std::snprintf(row, sizeof row, "%.4f,0.0010,100\n", t);
        csv += row;
        ++k;
    }
    return csv;
}

TEST(Outliers, OfAFitWeightedByEsdsAreLeftOutAndNamed) {
    TempDir dir;
    writeFile(dir.path() / "lab6.csv", esdList(1, 12, 0.012));  // 12 esds off
    const std::vector<std::string> base = {"lab6.csv", "--wavelength", "1.540598", "--system", "7", "--cell", "4.16",
                                           "4.16", "4.16", "90", "90", "90", "--code", "2"};
    std::vector<std::string> args = base;
    args.insert(args.end(), {"-o", "L.TRV", "--json", "l.json"});
    const auto r = assign(dir, args);
    ASSERT_EQ(0, r.status) << r.err;
    const auto json = nlohmann::json::parse(readFile(dir.path() / "l.json"));
    int outliers = 0;
    for (const auto& p : json["peaks"]) {
        if (p["status"] != "outlier") continue;
        ++outliers;
        EXPECT_EQ(13, p["peak"]) << p;
        EXPECT_NE(std::string::npos, p["hint"].get<std::string>().find("an outlier of the fit, t = ")) << p;
    }
    EXPECT_EQ(1, outliers) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("warning: 1 assigned peak is left out as outlier of the fit")) << r.err;
    const std::size_t listed = splitLines(readFile(dir.path() / "lab6.csv")).size() - 1;
    EXPECT_EQ(4 + listed - 1, splitLines(readFile(dir.path() / "L.TRV")).size());
    // --keep-outliers writes it.
    args = base;
    args.insert(args.end(), {"--keep-outliers", "-o", "K.TRV"});
    ASSERT_EQ(0, assign(dir, args).status);
    EXPECT_EQ(4 + listed, splitLines(readFile(dir.path() / "K.TRV")).size());
    // Clean lists lose a line rarely: the test's level is 5 % for a whole list.
    int lost = 0;
    const int draws = 40;
    for (int seed = 100; seed < 100 + draws; ++seed) {
        writeFile(dir.path() / "clean.csv", esdList(static_cast<unsigned>(seed), -1, 0.0));
        args = base;
        args[0] = "clean.csv";
        args.insert(args.end(), {"-o", "C.TRV"});
        const auto clean = assign(dir, args);
        ASSERT_EQ(0, clean.status) << clean.err;
        lost += clean.err.find("left out as outlier") != std::string::npos;
    }
    EXPECT_LE(lost, 6) << lost << " of " << draws << " clean lists lost a line";
}

TEST(SystemCode, SaysWhichValuesOfTheCellItDoesNotUse) {
    TempDir dir;
    writeFile(dir.path() / "si.xy", "28.441\n47.300\n56.120\n69.126\n76.372\n88.025\n");
    const auto cubic = assign(dir, {"si.xy", "--wavelength", "1.5405929", "--system", "7", "--cell", "5.45", "5.45",
                                    "2.9587", "90", "90", "90", "--lattice", "F", "-o", "SI.TRV"});
    ASSERT_EQ(0, cubic.status) << cubic.err;
    EXPECT_TRUE(hasLine(cubic.err, "warning: --system 7 (cubic) does not use this value of --cell: c = 2.9587 (it takes a, "
                                   "5.45); the trial cell is 5.45 5.45 5.45 90 90 90 (is --system the system of this cell?)"))
        << cubic.err;
    writeFile(dir.path() / "q.xy", kQuartz);
    const auto hexagonal = assign(dir, {"q.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.91", "4.95",
                                        "5.40", "90", "90", "90", "-o", "Q.TRV"});
    ASSERT_EQ(0, hexagonal.status) << hexagonal.err;
    EXPECT_TRUE(hasLine(hexagonal.err, "warning: --system 4 (hexagonal) does not use these values of --cell: b = 4.95 (it "
                                       "takes a, 4.91) and gamma = 90 (it fixes 120); the trial cell is 4.91 4.91 5.4 90 "
                                       "90 120 (is --system the system of this cell?)"))
        << hexagonal.err;
    const auto clean = assign(dir, {"q.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.91", "4.91", "5.40",
                                    "90", "90", "120", "-o", "Q.TRV"});
    EXPECT_EQ("", clean.err);
}

TEST(WeakAssignments, AreNeverSilent) {
    // Ten thousand peaks at random between 10 and 120 degrees: peaks close
    // together merge, and what is left is matched to lines by chance.
    TempDir dir;
    std::mt19937_64 random(20240301);
    std::uniform_real_distribution<double> angle(10.0, 120.0);
    std::vector<double> peaks;
    for (int i = 0; i < 10000; ++i) peaks.push_back(angle(random));
    std::sort(peaks.begin(), peaks.end());
    std::string text;
    for (double t : peaks) text += std::to_string(t) + "\n";
    writeFile(dir.path() / "random.xy", text);
    // A triclinic cell: the steps follow chance matches far from the trial,
    // and most peaks stay unassigned.
    const auto triclinic = assign(dir, {"random.xy", "--wavelength", "1.540598", "--system", "1", "--cell", "15", "16",
                                        "17", "85", "95", "105", "-o", "T.TRV", "--json", "t.json"});
    ASSERT_EQ(0, triclinic.status) << triclinic.err;
    const auto t = nlohmann::json::parse(readFile(dir.path() / "t.json"));
    EXPECT_EQ("doubtful", t["assessment"]["verdict"]);
    EXPECT_GT(t["assessment"]["drift_d"].get<double>(), t["assessment"]["drift_level"].get<double>());
    EXPECT_LT(2 * t["assessment"]["peaks_assigned"].get<int>(), t["assessment"]["peaks_considered"].get<int>());
    EXPECT_NE(std::string::npos, triclinic.err.find("warning: the assignment is doubtful: the cell moved ")) << triclinic.err;
    EXPECT_NE(std::string::npos, triclinic.err.find("warning: the refined cell is far from the trial cell (")) << triclinic.err;
    EXPECT_NE(std::string::npos, lineStarting(triclinic.out, "assessment: ").find(": doubtful, the cell moved ")) << triclinic.out;
    // An orthorhombic cell: the cell stays, but it explains few of the peaks.
    const auto orthorhombic = assign(dir, {"random.xy", "--wavelength", "1.540598", "--system", "3", "--cell", "6.1",
                                           "7.3", "8.7", "90", "90", "90", "-o", "O.TRV", "--json", "o.json"});
    ASSERT_EQ(0, orthorhombic.status) << orthorhombic.err;
    const auto o = nlohmann::json::parse(readFile(dir.path() / "o.json"));
    EXPECT_EQ("doubtful", o["assessment"]["verdict"]);
    EXPECT_EQ(1u, o["assessment"]["reasons"].size()) << o["assessment"]["summary"];
    EXPECT_NE(std::string::npos, orthorhombic.err.find("warning: the assignment is doubtful: only ")) << orthorhombic.err;
    // No message carries the arithmetic's own words.
    for (const auto* run : {&triclinic, &orthorhombic}) {
        EXPECT_EQ(std::string::npos, run->err.find("floating-point")) << run->err;
        EXPECT_EQ(std::string::npos, run->out.find("floating-point"));
    }
}

// Quartz (PDF 46-1045 cell) with silicon SRM 640f mixed in, the lines of
// both from 20 to 140 degrees (Cu K-alpha1) observed with a zero error of
// 0.06 degrees and a displacement of 0.12 mm, 2-theta to 0.001 degree; the
// lines of the two within 0.15 degrees of each other left out (one peak).
constexpr double kZero = 0.06, kSsd = 0.12;

struct Mixture {
    std::string text;
    std::vector<double> silicon;  // the observed 2-theta of silicon's lines in the list
};

Mixture mixture() {
    const auto linesOf = [](const cohencell::CellDimensions& cell, const cohencell::ReflectionFilter& allowed) {
        cohencell::LineSettings ls;
        ls.cell = cell;
        ls.wavelength = sim::kCuKAlpha1;
        ls.allowed = allowed;
        std::vector<double> out;
        for (const auto& l : cohencell::generateLinesToTwoTheta(ls, 140.0))
            if (l.twoTheta >= 20.0) out.push_back(l.twoTheta);
        return out;
    };
    std::vector<std::pair<double, int>> all;
    for (double t : linesOf({4.91344, 4.91344, 5.40524, 90, 90, 120}, {})) all.emplace_back(t, 60);
    for (double t : linesOf({5.431144, 5.431144, 5.431144, 90, 90, 90}, sim::diamondAllowed)) all.emplace_back(t, 100);
    std::sort(all.begin(), all.end());
    Mixture m;
    m.text = "# 2-theta intensity\n";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool apart = (i == 0 || all[i].first - all[i - 1].first >= 0.15) &&
                           (i + 1 == all.size() || all[i + 1].first - all[i].first >= 0.15);
        if (!apart) continue;
        const double observed = std::round(sim::observed(all[i].first, {kZero, kSsd, 0.0}, 0.0) * 1000.0) / 1000.0;
        char line[64];
        std::snprintf(line, sizeof line, "%.3f %d\n", observed, all[i].second);
        m.text += line;
        if (all[i].second == 100) m.silicon.push_back(observed);
    }
    return m;
}

TEST(InternalStandard, CorrectsTheSampleWithItsZeroErrorAndDisplacement) {
    TempDir dir;
    const Mixture mix = mixture();
    writeFile(dir.path() / "mix.xy", mix.text);
    const auto r = assign(dir, {"mix.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.93", "4.93", "5.39",
                                "90", "90", "120", "--standard", "si640f", "--standard-output", "STD.TRV", "-o", "QZ.TRV",
                                "--json", "qz.json"});
    ASSERT_EQ(0, r.status) << r.err;
    const auto json = nlohmann::json::parse(readFile(dir.path() / "qz.json"));
    const auto& standard = json["standard"];
    EXPECT_EQ("silicon NIST SRM 640f", standard["name"]);
    EXPECT_DOUBLE_EQ(5.431144, standard["cell"]["a"].get<double>());
    // The zero error and the displacement within three of their esds.
    const double zero = standard["zero"]["value"].get<double>(), zeroEsd = standard["zero"]["esd"].get<double>();
    const double ssd = standard["ssd"]["value"].get<double>(), ssdEsd = standard["ssd"]["esd"].get<double>();
    EXPECT_NEAR(kZero, zero, 3.0 * zeroEsd + 0.000005);
    EXPECT_NEAR(kSsd, ssd, 3.0 * ssdEsd + 0.00005);
    EXPECT_GT(zeroEsd, 0.0);
    // Silicon's lines are the standard's and stay out of the sample's file.
    const std::vector<int> ofStandard = standard["peaks"].get<std::vector<int>>();
    EXPECT_EQ(mix.silicon.size(), ofStandard.size());
    EXPECT_GE(ofStandard.size(), 8u);
    const std::string trv = readFile(dir.path() / "QZ.TRV");
    for (int p : ofStandard) {
        const auto& peak = json["peaks"][static_cast<std::size_t>(p - 1)];
        EXPECT_EQ("standard", peak["status"]);
        EXPECT_NE(mix.silicon.end(), std::find(mix.silicon.begin(), mix.silicon.end(), peak["two_theta"].get<double>()));
        char text[32];
        std::snprintf(text, sizeof text, "%10.5f", peak["two_theta"].get<double>());
        EXPECT_EQ(std::string::npos, trv.find(text)) << text;
    }
    EXPECT_NE(std::string::npos, r.out.find("  standard: silicon NIST SRM 640f\n")) << r.out;
    // The command refines the sample with the standard's constants, to the
    // quartz cell within three of the esds that carry the calibration's.
    const std::string command = json["refine_command"];
    EXPECT_EQ("cohencell QZ.TRV --code 1 --zero " + std::string(words(command)[5]) + " --ssd " + words(command)[7], command);
    EXPECT_EQ(json["correction"]["code"].get<int>(), 1);
    EXPECT_TRUE(hasLine(r.out, "refine with: " + command)) << r.out;
    const auto refined = runCommand(dir, command);
    ASSERT_EQ(0, refined.status) << refined.err;
    const ReportCell cell = reportCell(readFile(dir.path() / "QZ.OUT"));
    const double ea = json["refined_cell"]["a"]["esd_with_standard"].get<double>();
    const double ec = json["refined_cell"]["c"]["esd_with_standard"].get<double>();
    EXPECT_GE(ea, json["refined_cell"]["a"]["esd"].get<double>());
    EXPECT_NEAR(4.91344, cell.a, 3.0 * ea + 0.000005);
    EXPECT_NEAR(5.40524, cell.c, 3.0 * ec + 0.000005);
    EXPECT_NEAR(json["refined_cell"]["a"]["value"].get<double>(), cell.a, 0.000005);
    // The total esd: the fit's and d a / d zero, d a / d SSD with the
    // calibration's covariance, in quadrature.
    const auto& p = standard["cell_propagation"]["a"];
    const double jz = p["per_zero"], js = p["per_ssd"], cov = standard["covariance_zero_ssd"];
    const double calibration = std::sqrt(jz * jz * zeroEsd * zeroEsd + js * js * ssdEsd * ssdEsd + 2 * jz * js * cov);
    EXPECT_NEAR(std::hypot(json["refined_cell"]["a"]["esd"].get<double>(), calibration), ea, 1e-12);
    // The standard's own file, refined with its command, gives its constants.
    const std::string standardCommand = standard["refine_command"];
    EXPECT_EQ(0u, standardCommand.find("cohencell STD.TRV --code "));
    ASSERT_EQ(0, runCommand(dir, standardCommand).status);
    double reportZero = -1.0, reportSsd = -1.0;
    for (const std::string& l : splitLines(readFile(dir.path() / "STD.OUT"))) {
        std::sscanf(l.c_str(), " Zero = %lf Deg", &reportZero);
        std::sscanf(l.c_str(), " SSD = %lf mm", &reportSsd);
    }
    EXPECT_NEAR(zero, reportZero, 0.0005);  // the report prints 3 decimals
    EXPECT_NEAR(ssd, reportSsd, 0.0005);
}

TEST(InternalStandard, OfAGivenCellIsTheNamedOneWhenTheCellsAgree) {
    TempDir dir;
    writeFile(dir.path() / "mix.xy", mixture().text);
    const std::vector<std::string> base = {"mix.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.93", "4.93",
                                           "5.39", "90", "90", "120", "-o", "QZ.TRV", "--json", "-"};
    std::vector<std::string> named = base, given = base;
    named.insert(named.end(), {"--standard", "si640f"});
    given.insert(given.end(), {"--standard-cell", "5.431144", "5.431144", "5.431144", "90", "90", "90", "--standard-system",
                               "7", "--standard-lattice", "F"});
    const auto a = assign(dir, named), b = assign(dir, given);
    ASSERT_EQ(0, a.status) << a.err;
    ASSERT_EQ(0, b.status) << b.err;
    const auto ja = nlohmann::json::parse(a.out), jb = nlohmann::json::parse(b.out);
    EXPECT_EQ(ja["standard"]["zero"], jb["standard"]["zero"]);
    EXPECT_EQ(ja["standard"]["ssd"], jb["standard"]["ssd"]);
    EXPECT_EQ(ja["refine_command"], jb["refine_command"]);
}

struct StandardUsage { std::vector<std::string> add; const char* message; };

TEST(InternalStandard, OptionsThatDoNotFitAreRefused) {
    const StandardUsage cases[] = {
        {{"--standard", "si640x"}, "--standard must be one of si640f, si640e, lab6-660c (found 'si640x')"},
        {{"--standard", "si640f", "--standard-cell", "5.43", "5.43", "5.43", "90", "90", "90", "--standard-system", "7"},
         "give one"},
        {{"--standard-cell", "5.43", "5.43", "5.43", "90", "90", "90"}, "--standard-cell needs --standard-system"},
        {{"--standard-cell", "5.43", "5.43", "5.43", "--standard-system", "7"},
         "--standard-cell needs 6 values, got the option --standard-system"},
        {{"--standard-system", "7"}, "--standard-system describes the cell of --standard-cell, which is not given"},
        {{"--standard-output", "S.TRV"}, "--standard-output writes the internal standard's .TRV"},
        {{"--standard", "si640f", "--code", "1"}, "--code chooses the standard's code, auto or 2 to 5"},
        {{"--standard", "si640f", "--keep-indices"}, "it does not combine with --keep-indices"},
        {{"--standard", "si640f", "--standard-output", "-"}, "--standard-output needs a file name"},
        {{"--standard", "si640f", "--standard-output", "mix.xy"}, "over the input file mix.xy"},
    };
    for (const StandardUsage& c : cases) {
        TempDir dir;
        writeFile(dir.path() / "mix.xy", mixture().text);
        std::vector<std::string> args = {"mix.xy", "--wavelength", "1.540598", "--system", "4", "--cell", "4.93", "4.93",
                                         "5.39", "90", "90", "120", "-o", "QZ.TRV"};
        args.insert(args.end(), c.add.begin(), c.add.end());
        const auto r = assign(dir, args);
        EXPECT_EQ(1, r.status) << c.message;
        // A mistake of the options: its line, the usage line and where to
        // look; a mistake found with the files: its line alone.
        const std::vector<std::string> lines = splitLines(r.err);
        ASSERT_TRUE(lines.size() == 1 || (lines.size() == 3 && lines[1].rfind("Usage: cohencell-assign", 0) == 0)) << r.err;
        EXPECT_NE(std::string::npos, lines.front().find(c.message)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "QZ.TRV")) << c.message;
    }
}

}  // namespace
