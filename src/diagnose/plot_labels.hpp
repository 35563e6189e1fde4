// Placing the text labels of the residual plot so that no label overlaps
// another label or any marker: each label tries positions around its marker,
// nearest first, and takes the first that is clear and inside the plot area.
// Text extents are estimated from the font size (a bound on the advance of
// the widest characters used, digits and the minus sign, in bold sans-serif).
#pragma once

#include <string>
#include <vector>

namespace cohencell::diagnose {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, y downwards
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

inline constexpr double kLabelFontSize = 13.0;
inline constexpr double kLabelCharWidth = 9.5;  // px per character, above the widest bold digit or minus
inline constexpr double kLabelAscent = 11.0;    // px above the baseline
inline constexpr double kLabelDescent = 4.0;    // px below it

// The box of a label drawn with text-anchor start at baseline (x, y).
Box labelBox(double x, double y, const std::string& text);

struct LabelRequest {
    double px = 0, py = 0;      // the marker's centre
    double markerRadius = 0;    // px
    std::string text;
};

struct PlacedLabel {
    double x = 0, y = 0;  // baseline start
    bool clear = true;    // false: no clear place was found; it sits at the least crowded one
    Box box;
};

// `obstacles` are the boxes of every marker; labels are placed in order.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& labels, const std::vector<Box>& obstacles,
                                     const Box& area);

}  // namespace cohencell::diagnose
