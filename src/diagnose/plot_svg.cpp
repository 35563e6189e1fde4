// The residual plot, written as plain SVG 1.1 text: only rect, line,
// polyline, circle and text elements with presentation attributes, so that
// any viewer or converter draws it the same.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../platform/checked_math.hpp"
#include "plot_labels.hpp"
#include "report_text.hpp"

namespace cohencell::diagnose {
namespace {

// Edges of the plot frame in SVG units, with y growing downwards, so kTop is less than kBottom.
// The frame is 680 wide and 340 high; the space outside it holds the heading, the tick labels, the
// axis titles and the legend.
constexpr double kLeft = 90.0, kRight = 770.0, kTop = 50.0, kBottom = 390.0;

std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Works one character at a time, so the ampersand of an entity it has just written is never
// escaped again. The replacement is per byte: a letter stored as two UTF-8 bytes comes out as two
// question marks.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML 1.0; bytes above 127 may not be UTF-8.
                if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
                    out += '?';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// A tick step of 1, 2 or 5 times a power of ten giving about `count` intervals.
double niceStep(double span, int count) {
    // The span must be above zero, since its logarithm is taken; both callers keep it so with a
    // lower limit. A span of 20 with count 8 gives raw 2.5, power 1 and m 2.5, which rounds up to
    // a step of 5. Rounding is upwards, so there tend to be fewer intervals than asked for, here
    // four.
    const double raw = span / count;
    const double power = checked::pow(10.0, std::floor(checked::log10(raw)));
    const double m = raw / power;
    return (m <= 1.0 ? 1.0 : m <= 2.0 ? 2.0 : m <= 5.0 ? 5.0 : 10.0) * power;
}

constexpr double kClipFactor = 3.0;

// Decimals needed to tell neighbouring ticks apart: 0.05 has logarithm -1.3, floor -2, so 2
// decimals, and steps of 1 or more get none. The 1e-9 keeps an exact power of ten such as 0.001 at
// 3 decimals when its logarithm comes out slightly below -3.
int decimalsFor(double step) { return std::max(0, static_cast<int>(-std::floor(checked::log10(step) + 1e-9))); }

std::string label(double value, int decimals) {
    char buffer[32];
    // Ticks are reached by repeated addition, so the one at zero can be a tiny negative number,
    // which would print as "-0.00".
    if (std::fabs(value) < 1e-12) value = 0.0;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// Below this half-height (degrees) the y-range would show only rounding:
// 2-theta is read to 0.001 deg at best, and residuals of 1e-14 deg would get
// tick labels of fifteen decimals. Exact data get the same range.
constexpr double kLeastHalfRange = 0.001;

// The half-height of the y-range: set by the lines of the fit that are not
// outliers and by the part of Del2TH the recommended correction takes up,
// widened for an outlier or a weight-0 line only
// as far as three times that, so that one huge misfit (or a bad line set
// aside with weight 0) does not squash the rest; lines beyond are clipped.
double robustHalfRange(const Refinement& s, const Diagnosis& d) {
    double base = 0.0;
    for (int i = 1; i <= s.lineCount(); ++i) {
        if (d.line(i).inFit && !d.line(i).outlier) {
            base = std::max(base, std::fabs(s.line(i).deltaTwoTheta));
            base = std::max(base, std::fabs(d.advice.explainedAt(i)));
        }
    }
    base = std::max(base, kLeastHalfRange);
    double half = base;
    for (int i = 1; i <= s.lineCount(); ++i) {
        const double y = std::fabs(s.line(i).deltaTwoTheta);
        if (y <= kClipFactor * base) half = std::max(half, y);
    }
    return half;
}

std::string indicesOf(const LineResult& r) {
    return std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l);
}

}  // namespace

void writeResidualPlot(std::ostream& out, const Refinement& s, const Diagnosis& d) {
    double xMin = 1e300, xMax = -1e300;
    for (int i = 1; i <= s.lineCount(); ++i) {
        xMin = std::min(xMin, s.line(i).twoThetaObs);
        xMax = std::max(xMax, s.line(i).twoThetaObs);
    }
    const double yAbs = robustHalfRange(s, d);
    const double xStep = niceStep(std::max(xMax - xMin, 1.0), 8);
    const double x0 = std::floor((xMin - 0.02 * (xMax - xMin) - 1e-9) / xStep) * xStep;
    const double x1 = std::ceil((xMax + 0.02 * (xMax - xMin) + 1e-9) / xStep) * xStep;
    const double yStep = niceStep(2.0 * yAbs * 1.1, 8);
    const double y1 = std::ceil(yAbs * 1.1 / yStep) * yStep;
    const double y0 = -y1;
    auto px = [&](double x) { return kLeft + (x - x0) / (x1 - x0) * (kRight - kLeft); };
    auto py = [&](double y) { return kBottom - (y - y0) / (y1 - y0) * (kBottom - kTop); };

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << kPlotWidth << "\" height=\""
        << kPlotHeight << "\" viewBox=\"0 0 " << kPlotWidth << " " << kPlotHeight
        << "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\" font-size=\"13\">\n";
    out << "<title>Residuals of " << escapeXml(s.problem.source) << "</title>\n";
    out << "<rect x=\"0\" y=\"0\" width=\"" << kPlotWidth << "\" height=\"" << kPlotHeight
        << "\" fill=\"#ffffff\"/>\n";
    out << "<text x=\"" << num((kLeft + kRight) / 2) << "\" y=\"26\" text-anchor=\"middle\" font-size=\"15\">"
        << "Del2TH (2THcal - 2THcor) against 2THobs: " << escapeXml(s.problem.source) << ", code "
        << codeOf(s.problem.correction.code) << "</text>\n";
    out << "<rect x=\"" << num(kLeft) << "\" y=\"" << num(kTop) << "\" width=\"" << num(kRight - kLeft)
        << "\" height=\"" << num(kBottom - kTop) << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";

    // Ticks and grid.
    const int xDecimals = decimalsFor(xStep);
    for (double x = x0; x <= x1 + xStep * 1e-6; x += xStep) {
        out << "<line x1=\"" << num(px(x)) << "\" y1=\"" << num(kBottom) << "\" x2=\"" << num(px(x)) << "\" y2=\""
            << num(kBottom + 6) << "\" stroke=\"#000000\"/>\n";
        out << "<line x1=\"" << num(px(x)) << "\" y1=\"" << num(kTop) << "\" x2=\"" << num(px(x)) << "\" y2=\""
            << num(kBottom) << "\" stroke=\"#e0e0e0\"/>\n";
        out << "<text x=\"" << num(px(x)) << "\" y=\"" << num(kBottom + 22) << "\" text-anchor=\"middle\">"
            << label(x, xDecimals) << "</text>\n";
    }
    const int yDecimals = decimalsFor(yStep);
    for (double y = y0; y <= y1 + yStep * 1e-6; y += yStep) {
        out << "<line x1=\"" << num(kLeft - 6) << "\" y1=\"" << num(py(y)) << "\" x2=\"" << num(kLeft) << "\" y2=\""
            << num(py(y)) << "\" stroke=\"#000000\"/>\n";
        out << "<text x=\"" << num(kLeft - 10) << "\" y=\"" << num(py(y) + 4) << "\" text-anchor=\"end\">"
            << label(y, yDecimals) << "</text>\n";
    }
    out << "<text x=\"" << num((kLeft + kRight) / 2) << "\" y=\"" << num(kBottom + 48)
        << "\" text-anchor=\"middle\">2-theta observed (degrees)</text>\n";
    out << "<text x=\"22\" y=\"" << num((kTop + kBottom) / 2) << "\" text-anchor=\"middle\" transform=\"rotate(-90 22 "
        << num((kTop + kBottom) / 2) << ")\">Del2TH (degrees)</text>\n";

    // Zero line, and what the correction the lines call for takes up of
    // these residuals, line by line in order of 2-theta.
    out << "<line x1=\"" << num(kLeft) << "\" y1=\"" << num(py(0.0)) << "\" x2=\"" << num(kRight) << "\" y2=\""
        << num(py(0.0)) << "\" stroke=\"#808080\" stroke-width=\"1.5\"/>\n";
    const bool otherCode = d.advice.tested && d.advice.selection.code != s.problem.correction.code &&
                           d.advice.selection.chosen().refined;
    if (otherCode) {
        std::vector<int> order;
        for (int i = 1; i <= s.lineCount(); ++i) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return s.line(a).twoThetaObs < s.line(b).twoThetaObs; });
        out << "<polyline fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\" points=\"";
        bool first = true;
        for (const int i : order) {
            const double y = std::clamp(d.advice.explainedAt(i), y0, y1);
            out << (first ? "" : " ") << num(px(s.line(i).twoThetaObs)) << "," << num(py(y));
            first = false;
        }
        out << "\"/>\n";
    }

    // Markers: unflagged lines first, so flagged ones are drawn on top. A line
    // beyond the y-range is drawn at the edge as a triangle pointing off the
    // plot, labelled with its value.
    const auto clippedAt = [&](double y) { return y > y1 ? kTop : y < y0 ? kBottom : -1.0; };
    std::vector<LabelRequest> requests;
    std::vector<const char*> colours;
    std::vector<Box> markers;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 1; i <= s.lineCount(); ++i) {
            const LineDiagnosis& line = d.line(i);
            if (line.flagged() != (pass == 1)) continue;
            const LineResult& r = s.line(i);
            const double cx = px(r.twoThetaObs);
            const double edge = clippedAt(r.deltaTwoTheta);
            const double radius = line.flagged() ? 7.0 : 4.0;
            const bool clipped = edge >= 0.0;
            const double cy = clipped ? (edge == kTop ? kTop + 9.0 : kBottom - 9.0) : py(r.deltaTwoTheta);
            const char* fill = line.flagged() ? "#d62728" : !line.inFit ? "none" : "#000000";
            const char* stroke = line.flagged() ? "#7a0000" : !line.inFit ? "#808080" : "none";
            if (clipped) {
                const double tip = edge == kTop ? cy - 8.0 : cy + 8.0;
                const double back = edge == kTop ? cy + 5.0 : cy - 5.0;
                out << "<polyline points=\"" << num(cx) << "," << num(tip) << " " << num(cx - 7) << "," << num(back)
                    << " " << num(cx + 7) << "," << num(back) << " " << num(cx) << "," << num(tip) << "\" fill=\""
                    << fill << "\" stroke=\"" << stroke << "\" stroke-width=\"1.5\"/>\n";
                markers.push_back(Box{cx - 8.0, std::min(tip, back) - 1.0, cx + 8.0, std::max(tip, back) + 1.0});
            } else {
                out << "<circle cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\"" << num(radius) << "\" fill=\""
                    << fill << "\"" << (std::string(stroke) == "none" ? "" : " stroke=\"" + std::string(stroke) + "\" stroke-width=\"1.5\"")
                    << "/>\n";
                markers.push_back(Box{cx - radius - 1.0, cy - radius - 1.0, cx + radius + 1.0, cy + radius + 1.0});
            }
            std::string text;
            if (line.flagged() || clipped) text = indicesOf(r);
            if (!line.inFit) text = indicesOf(r) + " (weight 0)";
            if (clipped) text += ": " + label(r.deltaTwoTheta, 4);
            if (!text.empty()) {
                requests.push_back(LabelRequest{cx, cy, clipped ? 8.0 : radius, text});
                colours.push_back(line.flagged() ? "#b00000" : "#505050");
            }
        }
    }
    // Labels keep off the zero line too, so that they stay legible.
    std::vector<Box> obstacles = markers;
    obstacles.push_back(Box{kLeft, py(0.0) - 1.5, kRight, py(0.0) + 1.5});
    const std::vector<PlacedLabel> placed = placeLabels(requests, obstacles, Box{kLeft + 2, kTop + 2, kRight - 2, kBottom - 2});
    for (std::size_t k = 0; k < placed.size(); ++k) {
        // A label set away from its marker gets a thin leader line to it.
        const Box& b = placed[k].box;
        const double nx = std::clamp(requests[k].px, b.x0, b.x1), ny = std::clamp(requests[k].py, b.y0, b.y1);
        const double gap = std::hypot(nx - requests[k].px, ny - requests[k].py);
        if (gap > requests[k].markerRadius + 12.0) {
            const double ux = (nx - requests[k].px) / gap, uy = (ny - requests[k].py) / gap;
            out << "<line x1=\"" << num(requests[k].px + ux * (requests[k].markerRadius + 1)) << "\" y1=\""
                << num(requests[k].py + uy * (requests[k].markerRadius + 1)) << "\" x2=\"" << num(nx) << "\" y2=\""
                << num(ny) << "\" stroke=\"#909090\" stroke-width=\"0.8\"/>\n";
        }
        out << "<text class=\"label\" x=\"" << num(placed[k].x) << "\" y=\"" << num(placed[k].y)
            << "\" fill=\"" << colours[k] << "\" font-weight=\"bold\">" << escapeXml(requests[k].text) << "</text>\n";
    }

    // Legend, in two rows under the axis label, clear of the data.
    const double row1 = kBottom + 74, row2 = kBottom + 96;
    out << "<circle cx=\"" << num(kLeft + 10) << "\" cy=\"" << num(row1 - 4) << "\" r=\"4\" fill=\"#000000\"/>\n";
    out << "<text x=\"" << num(kLeft + 24) << "\" y=\"" << num(row1) << "\">line</text>\n";
    out << "<circle cx=\"" << num(kLeft + 80) << "\" cy=\"" << num(row1 - 4) << "\" r=\"7\" fill=\"#d62728\"/>\n";
    out << "<text x=\"" << num(kLeft + 94) << "\" y=\"" << num(row1) << "\">outlier, with its h k l</text>\n";
    out << "<polyline points=\"" << num(kLeft + 270) << "," << num(row1 + 2) << " " << num(kLeft + 263) << ","
        << num(row1 - 11) << " " << num(kLeft + 277) << "," << num(row1 - 11) << " " << num(kLeft + 270) << ","
        << num(row1 + 2) << "\" fill=\"#d62728\" stroke=\"#7a0000\" stroke-width=\"1.5\"/>\n";
    out << "<text x=\"" << num(kLeft + 284) << "\" y=\"" << num(row1) << "\">off the scale, at the edge</text>\n";
    out << "<circle cx=\"" << num(kLeft + 480) << "\" cy=\"" << num(row1 - 4)
        << "\" r=\"4\" fill=\"none\" stroke=\"#808080\" stroke-width=\"1.5\"/>\n";
    out << "<text x=\"" << num(kLeft + 494) << "\" y=\"" << num(row1) << "\">weight 0 (not in the fit)</text>\n";
    if (otherCode) {
        out << "<line x1=\"" << num(kLeft) << "\" y1=\"" << num(row2 - 4) << "\" x2=\"" << num(kLeft + 20)
            << "\" y2=\"" << num(row2 - 4) << "\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" stroke-dasharray=\"8 4\"/>\n";
        out << "<text x=\"" << num(kLeft + 28) << "\" y=\"" << num(row2) << "\">the part of Del2TH that code "
            << codeOf(d.advice.selection.code) << " takes up: the correction these lines call for (F-tests, see the summary)"
            << "</text>\n";
    } else if (d.advice.tested) {
        out << "<text x=\"" << num(kLeft) << "\" y=\"" << num(row2) << "\">code " << codeOf(s.problem.correction.code)
            << ", refined here, is the correction these lines call for (F-tests, see the summary)</text>\n";
    }
    out << "</svg>\n";
}

}  // namespace cohencell::diagnose
