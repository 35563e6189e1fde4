/*
 * Places labels one after another without going back. Each tries eight directions on up to twelve
 * widening rings around its marker and takes the first box that is inside the area and covers
 * nothing; failing that, the least covered box it met. The chosen box then becomes an obstacle for
 * the labels after it, so the order of the requests affects the result.
 */
#include "plot_labels.hpp"

#include <cmath>

namespace cohencell::diagnose {

// y grows downwards, so the ascent is subtracted. Two characters at (100, 50) give the box from
// (100, 39) to (119, 54).
Box labelBox(double x, double y, const std::string& text) {
    return Box{x, y - kLabelAscent, x + kLabelCharWidth * static_cast<double>(text.size()), y + kLabelDescent};
}

namespace {

bool inside(const Box& b, const Box& area) {
    return b.x0 >= area.x0 && b.x1 <= area.x1 && b.y0 >= area.y0 && b.y1 <= area.y1;
}

// How much of `b` is covered by the others, in square pixels.
double crowding(const Box& b, const std::vector<Box>& others) {
    double covered = 0.0;
    for (const Box& o : others) {
        const double w = std::fmin(b.x1, o.x1) - std::fmax(b.x0, o.x0);
        const double h = std::fmin(b.y1, o.y1) - std::fmax(b.y0, o.y0);
        if (w > 0 && h > 0) covered += w * h;
    }
    return covered;
}

}  // namespace

std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& labels, const std::vector<Box>& obstacles,
                                     const Box& area) {
    std::vector<Box> taken = obstacles;
    std::vector<PlacedLabel> placed;
    // Directions around the marker: right, left, above, below and the diagonals.
    const double dirs[][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {1, 0}, {-1, 0}, {0, -1}, {0, 1}};
    for (const LabelRequest& l : labels) {
        const double width = kLabelCharWidth * static_cast<double>(l.text.size());
        PlacedLabel best;
        double bestCrowding = -1.0;
        bool found = false;
        for (int ring = 0; ring < 12 && !found; ++ring) {
            // For a marker of radius 4 the gaps are 7, 19, 31 and so on up to 139 pixels.
            const double gap = l.markerRadius + 3.0 + 12.0 * ring;
            for (const auto& d : dirs) {
                // The box's near edge sits `gap` from the marker's centre in direction d.
                const double cx = l.px + d[0] * (gap + width / 2.0);
                const double cy = l.py + d[1] * (gap + (kLabelAscent + kLabelDescent) / 2.0);
                const double x = cx - width / 2.0;
                // The box reaches 11 above the baseline and 4 below, so the baseline lies 3.5
                // below the box's centre.
                const double y = cy + (kLabelAscent - kLabelDescent) / 2.0;
                const Box box = labelBox(x, y, l.text);
                if (!inside(box, area)) continue;
                const double c = crowding(box, taken);
                if (c == 0.0) {
                    best = PlacedLabel{x, y, true, box};
                    found = true;
                    break;
                }
                // The strict comparison keeps the earlier, and so nearer, of two equally crowded
                // places.
                if (bestCrowding < 0.0 || c < bestCrowding) {
                    bestCrowding = c;
                    best = PlacedLabel{x, y, false, box};
                }
            }
        }
        // No position was inside the area, so the label goes to the right of its marker even if it
        // crosses the border.
        if (!found && bestCrowding < 0.0) {
            best = PlacedLabel{l.px + l.markerRadius + 3.0, l.py, false, labelBox(l.px + l.markerRadius + 3.0, l.py, l.text)};
        }
        taken.push_back(best.box);
        placed.push_back(best);
    }
    return placed;
}

}  // namespace cohencell::diagnose
