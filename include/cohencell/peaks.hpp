// From a measured powder pattern to a weighted peak list.
//
// A Pattern is what readPattern() (cohencell/patterns.hpp, the library
// cohencell::patterns) reads from an instrument's file; findPeaks() estimates the
// background, searches the peaks and fits them by least squares, and returns
// every peak with the esd of its position; the writers turn the result into
// the peak list (CSV), JSON and an SVG picture, as strings.
//
// Conventions fixed here for the whole module:
//   - angles in degrees of 2-theta, wavelengths and d in Angstrom;
//   - intensities in counts (per point, as measured), their variances in
//     counts^2; areas in counts x degrees;
//   - a laboratory peak is a Kalpha1/Kalpha2 doublet: its position, height,
//     width and area are those of its Kalpha1 component, and the Kalpha2
//     component lies at 2 asin((lambda2/lambda1) sin theta1) with
//     `ratio` times its height, the same width and shape;
//   - points are numbered from 0 in the vectors of a Pattern and a PeakFit.
#pragma once

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

inline constexpr double kNotStated = std::numeric_limits<double>::quiet_NaN();

// The radiation a file states, as far as it states it.
struct Radiation {
    double kAlpha1 = 0.0;     // Angstrom; 0: not stated
    double kAlpha2 = 0.0;     // Angstrom; 0: not stated (see `monochromatic`)
    double ratio = kNotStated;  // I(Kalpha2)/I(Kalpha1); NaN: not stated
    bool monochromatic = false;  // the file says there is one wavelength only
    std::string anode;        // element symbol ("Cu"); empty: not stated
    std::string source;       // where in the file: "usedWavelength", "_diffrn_radiation_wavelength", ...
};

// A measured pattern: points by rising 2-theta.
struct Pattern {
    std::string format;            // as messages name it: "PANalytical XRDML 2.2", "xye text", ...
    std::vector<double> twoTheta;  // degrees, strictly rising
    std::vector<double> counts;    // counts at each point
    std::vector<double> variance;  // counts^2: the counts themselves for counting data, else from the file
    Radiation radiation;
    std::vector<std::string> warnings;  // plain sentences about the file, without its name
};

// ---------------------------------------------------------------- radiation

// The wavelengths asked for, as cohencell-peaks's options name them; 0 or
// empty: not asked for.
struct RadiationRequest {
    std::string anode;        // --anode: an anode of the table, by its symbol
    double wavelength = 0.0;  // --wavelength: Kalpha1, Angstrom
    double kAlpha2 = 0.0;     // --kalpha2, Angstrom
    double ratio = 0.0;       // --ratio: I(Kalpha2)/I(Kalpha1)
    bool noKAlpha2 = false;   // --no-kalpha2: single peaks
};

enum class RadiationFailure {
    None,
    UnknownAnode,      // the anode asked for is not in the table
    NoWavelength,      // nothing asked for and the file states no wavelength (the caller says what to give)
    KAlpha2NotLonger,  // the Kalpha2 chosen is not longer than Kalpha1
};

// The radiation of a fit and the sentence that says where it came from.
struct RadiationChoice {
    double kAlpha1 = 0.0;  // Angstrom
    double kAlpha2 = 0.0;  // Angstrom; 0: single peaks
    double ratio = 0.0;    // I(Kalpha2)/I(Kalpha1)
    std::string anode;     // "Cu"; empty when not known
    std::string rule;      // where the values came from, in the options' words
    RadiationFailure failure = RadiationFailure::None;
    std::string message;   // the failure, one sentence without the program's name
};

// The rules, first that applies:
//   an anode: the table's Kalpha1, Kalpha2 and ratio;
//   a wavelength L: Kalpha1 = L; Kalpha2 from the request, else from the
//     file when it states the same Kalpha1, else from the table when L is
//     an anode's Kalpha1, else single peaks;
//   neither: the file's radiation (its anode's table values for what it
//     leaves out), single peaks when it names one wavelength;
// then the request's Kalpha2 and ratio replace their values, and noKAlpha2
// makes single peaks. A Kalpha2 without a stated ratio takes the table's
// (0.5 for another wavelength). `fileName` names the file in the rule.
RadiationChoice chooseRadiation(const RadiationRequest& request, const Radiation& file, const std::string& fileName);
// "Kalpha1 1.5405980 A, Kalpha2 1.5444260 A, I(Kalpha2)/I(Kalpha1) 0.5" or
// "1.5405980 A, single peaks".
std::string radiationLinesText(const RadiationChoice& choice);

// ---------------------------------------------------------------- peaks

struct PeakSettings {
    double kAlpha1 = 0.0;   // Angstrom; the wavelength of the positions and of d
    double kAlpha2 = 0.0;   // Angstrom; 0: single peaks (monochromatic radiation)
    double ratio = 0.0;     // I(Kalpha2)/I(Kalpha1) of the doublets
    double rangeMin = -std::numeric_limits<double>::infinity();  // degrees: the points fitted
    double rangeMax = std::numeric_limits<double>::infinity();   // degrees
    double minHeight = 0.0;  // counts above the background: lower peaks are left out
};

enum class PeakFlag { Fitted, Shoulder, Edge, NotConverged };

struct PeakFlagInfo {
    PeakFlag flag;
    const char* name;     // the word of the peak list: "fitted"
    const char* meaning;  // one sentence for the manual and the JSON
};
// The table of flags, in the order of the enum.
const std::vector<PeakFlagInfo>& peakFlagTable();

struct FittedPeak {
    ValueWithError twoTheta;  // degrees, of Kalpha1; esd from the covariance scaled by the reduced chi^2
    double d = 0.0;           // Angstrom, from Kalpha1 by Bragg's law
    ValueWithError height;    // counts above the background, of Kalpha1
    ValueWithError fwhm;      // degrees
    ValueWithError area;      // counts x degrees, of Kalpha1 (the doublet holds 1 + ratio times it)
    double eta = 0.0;         // Lorentzian fraction of the pseudo-Voigt, 0-1
    double significance = 0.0;  // height / esd(height)
    PeakFlag flag = PeakFlag::Fitted;
    int group = 0;            // the fit group (from 1) of the peaks fitted together
};

// One least-squares group: neighbouring peaks fitted together with a local
// straight background, over the points [first, last].
struct FitGroup {
    int first = 0, last = 0;   // point indices into PeakFit's vectors
    int peaks = 0;
    double reducedChiSquare = 0.0;
    int iterations = 0;
    bool converged = true;
};

struct PeakFit {
    // The rule and numbers of each decision, for the files' headers and the JSON.
    std::string backgroundMethod;  // "SNIP, LLS domain, window 11 points (0.220 deg), ..."
    double widthEstimate = 0.0;    // degrees: the typical FWHM the windows follow
    double searchLevel = 0.0;      // z of the search (second derivative against its counting noise)
    double acceptLevel = 0.0;      // height / esd(height) a fitted peak needs
    PeakSettings settings;
    std::vector<FittedPeak> peaks;  // by rising 2-theta
    std::vector<FitGroup> groups;
    // The points in the range, for the picture.
    std::vector<double> twoTheta, observed, background, profile;  // degrees, counts
    std::vector<std::string> warnings;
};

// The peaks of a pattern; throws std::invalid_argument for settings or a
// pattern it cannot work on (no wavelength, fewer than 20 points in the range).
PeakFit findPeaks(const Pattern& pattern, const PeakSettings& settings);

// What a user is warned of after a fit, in order: the fit's own warnings,
// an empty peak list, each peak that did not converge (without the file's
// name or "warning: ").
std::vector<std::string> peakFitWarnings(const PeakFit& fit);

// ---------------------------------------------------------------- writers

// What the files say about where they come from.
struct PeakListSource {
    std::string program;      // "cohencell-peaks"
    std::string version;      // "1.0.0"
    std::string patternFile;  // as given
    std::string patternFormat;
    std::string radiation;    // how the wavelengths were chosen, one line
    std::string anode;        // "Cu"; empty when not known
};

// The peak list: '#' comment lines, then the header row
// two_theta,two_theta_esd,d,height,fwhm,area,flag and one row per peak.
std::string formatPeakCsv(const PeakFit& fit, const PeakListSource& source);
// JSON: wavelength, anode, background, peaks [{two_theta {value, esd}, d,
// height, fwhm, area, their esds, eta, significance, flag, group}], and the
// settings, the groups and the warnings.
std::string formatPeakJson(const PeakFit& fit, const PeakListSource& source);
// SVG: the pattern, the background, the fitted profile, a mark at each peak
// and the difference curve below.
std::string formatPeakSvg(const PeakFit& fit, const PeakListSource& source);
// The table printed at the console: one line per peak and the decisions.
std::string formatPeakTable(const PeakFit& fit);

}  // namespace cohencell
