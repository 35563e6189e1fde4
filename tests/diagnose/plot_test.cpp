// The residual plot's layout: a y-range that one huge outlier does not
// squash, the clipped line drawn at the edge with its value, and labels that
// overlap neither each other nor any marker, weight-0 lines included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "diagnose/diagnosis.hpp"
#include "diagnose/plot_labels.hpp"
#include "diagnose/report_text.hpp"
#include "run.hpp"

namespace fs = std::filesystem;
using namespace cohencell;
using namespace cohencell::diagnose;

namespace {

std::string plotOf(const std::string& trv) {
    testing_support::TempDir dir;
    const fs::path path = dir.path() / "PLOT.TRV";
    testing_support::writeFile(path, trv);
    Options o;
    o.inputPath = path.string();
    const auto file = refineFile(o);
    const Refinement s{file->problem, file->result};
    std::ostringstream svg;
    writeResidualPlot(svg, s, diagnoseRefinement(s));
    return svg.str();
}

std::string silicon() { return testing_support::readFile(fs::path(SOURCE_ROOT) / "examples" / "TORVA.TRV"); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

struct Drawn {
    std::vector<Box> markers;
    std::vector<Box> labels;
    std::vector<std::string> labelTexts;
    std::vector<double> yTicks;
    std::string svg;
};

// Markers are the circles and triangles inside the plot area (kTop 50 to kBottom 390).
Drawn parse(const std::string& svg) {
    Drawn d;
    d.svg = svg;
    const std::regex circle(R"re(<circle cx="([-\d.]+)" cy="([-\d.]+)" r="([\d.]+)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), r = std::stod((*it)[3]);
        if (y > 390.0) continue;  // the legend
        d.markers.push_back(Box{x - r, y - r, x + r, y + r});
    }
    const std::regex triangle(R"re(<polyline points="([-\d.]+),([-\d.]+) ([-\d.]+),([-\d.]+) ([-\d.]+),([-\d.]+) )re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), triangle); it != std::sregex_iterator(); ++it) {
        const double tipY = std::stod((*it)[2]), backY = std::stod((*it)[4]);
        if (tipY > 390.0) continue;
        d.markers.push_back(Box{std::stod((*it)[3]), std::min(tipY, backY), std::stod((*it)[5]), std::max(tipY, backY)});
    }
    const std::regex label(R"re(<text class="label" x="([-\d.]+)" y="([-\d.]+)"[^>]*>([^<]*)</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
        d.labelTexts.push_back((*it)[3]);
        d.labels.push_back(labelBox(std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]));
    }
    const std::regex tick(R"re(<text x="80.00" y="[-\d.]+" text-anchor="end">([-\d.]+)</text>)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), tick); it != std::sregex_iterator(); ++it) {
        d.yTicks.push_back(std::stod((*it)[1]));
    }
    return d;
}

void expectNoOverlap(const Drawn& d, const std::string& context) {
    for (std::size_t i = 0; i < d.labels.size(); ++i) {
        for (std::size_t j = i + 1; j < d.labels.size(); ++j) {
            EXPECT_FALSE(d.labels[i].overlaps(d.labels[j]))
                << context << ": labels '" << d.labelTexts[i] << "' and '" << d.labelTexts[j] << "' overlap";
        }
        for (const Box& m : d.markers) {
            EXPECT_FALSE(d.labels[i].overlaps(m)) << context << ": label '" << d.labelTexts[i] << "' covers a marker";
        }
        EXPECT_GE(d.labels[i].x0, 90.0) << context;
        EXPECT_LE(d.labels[i].x1, 770.0) << context;
    }
}

// A 2-theta mistyped by 2 degrees: the other lines keep a y-range of their
// own size, and the outlier sits at the edge, labelled with its value.
TEST(ResidualPlot, OneHugeOutlierIsClippedNotSquashingTheRest) {
    const Drawn d = parse(plotOf(replaced(silicon(), "94.947", "96.947")));
    ASSERT_FALSE(d.yTicks.empty());
    double top = 0.0;
    for (double y : d.yTicks) top = std::max(top, std::fabs(y));
    // The fit pulled by the outlier leaves the other lines up to 0.455 deg
    // off (the report's Del2TH of 5 3 3); the outlier itself is at -1.814.
    EXPECT_GE(top, 0.455);
    EXPECT_LT(top, 1.0) << "the range follows the other lines, not the 1.8 deg outlier";
    ASSERT_EQ(1u, d.labelTexts.size());
    EXPECT_EQ("5 1 1: -1.8140", d.labelTexts[0]);
    expectNoOverlap(d, "huge outlier");
}

// Ten lines of a = 5 A with 2-theta from Bragg's law to 17 digits: their
// Del2TH are rounding, about 1e-14 deg.
std::string exactCubic() {
    std::string trv = "exact\n1.5406 173.0\n7\n5.0 5.0 5.0 90 90 90\n";
    const int hkl[][3] = {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0},
                          {2, 0, 0}, {1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}};
    for (const auto& m : hkl) {
        const double s = 1.5406 * std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]) / (2.0 * 5.0);
        char line[96];
        std::snprintf(line, sizeof line, "%d %d %d %.17g 1\n", m[0], m[1], m[2], 2.0 * std::asin(s) * 45.0 / std::atan(1.0));
        trv += line;
    }
    return trv;
}

// The y-range follows the lines of the fit: a line set aside with weight 0
// (5 1 1 typed 49.974, 45 deg below its 94.95) is drawn at the edge with its
// value, not spread over +-60 deg; residuals of rounding get the least range
// that exact data get, +-0.0015 deg, with short tick labels, not fifteen
// decimals of zero.
TEST(ResidualPlot, YRangeFollowsTheLinesOfTheFit) {
    struct Case {
        const char* name;
        std::string trv;
        double topAtMost;
        const char* edgeLabel;  // the start of a clipped line's label, or none
    };
    const Case cases[] = {
        {"weight-0 line far off", replaced(silicon(), "5 1 1  94.947 1.0", "5 1 1  49.974 0.0"), 0.02,
         "5 1 1 (weight 0): 44.9"},
        {"exact data", exactCubic(), 0.0015, nullptr},
    };
    for (const Case& c : cases) {
        const Drawn d = parse(plotOf(c.trv));
        ASSERT_FALSE(d.yTicks.empty()) << c.name;
        double top = 0.0;
        for (double y : d.yTicks) top = std::max(top, std::fabs(y));
        EXPECT_LE(top, c.topAtMost + 1e-12) << c.name;
        EXPECT_GE(top, 0.0015 - 1e-12) << c.name;
        const std::regex tickText(R"re(text-anchor="end">([^<]*)</text>)re");
        for (auto it = std::sregex_iterator(d.svg.begin(), d.svg.end(), tickText); it != std::sregex_iterator(); ++it) {
            EXPECT_LE((*it)[1].length(), 7) << c.name << ": tick label " << (*it)[1];
        }
        if (c.edgeLabel != nullptr) {
            EXPECT_NE(std::find_if(d.labelTexts.begin(), d.labelTexts.end(),
                                   [&](const std::string& t) { return t.rfind(c.edgeLabel, 0) == 0; }),
                      d.labelTexts.end())
                << c.name;
        }
        expectNoOverlap(d, c.name);
    }
}

// Weight-0 lines crowded together beside outliers: every one is labelled,
// and no label covers another or a marker.
TEST(ResidualPlot, LabelsOfOutliersAndWeightZeroLinesNeverOverlap) {
    std::string trv = silicon();
    trv = replaced(trv, "3 3 1  76.372 1.0", "3 3 1  76.372 0.0");
    trv = replaced(trv, "4 0 0  69.126 1.0", "4 0 0  69.126 0.0");
    trv = replaced(trv, "4 2 2  88.025 1.0", "4 2 2  88.025 0.0");
    trv = replaced(trv, "5 1 1  94.947", "5 1 1  94.957");
    trv += "3 3 1  76.380 0.0\n4 0 0  69.120 0.0\n";
    const Drawn d = parse(plotOf(trv));
    int weightZero = 0;
    for (const std::string& t : d.labelTexts) weightZero += t.find("(weight 0)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(5, weightZero);
    // The outlier is labelled with its indices, inside the range or (with its
    // value) at the edge: the y-range follows the lines of the fit alone.
    EXPECT_NE(std::find_if(d.labelTexts.begin(), d.labelTexts.end(),
                           [](const std::string& t) { return t == "5 1 1" || t.rfind("5 1 1: ", 0) == 0; }),
              d.labelTexts.end());
    expectNoOverlap(d, "crowded");
}

// The placement itself on random crowds of markers: every label clear.
TEST(ResidualPlot, PlacementFindsClearPlacesInACrowd) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(150.0, 700.0), y(100.0, 340.0);
    for (int round = 0; round < 50; ++round) {
        std::vector<Box> markers;
        std::vector<LabelRequest> labels;
        for (int i = 0; i < 30; ++i) {
            const double cx = x(random), cy = y(random);
            markers.push_back(Box{cx - 5, cy - 5, cx + 5, cy + 5});
            if (i % 3 == 0) labels.push_back(LabelRequest{cx, cy, 5.0, "10 -2 3 (weight 0)"});
        }
        const Box area{92, 52, 768, 388};
        const auto placed = placeLabels(labels, markers, area);
        ASSERT_EQ(labels.size(), placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(placed[i].clear) << "round " << round << ", label " << i;
            for (const Box& m : markers) EXPECT_FALSE(placed[i].box.overlaps(m));
            for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(placed[i].box.overlaps(placed[j].box));
        }
    }
}

}  // namespace
