// The steps of findPeaks(), each a free function on plain vectors, so that a
// test can feed one step its own points:
//   smoothing and derivatives   Savitzky-Golay filters (local least-squares
//                               polynomials over 2h + 1 points);
//   width                       the typical FWHM of the strongest peaks;
//   background                  SNIP clipping in the LLS domain;
//   search                      minima of the smoothed second derivative,
//                               tested against its own counting noise;
//   fit                         pseudo-Voigt doublets and a straight local
//                               background, by Levenberg-Marquardt.
// Points are indexed from 0; positions in degrees; counts and variances as
// in the Pattern. Filters work in point units (the step of the pattern is
// taken as even: the readers' formats are equal-step scans).
#pragma once

#include <vector>

#include "cohencell/peaks.hpp"

namespace cohencell::peaks {

// ---------------------------------------------------------------- filters

// The 2h + 1 weights that give the `derivative`-th derivative (per point^d)
// at the middle point of a polynomial of degree `order` fitted by least
// squares to the points -h..h.
std::vector<double> savitzkyGolay(int halfWidth, int order, int derivative);
// y filtered by the weights (odd length), the end points filtered with the
// nearest full window's polynomial: edge points repeat the end value.
std::vector<double> applyFilter(const std::vector<double>& y, const std::vector<double>& weights);

// ---------------------------------------------------------------- width

// The median FWHM (degrees) of the strongest peaks, measured at half height
// above a running minimum; `fallback` when no peak stands out.
double estimateWidth(const std::vector<double>& twoTheta, const std::vector<double>& counts, double fallback);

// ---------------------------------------------------------------- background

// SNIP (Ryan, Clayton, Griffin, Sie & Cousens 1988, Nucl. Instrum. Methods B
// 34, 396; Morhac 2009, NIM A 600, 478): each point is replaced by the mean
// of the points p to either side when that is lower, for p = 1..window, in
// the LLS domain v = ln(ln(sqrt(y + 1) + 1) + 1), which keeps the clipping
// from digging into a background that counting noise makes rough and makes
// it follow a background varying over orders of magnitude.
std::vector<double> snipBackground(const std::vector<double>& counts, int window);

// ---------------------------------------------------------------- search

struct Candidate {
    int index = 0;          // point of the second derivative's minimum
    double twoTheta = 0.0;  // degrees
    double z = 0.0;         // -y'' over its counting esd
    double curvature = 0.0; // -y'' (counts per point^2)
    bool shoulder = false;  // no maximum of the smoothed counts near it
};

// Significant minima of the second derivative (z >= level), by rising angle,
// with the Kalpha2 components of stronger candidates left out (a doublet is
// one peak to the fit).
std::vector<Candidate> searchPeaks(const std::vector<double>& twoTheta, const std::vector<double>& counts,
                                   const std::vector<double>& variance, double widthPoints, double level,
                                   const PeakSettings& radiation);

// The Kalpha2 position of a Kalpha1 peak (degrees); NaN beyond 180 degrees.
double kAlpha2Position(double twoTheta1, const PeakSettings& radiation);

// ---------------------------------------------------------------- fit

// The peak shape: a pseudo-Voigt of height 1 at x0, full width w at half
// maximum and Lorentzian fraction eta.
double pseudoVoigt(double x, double x0, double w, double eta);
// Its area per unit height: w (eta pi/2 + (1 - eta) sqrt(pi / ln 2)/2).
double pseudoVoigtArea(double w, double eta);

struct PeakStart {
    double twoTheta = 0.0, height = 0.0, fwhm = 0.0;  // degrees, counts, degrees: the fit's start
    double searched = 0.0;  // degrees: where the search found it
    double eta = 0.5;       // Lorentzian fraction to start from
    bool shoulder = false;
};

struct GroupPeak : FittedPeak {
    bool atWidthBound = false;  // the FWHM ran to a bound of the fit
};

struct GroupFit {
    std::vector<GroupPeak> peaks;
    double background0 = 0.0, background1 = 0.0;  // counts at the window's centre, counts per degree
    double centre = 0.0;                           // degrees
    double reducedChiSquare = 0.0;
    int iterations = 0;
    bool converged = false;
};

// Fits the peaks of one group over the points first..last: a straight
// background, one shared eta, and for each peak its Kalpha1 position, height
// and FWHM (between 0.1 and 10 times `typicalWidth`); the Kalpha2
// components follow from the settings. Weights are 1/max(variance, 1). Esds
// are from the covariance scaled by the reduced chi^2.
GroupFit fitGroup(const std::vector<double>& twoTheta, const std::vector<double>& counts,
                  const std::vector<double>& variance, int first, int last, const std::vector<PeakStart>& starts,
                  double backgroundFirst, double backgroundLast, double typicalWidth, const PeakSettings& radiation);

// The fitted background of a group (a straight line) at x.
double groupBackground(const GroupFit& fit, double x);

}  // namespace cohencell::peaks
