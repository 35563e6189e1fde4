// The picture of a peak fit, as plain SVG 1.1 (rect, line, polyline, text
// with presentation attributes only): the observed counts as points, the
// background and the fitted profile as lines, a tick at each Kalpha1
// position above the pattern, and the difference (observed - fitted) in a
// panel of its own below, on its own scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cohencell/peaks.hpp"

namespace cohencell {

namespace {

// All in pixels, with y growing downwards as in SVG, so a panel's top is the smaller number. The
// 80 pixels left of kLeft hold the count labels and the rotated axis titles.
constexpr double kWidth = 960.0, kHeight = 600.0;
constexpr double kLeft = 80.0, kRight = 930.0;
constexpr double kTop = 50.0, kPatternBottom = 420.0;   // the pattern's panel
constexpr double kDiffTop = 450.0, kDiffBottom = 550.0;  // the difference's panel

// Two decimals place a point to a hundredth of a pixel. The decimal sign follows the C locale and
// must be a dot, since polyline() puts commas between coordinates.
std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// Replaces byte by byte in one pass, so the ampersands it writes are not escaped again. A UTF-8
// letter of two bytes comes out as two question marks.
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
            out += static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126 ? '?' : c;
        }
    }
    return out;
}

// Rounds span / count up to 1, 2, 5 or 10 times a power of ten, so the span holds no more than
// about count steps: 110 over 10 gives 11, that is 1.1 times 10, and so a step of 20. The span
// must be above zero, as its logarithm is taken.
double niceStep(double span, int count) {
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / power;
    return (m <= 1.0 ? 1.0 : m <= 2.0 ? 2.0 : m <= 5.0 ? 5.0 : 10.0) * power;
}

// Shows as many decimals as the step needs: 0.5 gives one, 20 gives none.
std::string label(double value, double step) {
    // The 1e-9 keeps a logarithm that lands a hair below a whole number, as may happen for a step
    // of 0.01, from being floored to one decimal too many.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char buffer[32];
    // Tiny values become a plain zero, or the first tick of an axis that starts slightly below
    // zero could read -0.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value) < 1e-12 ? 0.0 : value);
    return buffer;
}

// A linear map from data to pixels. pixelFrom may be larger than pixelTo, which is how the
// vertical axes are turned upwards; from and to must differ, as their difference is the divisor.
struct Scale {
    double from, to, pixelFrom, pixelTo;
    double operator()(double v) const { return pixelFrom + (v - from) / (to - from) * (pixelTo - pixelFrom); }
};

// Both vectors must have the same length, as y is read at x's indices.
std::string polyline(const std::vector<double>& x, const std::vector<double>& y, const Scale& sx, const Scale& sy,
                     const char* colour, double width) {
    std::string points;
    for (std::size_t i = 0; i < x.size(); ++i) points += num(sx(x[i])) + "," + num(sy(y[i])) + " ";
    if (!points.empty()) points.pop_back();
    return "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"" + num(width) +
           "\" points=\"" + points + "\"/>\n";
}

}  // namespace

// Appends the elements in drawing order, later ones covering earlier ones. The observed, profile
// and background vectors are read at the indices of twoTheta and must be as long; twoTheta must
// rise, for the axis and for the search at the ticks.
std::string formatPeakSvg(const PeakFit& fit, const PeakListSource& source) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(kWidth) +
                      "\" height=\"" + num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
                      "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // Comes first so that it lies under everything else.
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(kWidth) + "\" height=\"" + num(kHeight) + "\" fill=\"white\"/>\n";
    // The file name is the one text here from outside the program, hence the escaping.
    out += "<text x=\"" + num(kLeft) + "\" y=\"24\" font-size=\"14\">" +
           escapeXml(source.patternFile + ": " + std::to_string(fit.peaks.size()) + " peaks") + "</text>\n";
    out += "<text x=\"" + num(kRight) + "\" y=\"24\" text-anchor=\"end\" fill=\"#555555\">" +
           "points: observed; red: fitted profile; blue: background; ticks: Kalpha1 positions</text>\n";
    const std::vector<double>& x = fit.twoTheta;
    // One point gives no range to scale by, and none has no ends to read; the picture then closes
    // after its title and legend.
    if (x.size() < 2) return out + "</svg>\n";

    // These starting values keep each range at least 1 wide, so a pattern of zero counts still
    // gets valid scales. Zero stays on the count axis unless the data go below it.
    double low = 0.0, high = 1.0, diffHigh = 1.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        high = std::max({high, fit.observed[i], fit.profile[i]});
        low = std::min({low, fit.observed[i], fit.background[i]});
        diffHigh = std::max(diffHigh, std::fabs(fit.observed[i] - fit.profile[i]));
    }
    // With a maximum of 1000 the axis ends at 1080, which puts the highest point about 27 pixels
    // below the frame.
    high *= 1.08;  // room for the ticks
    const Scale sx{x.front(), x.back(), kLeft, kRight};
    // The bottom pixel is given first, so larger counts are drawn higher up.
    const Scale sy{low, high, kPatternBottom, kTop};
    // Symmetric about zero, which puts the zero line at 500, midway down the panel.
    const Scale sd{-diffHigh, diffHigh, kDiffBottom, kDiffTop};

    // Frames, axes and grid.
    for (const auto& [top, bottom] : {std::pair{kTop, kPatternBottom}, std::pair{kDiffTop, kDiffBottom}})
        out += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\" width=\"" + num(kRight - kLeft) + "\" height=\"" +
               num(bottom - top) + "\" fill=\"none\" stroke=\"black\"/>\n";
    const double xStep = niceStep(x.back() - x.front(), 10);
    // Begins at the first multiple of the step inside the range: a scan from 10.02 to 90 has step
    // 10 and its first tick at 20. The 1e-9 saves the last tick from the rounding that repeated
    // adding builds up.
    for (double t = std::ceil(x.front() / xStep) * xStep; t <= x.back() + 1e-9; t += xStep) {
        out += "<line x1=\"" + num(sx(t)) + "\" y1=\"" + num(kDiffBottom) + "\" x2=\"" + num(sx(t)) + "\" y2=\"" +
               num(kDiffBottom + 5) + "\" stroke=\"black\"/>\n";
        out += "<text x=\"" + num(sx(t)) + "\" y=\"" + num(kDiffBottom + 18) + "\" text-anchor=\"middle\">" +
               label(t, xStep) + "</text>\n";
    }
    out += "<text x=\"" + num((kLeft + kRight) / 2) + "\" y=\"" + num(kDiffBottom + 40) +
           "\" text-anchor=\"middle\">2-theta (degrees)</text>\n";
    const double yStep = niceStep(high - low, 6);
    for (double t = std::ceil(low / yStep) * yStep; t <= high; t += yStep) {
        out += "<line x1=\"" + num(kLeft - 5) + "\" y1=\"" + num(sy(t)) + "\" x2=\"" + num(kLeft) + "\" y2=\"" +
               num(sy(t)) + "\" stroke=\"black\"/>\n";
        // Text is placed by its baseline, so 4 pixels down centres the label on its tick.
        out += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(sy(t) + 4) + "\" text-anchor=\"end\">" + label(t, yStep) +
               "</text>\n";
    }
    // The rotation is about the text's own anchor, which keeps it centred on the panel.
    out += "<text x=\"20\" y=\"" + num((kTop + kPatternBottom) / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " +
           num((kTop + kPatternBottom) / 2) + ")\">counts</text>\n";
    out += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(sd(0.0)) + "\" x2=\"" + num(kRight) + "\" y2=\"" + num(sd(0.0)) +
           "\" stroke=\"#999999\"/>\n";
    // The panel's limit is printed with the decimals of a step of about half its size: 37.4 gives
    // a step of 20 and reads 37.
    out += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(kDiffTop + 12) + "\" text-anchor=\"end\">" +
           label(diffHigh, niceStep(diffHigh, 2)) + "</text>\n";
    // The minus sign is part of the text, as diffHigh itself is positive.
    out += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(kDiffBottom) + "\" text-anchor=\"end\">-" +
           label(diffHigh, niceStep(diffHigh, 2)) + "</text>\n";
    out += "<text x=\"20\" y=\"" + num((kDiffTop + kDiffBottom) / 2) + "\" text-anchor=\"middle\" transform=\"rotate(-90 20 " +
           num((kDiffTop + kDiffBottom) / 2) + ")\">obs - fit</text>\n";

    // The observed points: one small square each, or a line when there are
    // more points than pixels.
    if (x.size() <= static_cast<std::size_t>(kRight - kLeft)) {
        // Up to 850 points, the panel's width in pixels, are drawn one by one; the shared colour
        // sits on the group to keep each element short.
        out += "<g fill=\"#333333\">\n";
        for (std::size_t i = 0; i < x.size(); ++i)
            out += "<rect x=\"" + num(sx(x[i]) - 1.0) + "\" y=\"" + num(sy(fit.observed[i]) - 1.0) +
                   "\" width=\"2\" height=\"2\"/>\n";
        out += "</g>\n";
    } else {
        out += polyline(x, fit.observed, sx, sy, "#333333", 0.6);
    }
    // Drawn after the observed counts so that both lines stay visible on top of them.
    out += polyline(x, fit.background, sx, sy, "#1f5fbf", 1.0);
    out += polyline(x, fit.profile, sx, sy, "#d62728", 1.0);
    std::vector<double> difference(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) difference[i] = fit.observed[i] - fit.profile[i];
    out += polyline(x, difference, sx, sy.from == sy.to ? sy : sd, "#333333", 0.8);

    // A tick above each peak at its Kalpha1 position.
    for (const FittedPeak& p : fit.peaks) {
        const double px = sx(p.twoTheta.value);
        // The first point at or beyond the peak's position. A peak past the last point gives
        // x.size(), which the next line brings back to the last index.
        const std::size_t i = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), p.twoTheta.value) - x.begin());
        // The tick ends 6 pixels above the fitted profile at that point.
        const double top = sy(fit.profile[std::min(i, x.size() - 1)]) - 6.0;
        // Normally 12 pixels long. The two limits keep it inside the frame for a very high peak:
        // with top at 40 it runs from 52 to 58, shortened but still visible.
        out += "<line x1=\"" + num(px) + "\" y1=\"" + num(std::max(kTop + 2.0, top - 12.0)) + "\" x2=\"" + num(px) +
               "\" y2=\"" + num(std::max(kTop + 8.0, top)) + "\" stroke=\"#2ca02c\" stroke-width=\"1.5\"/>\n";
    }
    return out + "</svg>\n";
}

}  // namespace cohencell
