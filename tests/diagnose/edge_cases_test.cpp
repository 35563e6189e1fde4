// Edge cases of the diagnosis. Lines that the outlier test cannot judge: a
// fit exact to rounding, a line the others fit exactly without, too few
// lines, a line of leverage 1; none of them may be flagged or given a
// made-up t, the text says why and the JSON holds null. The t statistic's
// independence of the size of the errors, down to the rounding level and no
// further. The line table's columns for values of any size.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnose/diagnosis.hpp"
#include "diagnose/json_out.hpp"
#include "diagnose/report_text.hpp"

using namespace cohencell;
using namespace cohencell::diagnose;

namespace {

const double kPi = 4.0 * std::atan(1.0);

struct Reflection {
    std::array<int, 3> hkl;
    double qError = 0.0;  // relative error put on its 1/d^2
    double weight = 1.0;
    double twoThetaShift = 0.0;  // degrees added to its 2-theta
};

// A cubic (or, with c, tetragonal) problem whose 2-theta follow Bragg's law
// from the cell, each 1/d^2 off by its relative error.
Problem braggProblem(const std::vector<Reflection>& lines, double a, double c = 0.0) {
    Problem p;
    p.source = "BRAGG.TRV";
    p.title = "computed from the cell";
    p.wavelength = 1.5406;
    p.radius = 173.0;
    p.crystalSystem = c > 0.0 ? CrystalSystem::Tetragonal : CrystalSystem::Cubic;
    p.trialCell = {a, a, c > 0.0 ? c : a, 90, 90, 90};
    p.correction.code = CorrectionCode::None;
    int sourceLine = 5;
    for (const Reflection& r : lines) {
        const auto& [h, k, l] = r.hkl;
        const double cc = c > 0.0 ? c : a;
        const double q = ((h * h + k * k) / (a * a) + l * l / (cc * cc)) * (1.0 + r.qError);
        const double twoTheta = 2.0 * std::asin(p.wavelength * std::sqrt(q) / 2.0) * 180.0 / kPi + r.twoThetaShift;
        p.lines.push_back(ObservedLine{h, k, l, twoTheta, r.weight, sourceLine++});
    }
    return p;
}

// The 2-theta of a = 5 A: six 2 0 0 lines and four others, all exact.
std::vector<Reflection> exactFive() {
    std::vector<Reflection> lines(6, Reflection{{2, 0, 0}});
    for (const std::array<int, 3> hkl : {std::array{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}}) {
        lines.push_back(Reflection{hkl});
    }
    return lines;
}

struct Diagnosed {
    Problem problem;
    Result result;
    Diagnosis d;
    Refinement view() const { return Refinement{problem, result}; }
};

Diagnosed diagnosed(const Problem& p) {
    Diagnosed out{p, refine(p), {}};
    EXPECT_FALSE(out.result.failure) << out.result.failure->message;
    out.d = diagnoseRefinement(out.view());
    addNearestLines(out.view(), out.d, Centring::P);
    return out;
}

std::string textOf(const Diagnosed& r) {
    std::ostringstream out;
    writeDiagnosis(out, r.view(), r.d, {});
    return out.str();
}

// The text with its wrapped paragraphs joined: each line break and the
// indent after it become one blank.
std::string joined(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        out += ' ';
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

nlohmann::json jsonOf(const Diagnosed& r) {
    std::ostringstream out;
    writeDiagnosisJson(out, r.view(), r.d, {});
    return nlohmann::json::parse(out.str());
}

using U = Untested;

struct Case {
    const char* name;
    Problem problem;
    std::vector<Untested> why;     // per line in the fit, in order
    bool exactFit;
    const char* sentence;          // what the summary says about it
    const char* json;              // the line's "untested" in the JSON, for the first untested line
};

// Each case: which lines have no t and why, from the mathematics of the fit:
//  - exact data (2-theta from a = 5 A): every residual is rounding, so there
//    is no scatter and no t at all;
//  - four lines exact and 2 2 2 off: without 2 2 2 the four fit exactly, so
//    its deleted scatter is zero and its t undefined, while without any other
//    line 2 2 2 still disagrees with the rest;
//  - 1 1 1 twice and 2 0 0: without 2 0 0 the two copies of one observation
//    fit each other whatever the cell, which says nothing about 2 0 0;
//  - one line, one parameter: n - p - 1 = -1, nothing to test;
//  - tetragonal h k 0 lines and one 0 0 l: that line alone fixes c, so its
//    leverage is 1 and its residual zero by construction.
std::vector<Case> cases() {
    std::vector<Reflection> off{{{1, 1, 1}, 0.0}, {{2, 0, 0}, 0.0}, {{2, 2, 0}, 0.0}, {{3, 1, 1}, 0.0}, {{2, 2, 2}, 3e-4}};
    std::vector<Reflection> dup{{{1, 1, 1}, 2e-4}, {{1, 1, 1}, 2e-4}, {{2, 0, 0}, -3e-4}};
    std::vector<Reflection> one{{{1, 1, 1}, 1e-4}, {{2, 0, 0}, 3e-4, 0.0}};
    std::vector<Reflection> tet{{{1, 0, 0}, 1e-4}, {{1, 1, 0}, -2e-4}, {{2, 0, 0}, 1e-4},
                                {{2, 1, 0}, 3e-4}, {{2, 2, 0}, -1e-4}, {{0, 0, 1}, 2e-4}};
    const U n = U::None;
    return {
        {"exact fit", braggProblem(exactFive(), 5.0), std::vector<U>(10, U::ExactFit), true, "The fit is exact to rounding",
         "exact_fit"},
        {"others exact", braggProblem(off, 5.0), {n, n, n, n, U::OthersExact}, false,
         "it is the only line that misfits", "others_fit_exactly"},
        {"others repeat", braggProblem(dup, 5.0), {n, n, U::OthersRepeat}, false,
         "Without reflection 3 (file line 7) the other lines of the fit repeat no more observations than there "
         "are refined parameters", "others_repeat"},
        {"one line", braggProblem(one, 5.0), {U::LeverageOne}, false, "Too few lines are in the fit to test any",
         "leverage_one"},
        {"leverage one", braggProblem(tet, 3.25, 4.95), {n, n, n, n, n, U::LeverageOne}, false,
         "(leverage 1): its residual is zero by construction", "leverage_one"},
    };
}

TEST(UntestedLines, NoFlagAndNoMadeUpT) {
    for (const Case& c : cases()) {
        const Diagnosed r = diagnosed(c.problem);
        EXPECT_EQ(c.exactFit, r.d.exactFit) << c.name;
        std::vector<Untested> why;
        for (int i = 1; i <= static_cast<int>(r.result.lines.size()); ++i) {
            const LineDiagnosis& line = r.d.line(i);
            if (!line.inFit) continue;
            why.push_back(line.untested);
            EXPECT_EQ(line.untested == U::None, line.hasStudentized) << c.name << " line " << i;
            EXPECT_FALSE(line.outlier) << c.name << " line " << i;
            if (line.hasStudentized) {
                EXPECT_LT(std::fabs(line.studentized), 100.0) << c.name << " line " << i;
            }
        }
        EXPECT_EQ(c.why, why) << c.name;
    }
}

TEST(UntestedLines, TextSaysWhyAndJsonHoldsNull) {
    for (const Case& c : cases()) {
        const Diagnosed r = diagnosed(c.problem);
        const std::string text = textOf(r);
        EXPECT_NE(joined(text).find(c.sentence), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("  OUTLIER\n"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("  OUTLIER  "), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("degrees of freedom are left"), std::string::npos) << c.name;
        EXPECT_EQ(text.find("= -1 degrees"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("**"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("reflection 0"), std::string::npos) << c.name << "\n" << text;

        const nlohmann::json doc = jsonOf(r);
        EXPECT_TRUE(doc["outliers"].empty()) << c.name;
        EXPECT_EQ(c.exactFit, doc["outlier_test"]["exact_fit"].get<bool>()) << c.name;
        bool first = true;
        for (const auto& line : doc["lines"]) {
            if (!line["in_fit"].get<bool>()) continue;
            const bool tested = !line["studentized_residual"].is_null();
            EXPECT_EQ(tested, line["p_value"].is_number()) << c.name << line.dump();
            EXPECT_EQ(tested, line["bonferroni_p"].is_number()) << c.name << line.dump();
            EXPECT_EQ(tested, line["untested"].is_null()) << c.name << line.dump();
            if (!tested && first) {
                EXPECT_EQ(c.json, line["untested"].get<std::string>()) << c.name;
                first = false;
            }
        }
    }
}

// The one line the others fit exactly without is named with what to check
// and the nearest allowed lines, as an outlier is, but not flagged.
TEST(UntestedLines, TheOnlyMisfittingLineIsNamedFirst) {
    const Diagnosed r = diagnosed(cases()[1].problem);
    const std::string text = textOf(r);
    EXPECT_NE(text.find("  - reflection 5 (file line 9), 2 2 2 at 2-theta "), std::string::npos) << text;
    ASSERT_FALSE(r.d.line(5).nearest.empty());
    EXPECT_EQ(2, r.d.line(5).nearest[0].hkl.h);
    // Copies of one observation fit each other and name no line.
    const std::string repeats = textOf(diagnosed(cases()[2].problem));
    EXPECT_EQ(repeats.find("Check first"), std::string::npos) << repeats;
}

// t is the ratio of a residual to a scatter, so it does not change when every
// error is scaled by the same factor: errors of 1e-5 and 1e-11 in 1/d^2 give
// the same t (the second still a million times above rounding), and the same
// line is the outlier. With no errors at all nothing is tested.
TEST(UntestedLines, TIsIndependentOfTheSizeOfTheErrorsDownToRounding) {
    const std::vector<std::array<int, 3>> hkl{{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
                                              {4, 2, 2}, {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}};
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> pattern;
    for (std::size_t i = 0; i < hkl.size(); ++i) pattern.push_back(noise(random) + (i == 6 ? 12.0 : 0.0));
    auto withScale = [&](double scale) {
        std::vector<Reflection> lines;
        for (std::size_t i = 0; i < hkl.size(); ++i) lines.push_back(Reflection{hkl[i], scale * pattern[i]});
        return diagnosed(braggProblem(lines, 5.431));
    };
    const Diagnosed large = withScale(1e-5), small = withScale(1e-11), none = withScale(0.0);
    EXPECT_FALSE(small.d.exactFit);
    EXPECT_TRUE(none.d.exactFit);
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(large.d.line(i).hasStudentized && small.d.line(i).hasStudentized) << i;
        // The residuals are linear in the errors of 1/d^2 (so is the fit):
        // only the rounding of the 2-theta round trip, 1e-16 against errors of
        // 1e-11, parts the two, by about 1e-5 relative.
        EXPECT_NEAR(large.d.line(i).studentized, small.d.line(i).studentized,
                    2e-4 * std::fabs(large.d.line(i).studentized) + 1e-4)
            << "line " << i;
        EXPECT_EQ(i == 7, large.d.line(i).outlier) << i;
        EXPECT_EQ(i == 7, small.d.line(i).outlier) << i;
        EXPECT_FALSE(none.d.line(i).hasStudentized) << i;
    }
}

// A cell of a = 150 A has 4/3 pi Q^(3/2) a^3, about 3.5e5 reflections up to
// 26 deg (Q = 0.085 / A^2 at 1.5406 A), more than the search lists: the
// outlier's nearest lines are not listed, and the text says so instead of
// leaving them out silently.
TEST(UntestedLines, NearestLinesOfAHugeCellAreSaidToBeMissing) {
    std::vector<Reflection> lines;
    for (int h = 1; h <= 10; ++h) lines.push_back(Reflection{{h, 0, 0}, (h % 3 - 1) * 1e-5});
    lines[6].qError = 1e-3;
    const Diagnosed r = diagnosed(braggProblem(lines, 150.0));
    ASSERT_TRUE(r.d.line(7).outlier);
    EXPECT_TRUE(r.d.line(7).nearest.empty());
    EXPECT_NE(joined(textOf(r)).find("Its nearest lines of the refined cell are not listed"), std::string::npos)
        << textOf(r);
}

// Silicon-like lines with the given changes, for the table's columns.
std::vector<Reflection> siliconLines(double scale, int changed, Reflection change) {
    const std::vector<std::array<int, 3>> hkl{{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
                                              {4, 2, 2}, {5, 1, 1}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}};
    const double pattern[] = {0.3, -1.1, 0.8, 0.2, -0.6, 1.4, -0.9, 0.5, -0.2, 0.7};
    std::vector<Reflection> lines;
    for (std::size_t i = 0; i < hkl.size(); ++i) lines.push_back(Reflection{hkl[i], scale * pattern[i]});
    change.hkl = lines[static_cast<std::size_t>(changed)].hkl;
    change.qError += lines[static_cast<std::size_t>(changed)].qError;
    lines[static_cast<std::size_t>(changed)] = change;
    return lines;
}

// Every entry of the table ends under the end of its heading (the columns
// are right-aligned), so entries are separated by blanks and aligned, for
// any size of value, and none is written as stars. Cases: a Del2TH of -18
// deg in and out of the fit, a weight of 1000, and a t of about 1e7 (errors
// of 1e-11 in 1/d^2, ten thousand times rounding, and one of 1e-4).
TEST(LineTable, ColumnsStaySeparatedForValuesOfAnySize) {
    struct ColumnCase {
        const char* name;
        std::vector<Reflection> lines;
    };
    const ColumnCase cases[] = {
        {"Del2TH -18 in the fit", siliconLines(1e-5, 2, Reflection{{}, 0.0, 1.0, 18.0})},
        {"Del2TH -18 at weight 0", siliconLines(1e-5, 2, Reflection{{}, 0.0, 0.0, 18.0})},
        {"weight 1000", siliconLines(1e-5, 4, Reflection{{}, 0.0, 1000.0})},
        {"t of 1e7", siliconLines(1e-11, 6, Reflection{{}, 1e-4})},
    };
    const std::vector<std::string> headings{"refl", "line", "h",        "k", "l",     "2THobs",
                                            "weight", "Del2TH", "leverage", "t", "n x p", "change a"};
    for (const ColumnCase& c : cases) {
        const Diagnosed r = diagnosed(braggProblem(c.lines, 5.431));
        std::ostringstream out;
        writeLineTable(out, r.view(), r.d);
        const std::string text = out.str();
        EXPECT_EQ(text.find("**"), std::string::npos) << c.name << "\n" << text;
        std::istringstream in(text);
        std::string row;
        while (std::getline(in, row) && row.rfind(" refl", 0) != 0) {
        }
        std::vector<std::size_t> ends;
        for (const std::string& h : headings) {
            const std::size_t at = row.find(" " + h, ends.empty() ? 0 : ends.back());
            ASSERT_NE(at, std::string::npos) << c.name << ": " << h << "\n" << row;
            ends.push_back(at + 1 + h.size());
        }
        for (int i = 1; std::getline(in, row) && !row.empty(); ++i) {
            const LineDiagnosis& line = r.d.line(i);
            const std::size_t columns = line.inFit ? headings.size() : 8;
            std::size_t at = 0;
            for (std::size_t k = 0; k < columns; ++k) {
                const std::size_t start = row.find_first_not_of(' ', at);
                const std::size_t stop = row.find(' ', start);
                ASSERT_NE(start, std::string::npos) << c.name << "\n" << row;
                EXPECT_EQ(ends[k], stop == std::string::npos ? row.size() : stop)
                    << c.name << ": column " << headings[k] << "\n" << text;
                if (headings[k] == "t" && line.hasStudentized) {
                    EXPECT_NEAR(line.studentized, std::stod(row.substr(start, stop - start)), 0.005) << c.name;
                }
                at = stop;
            }
        }
    }
}

}  // namespace
