// Kalpha1/Kalpha2 doublets: a peak list from an instrument that resolves the
// doublet holds, above some 40 degrees of 2-theta, a weaker peak at the
// Kalpha2 position of each line. Such a partner lies as close to a line of
// the cell as its Kalpha1 peak does, so both would share the line's window
// and neither would match it alone; the partners are therefore recognised
// from their positions before any line is matched.
#pragma once

#include <vector>

#include "cohencell/kalpha.hpp"

namespace cohencell::assign {

// The Kalpha1/Kalpha2 pair whose Kalpha1 the wavelength is (within 0.0005 A),
// from the engine's table of anodes.
using KAlphaPair = KAlphaLines;
const KAlphaPair* kAlphaPairOf(double wavelength);

// For each peak (2-theta in degrees, intensity NaN when not given), the
// 0-based index of the peak whose Kalpha2 partner it is, or -1. A peak is
// the partner of a lower-angle peak when it lies within `tolerance` of that
// peak's Kalpha2 position, sin(theta2) = sin(theta1) lambda2/lambda1, nearer
// to it than to the peak itself, and is the weaker of the two when both
// intensities are given; a partner is no Kalpha1 of another, and a peak has
// one partner at most (the nearest to its Kalpha2 position). All -1 when the
// wavelength is no known Kalpha1.
std::vector<int> kAlpha2Partners(const std::vector<double>& twoTheta, const std::vector<double>& intensity,
                                 double wavelength, double tolerance);

}  // namespace cohencell::assign
