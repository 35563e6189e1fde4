// The outlier test of cohencell-diagnose: Student's t probabilities against
// closed forms and printed tables, its false-alarm rate on clean simulated
// line sets, the flags on the shipped examples, and the text, JSON and
// command-line forms it is reported in.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "diagnose/diagnosis.hpp"
#include "run.hpp"

namespace fs = std::filesystem;
using namespace cohencell;
using namespace cohencell::diagnose;

namespace {

const fs::path kSource = SOURCE_ROOT;
const double kPi = 4.0 * std::atan(1.0);

// Two-sided p of Student's t. With 1 and 2 degrees of freedom the
// distribution has closed forms: p = 1 - (2/pi) atan|t| (Cauchy) and
// p = 1 - |t| / sqrt(2 + t^2). The other rows are the critical values of the
// printed two-sided tables (e.g. Fisher and Yates, Table III): t = 2.262 at
// p = 0.05 and 3.250 at 0.01 for 9 degrees of freedom, 5.408 at 0.001 for 7.
TEST(OutlierTest, StudentTProbabilitiesAgreeWithClosedFormsAndTables) {
    for (double t : {0.0, 0.5, 1.0, 3.0, 12.7062, 100.0}) {
        EXPECT_NEAR(1.0 - 2.0 / kPi * std::atan(t), twoSidedP(t, 1), 1e-13) << t;
        EXPECT_NEAR(1.0 - t / std::sqrt(2.0 + t * t), twoSidedP(-t, 2), 1e-13) << t;
    }
    struct Row {
        double t;
        int freedom;
        double p;
    };
    const Row table[] = {{2.262, 9, 0.05}, {3.250, 9, 0.01}, {5.408, 7, 0.001}, {2.228, 10, 0.05}, {1.960, 100000, 0.05}};
    for (const Row& r : table) {
        // The tables give t to 3 decimals: p agrees to that rounding.
        EXPECT_NEAR(r.p, twoSidedP(r.t, r.freedom), r.p * 0.003) << "t = " << r.t << ", " << r.freedom << " df";
    }
    EXPECT_EQ(1.0, twoSidedP(2.0, 0));
    EXPECT_GE(twoSidedP(1e6, 9), 0.0);
    EXPECT_LT(twoSidedP(1e6, 9), 1e-40);
}

Problem cubicProblem(const std::vector<double>& qNoise, double a) {
    Problem p;
    p.source = "SIM.TRV";
    p.title = "simulated";
    p.wavelength = 1.5405929;
    p.radius = 173.0;
    p.crystalSystem = CrystalSystem::Cubic;
    p.trialCell = {a, a, a, 90, 90, 90};
    p.correction.code = CorrectionCode::None;
    const int hkl[][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
                          {4, 2, 2}, {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}};
    for (std::size_t i = 0; i < qNoise.size(); ++i) {
        const auto& x = hkl[i];
        const double q = (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / (a * a) + qNoise[i];
        ObservedLine line{x[0], x[1], x[2], 2.0 * std::asin(p.wavelength * std::sqrt(q) / 2.0) * 180.0 / kPi, 1.0,
                          static_cast<int>(i) + 5};
        p.lines.push_back(line);
    }
    return p;
}

// Clean 10-line sets, normal errors in 1/d^2 (the fit's own scale): the
// Bonferroni-corrected test flags a set at most 5 % of the time, where
// |t| > 2 flags most of them.
TEST(OutlierTest, CleanSetsAreRarelyFlagged) {
    std::mt19937 random(20261222);
    std::normal_distribution<double> noise(0.0, 2e-5);
    const int sets = 400;
    int flagged = 0, byRuleOfThumb = 0;
    for (int k = 0; k < sets; ++k) {
        std::vector<double> e(10);
        for (double& x : e) x = noise(random);
        const Problem p = cubicProblem(e, 5.431);
        const Result r = refine(p);
        ASSERT_FALSE(r.failure) << r.failure->message;
        const Diagnosis d = diagnoseRefinement(Refinement{p, r});
        bool any = false, anyLarge = false;
        for (int i = 1; i <= 10; ++i) {
            any = any || d.line(i).outlier;
            anyLarge = anyLarge || std::fabs(d.line(i).studentized) > 2.0;
        }
        flagged += any ? 1 : 0;
        byRuleOfThumb += anyLarge ? 1 : 0;
    }
    EXPECT_LE(flagged, sets * 0.05 + 3.0 * std::sqrt(sets * 0.05)) << flagged << " of " << sets;
    EXPECT_GT(byRuleOfThumb, sets / 2) << "the rule of thumb flags most clean sets";
}

std::vector<int> outliersOf(const std::string& example, int code = 2) {
    Options o;
    o.inputPath = (kSource / "examples" / example).string();
    o.code = CorrectionCode{code};
    const auto file = refineFile(o);
    const Diagnosis d = diagnoseRefinement(Refinement{file->problem, file->result});
    std::vector<int> out;
    for (int i = 1; i <= static_cast<int>(file->result.lines.size()); ++i) {
        if (d.line(i).outlier) out.push_back(i);
    }
    return out;
}

// The shipped examples and the spoiled silicon set. Quartz's 1 1 1 line
// (PDF 46-1045, d = 2.2361 against 2.2366 from the refined cell, a line of
// intensity 4) is 6 times the scatter of the other nine: t = -5.95 with 7
// degrees of freedom (an independent refit without it gives the same), so
// n p = 0.006 and the test flags it, as it should.
TEST(OutlierTest, FlagsOnTheShippedExamples) {
    EXPECT_EQ(std::vector<int>{}, outliersOf("TORVA.TRV"));
    EXPECT_EQ(std::vector<int>{}, outliersOf("CORUNDUM.TRV"));
    EXPECT_EQ(std::vector<int>{}, outliersOf("INDIUM.TRV"));
    EXPECT_EQ(std::vector<int>{5}, outliersOf("QUARTZ.TRV"));
    EXPECT_EQ(std::vector<int>{7}, outliersOf("SPOILED.TRV"));
}

struct DiagnoseRun {
    int status;
    std::string out, err;
};

DiagnoseRun diagnose(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runDiagnose(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(DiagnoseCommandLine, HelpAndVersionOnStandardOutput) {
    const DiagnoseRun help = diagnose({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind("Usage: cohencell-diagnose FILE.TRV", 0)) << help.out;
    EXPECT_NE(help.out.find("--json FILE"), std::string::npos);
    EXPECT_EQ("", help.err);
    const DiagnoseRun version = diagnose({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(std::string("cohencell-diagnose ") + engineVersion() + "\n", version.out);
    EXPECT_EQ("", version.err);
}

// The text names each outlier as "reflection i (file line j)", with n p; the
// warnings of the reading and the refinement come first.
TEST(DiagnoseCommandLine, TextNamesReflectionsByFileLineAndStartsWithTheWarnings) {
    const DiagnoseRun spoiled = diagnose({(kSource / "examples" / "SPOILED.TRV").string()});
    ASSERT_EQ(0, spoiled.status) << spoiled.err;
    EXPECT_NE(spoiled.out.find("  - reflection 7 (file line 11), 5 1 1 at 2-theta 94.974:"), std::string::npos)
        << spoiled.out;
    EXPECT_EQ(0u, spoiled.out.rfind("Diagnosis of ", 0)) << "no warnings, nothing before the heading";

    const DiagnoseRun clean = diagnose({(kSource / "examples" / "TORVA.TRV").string()});
    EXPECT_NE(clean.out.find(" No line is an outlier at the 5 % level"), std::string::npos) << clean.out;
    EXPECT_EQ(std::string::npos, clean.out.find("Check first")) << clean.out;

    testing_support::TempDir dir;
    std::string quartz = testing_support::readFile(kSource / "examples" / "QUARTZ.TRV");
    quartz.replace(quartz.find("4.91 4.91 5.40 90 90 120"), 24, "4.91 4.91 5.40 90 90 90");
    const fs::path path = dir.path() / "Q90.TRV";
    testing_support::writeFile(path, quartz);
    const DiagnoseRun warned = diagnose({path.string()});
    ASSERT_EQ(0, warned.status) << warned.err;
    EXPECT_EQ(0u, warned.out.rfind("warning: " + path.string() + " line 4: the trial gamma = 90 breaks the hexagonal "
                                   "constraint gamma = 120;", 0))
        << warned.out;
    EXPECT_NE(warned.out.find("\n\nDiagnosis of "), std::string::npos);
}

// With the face-centred lattice of silicon the nearest lines skip the
// absent mixed-parity ones (5 1 0, 5 2 0).
TEST(DiagnoseCommandLine, NearestLinesFollowTheLattice) {
    const DiagnoseRun run =
        diagnose({(kSource / "examples" / "SPOILED.TRV").string(), "--lattice", "F", "--json", "-"});
    ASSERT_EQ(0, run.status) << run.err;
    const auto nearest = nlohmann::json::parse(run.out)["lines"][6]["nearest_lines"];
    ASSERT_EQ(3u, nearest.size());
    const int expected[3][3] = {{5, 1, 1}, {4, 2, 2}, {4, 4, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i][0], nearest[i]["h"]) << nearest.dump();
        EXPECT_EQ(expected[i][1], nearest[i]["k"]) << nearest.dump();
        EXPECT_EQ(expected[i][2], nearest[i]["l"]) << nearest.dump();
    }
    const DiagnoseRun bad = diagnose({(kSource / "examples" / "SPOILED.TRV").string(), "--lattice", "Q"});
    EXPECT_EQ(1, bad.status);
    EXPECT_NE(bad.err.find("--lattice must be one of P A B C I F R"), std::string::npos) << bad.err;
}

TEST(DiagnoseCommandLine, JsonHoldsThePerLineDiagnostics) {
    const DiagnoseRun run = diagnose({(kSource / "examples" / "SPOILED.TRV").string(), "--json", "-"});
    ASSERT_EQ(0, run.status) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);  // only the JSON on standard output
    EXPECT_EQ("cohencell-diagnose", doc["program"]);
    EXPECT_EQ(std::vector<int>{7}, doc["outliers"].get<std::vector<int>>());
    EXPECT_EQ(9, doc["outlier_test"]["degrees_of_freedom"]);
    ASSERT_EQ(11u, doc["lines"].size());
    for (const auto& line : doc["lines"]) {
        const double p = line["p_value"].get<double>();
        EXPECT_DOUBLE_EQ(std::min(1.0, 11 * p), line["bonferroni_p"].get<double>());
        EXPECT_EQ(line["reflection"].get<int>() + 4, line["file_line"].get<int>());
        const bool outlier = line["bonferroni_p"].get<double>() <= 0.05;
        EXPECT_EQ(outlier, !line["flags"].empty() && line["flags"][0] == "outlier") << line.dump();
    }
    const auto& seventh = doc["lines"][6];
    EXPECT_EQ(5, seventh["h"]);
    EXPECT_NEAR(-107.41, seventh["studentized_residual"].get<double>(), 0.005);
    EXPECT_NEAR(0.000111, seventh["deletion_change"]["a"].get<double>(), 5e-7);
    // The nearest calculated lines: 5 1 1 itself first, at the 2-theta that
    // Bragg's law gives for d = a / sqrt(27) of the refined a.
    const double a = doc["refined_cell"]["a"]["value"].get<double>();
    const double bragg = 2.0 * std::asin(1.5405929 / (2.0 * a / std::sqrt(27.0))) * 180.0 / kPi;
    ASSERT_EQ(3u, seventh["nearest_lines"].size());
    EXPECT_EQ(5, seventh["nearest_lines"][0]["h"]);
    EXPECT_EQ(1, seventh["nearest_lines"][0]["k"]);
    EXPECT_NEAR(bragg, seventh["nearest_lines"][0]["two_theta"].get<double>(), 1e-9);
    EXPECT_TRUE(doc["lines"][0]["nearest_lines"].empty()) << "only outliers list their nearest lines";
    // Full precision: the refined a is the report's 5.43107 before its rounding.
    EXPECT_NEAR(5.43107, doc["refined_cell"]["a"]["value"].get<double>(), 5e-6);
    EXPECT_NE(5.43107, doc["refined_cell"]["a"]["value"].get<double>());
}

// A Latin-1 title (as the report copies it) still gives valid JSON.
TEST(DiagnoseCommandLine, JsonOfALatin1TitleIsValid) {
    const fs::path file = kSource / "tests" / "golden" / "report_layout" / "title_short_latin1" / "files" / "TORVA.TRV";
    const DiagnoseRun run = diagnose({file.string(), "--json", "-"});
    ASSERT_EQ(0, run.status) << run.err;
    const nlohmann::json doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(0u, doc["title"].get<std::string>().rfind("Si ", 0)) << doc["title"];
}

}  // namespace
