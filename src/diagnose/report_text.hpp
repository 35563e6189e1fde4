// The plain-text diagnosis and the SVG residual plot of cohencell-diagnose.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "diagnosis.hpp"

namespace cohencell::diagnose {

// The refined cell (the same lines and digits as the cohencell report), the
// correlation matrix with its warnings, one row per line and a closing summary.
// The warnings of the reading and the refinement come first, one
// "warning: " line each.
void writeDiagnosis(std::ostream& out, const Refinement& s, const Diagnosis& d,
                    const std::vector<std::string>& warnings);

// The parts of the text, in their order.
void writeLineTable(std::ostream& out, const Refinement& s, const Diagnosis& d);
void writeSummary(std::ostream& out, const Refinement& s, const Diagnosis& d);

// What those parts say, before it is laid out in lines (cohencell/diagnose.hpp).
std::vector<LineRowText> lineRows(const Refinement& s, const Diagnosis& d);
DiagnosisAdvice summaryAdvice(const Refinement& s, const Diagnosis& d);
// The WARNING paragraphs of the correlation matrix, without "WARNING: ".
std::vector<std::string> correlationWarnings(const Refinement& s, const Diagnosis& d);

// "reflection 7 (file line 11)"; "reflection 7" for a line not read from a file.
std::string reflectionName(const Refinement& s, int i);
// A probability with 3 decimals, or in exponent form below 0.001.
std::string probabilityText(double p);

// A self-contained SVG (800 x 500 pixels) of Delta 2-theta against 2-theta
// with the zero line, the part of Del2TH the recommended correction takes up and one
// marker per line; flagged lines are red and carry their h k l.
void writeResidualPlot(std::ostream& out, const Refinement& s, const Diagnosis& d);

inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 500;

}  // namespace cohencell::diagnose
