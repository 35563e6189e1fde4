// The plain-text diagnosis and the SVG residual plot of cohencell-diagnose.
#pragma once

#include <ostream>
#include <string>

#include "diagnosis.hpp"

namespace cohencell::diagnose {

// The refined cell (the same lines and digits as the cohencell report), the
// correlation matrix with its warnings, one row per line and a closing summary.
void writeDiagnosis(std::ostream& out, const Refinement& s, const Diagnosis& d);

// A self-contained SVG (800 x 500 pixels) of Delta 2-theta against 2-theta
// with the zero line, the fitted zero-error and displacement trends and one
// marker per line; flagged lines are red and carry their h k l.
void writeResidualPlot(std::ostream& out, const Refinement& s, const Diagnosis& d);

inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 500;

}  // namespace cohencell::diagnose
