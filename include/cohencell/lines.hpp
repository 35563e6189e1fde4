// Calculated powder lines of a cell: every reflection h k l up to a largest
// 2-theta, the systematic absences of a centred lattice or of a space group,
// and one line per distinct d.
//
// Conventions:
//   - the cell is converted to the reciprocal quadratic form by the same
//     relations as the refinement (direct -> reciprocal lengths and angles),
//     Q = 1/d^2 = h^2 a*^2 + k^2 b*^2 + l^2 c*^2 + 2kl b*c* cos alpha*
//                 + 2lh c*a* cos beta* + 2hk a*b* cos gamma*   (1/A^2);
//   - 2-theta follows Bragg's law, lambda = 2 d sin(theta), in degrees;
//   - reflections of equal d form one line: two reflections belong to the
//     same line when their Q differ by at most kEqualQRelative times Q.
//     Symmetry-equivalent reflections have the same Q up to the rounding of
//     the sum above (about 1e-15 relative), so they always share a line;
//     two lines closer than 1e-9 in Q (1e-7 degrees of 2-theta at most)
//     could not be told apart by any diffractometer;
//   - a line is allowed when at least one of its reflections is allowed;
//   - its representative h k l (the label written for it) is chosen among
//     the allowed members by one fixed order, first rule first:
//       1. all three indices >= 0;
//       2. the fewest negative indices;
//       3. the last non-zero index positive (one of each Friedel pair);
//       4. the largest h, then the largest k, then the largest l.
//     This gives the labels of the published lists: 1 1 0 and 1 0 1 for
//     quartz (not 0 1 1 or -1 1 0), 5 1 1 for the d that silicon's 3 3 3
//     shares, 0 1 2 and 1 0 4 on the obverse R lattice of corundum, and
//     -1 1 1 (not 1 -1 -1) on a monoclinic cell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell {

inline constexpr double kEqualQRelative = 1e-9;

struct MillerIndex {
    std::int32_t h = 0, k = 0, l = 0;
    // Written out rather than defaulted: the CIF readers are compiled as
    // C++17 where clang 14 meets gemmi's headers, and include this one.
    friend bool operator==(const MillerIndex& x, const MillerIndex& y) { return x.h == y.h && x.k == y.k && x.l == y.l; }
    friend bool operator!=(const MillerIndex& x, const MillerIndex& y) { return !(x == y); }
};

// Lattice centring, with the reflection conditions of International Tables
// Vol. A, Table 2.2.13.1: A k+l = 2n, B h+l = 2n, C h+k = 2n, I h+k+l = 2n,
// F h, k, l all even or all odd, R (hexagonal axes, obverse) -h+k+l = 3n.
enum class Centring { P, A, B, C, I, F, R };

struct CentringInfo {
    Centring centring;
    char letter;            // 'P'
    const char* condition;  // "h+k+l = 2n", as the table states it
    bool (*allows)(const MillerIndex&);
};

// The table of the seven centrings, in the order of the enum.
const std::vector<CentringInfo>& centringTable();
// The centring of a letter (either case); nothing for any other text.
std::optional<Centring> centringFromLetter(std::string_view letter);
bool isAllowedByCentring(Centring centring, const MillerIndex& hkl);

// Coefficients of Q = aa h^2 + bb k^2 + cc l^2 + bc kl + ca lh + ab hk, 1/A^2
// (the slots 1-6 of the refinement).
struct QuadraticForm {
    double aa = 0.0, bb = 0.0, cc = 0.0;
    double bc = 0.0, ca = 0.0, ab = 0.0;  // 2b*c* cos alpha*, 2c*a* cos beta*, 2a*b* cos gamma*
};

QuadraticForm quadraticForm(const CellDimensions& cell);
double qOf(const QuadraticForm& form, const MillerIndex& hkl);
// Bragg's law: 2-theta in degrees of a line of the given Q (1/A^2); NaN when
// the line lies beyond 180 degrees.
double twoThetaOfQ(double q, double wavelength);
double qOfTwoTheta(double twoThetaDegrees, double wavelength);

// The cell that a crystal-system code implies for a cell as typed: the
// lengths and angles that the system ties are taken from a (and alpha) and
// the fixed angles set (tetragonal b = a, 90 degrees; hexagonal b = a,
// gamma = 120; rhombohedral axes b = c = a, beta = gamma = alpha; ...).
CellDimensions constrainedCell(const CellDimensions& cell, CrystalSystem crystalSystem);

// True when the reflection may appear; replaces the centring when given
// (a space group's own conditions).
using ReflectionFilter = std::function<bool(const MillerIndex&)>;

// Limits of one call of the generator, so that a cell typed ten times too
// large or a wavelength far too short ends with a message, not with the
// memory or the time of the machine:
//   - the reflections it holds (32 bytes each, with the lines made of them):
//     the number of reciprocal-lattice points in the sphere of radius
//     sqrt(Q_max), 4/3 pi Q_max^(3/2) V, is worked out before any is made
//     and may be at most LineSettings::maxReflections;
//   - the box of indices it searches, (2 hmax + 1)(2 kmax + 1)(2 lmax + 1)
//     combinations (an oblique cell's box is many times its sphere), at most
//     kMaxIndexCombinations, about a second of work;
//   - every index at most kMaxMillerIndex in magnitude, as a .TRV may hold.
// The bounds are worked out in double precision, where no cell can
// overflow them. 2 000 000 reflections are 64 MB; a cell that has that
// many up to its last line has lines closer together than any
// diffractometer separates (a cubic cell of 100 A has that many up to
// 2-theta 74 degrees in Cu K-alpha).
inline constexpr double kMaxGeneratedReflections = 2'000'000.0;
inline constexpr double kMaxIndexCombinations = 100'000'000.0;

struct LineSettings {
    CellDimensions cell;          // used as given (see constrainedCell)
    double wavelength = 0.0;      // Angstrom
    Centring centring = Centring::P;
    ReflectionFilter allowed;     // empty: the centring decides
    double maxReflections = kMaxGeneratedReflections;  // the cap of one call (see above)
};

// Settings the generator cannot use (a length, an angle or the wavelength
// not finite and positive, angles that make no cell), or a cell beyond the
// limits above; the message names the cell, the largest 2-theta and the
// limit.
class LineGenerationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CalculatedLine {
    MillerIndex hkl;        // the representative, by the rule above
    double q = 0.0;         // 1/A^2, of the representative
    double d = 0.0;         // Angstrom
    double twoTheta = 0.0;  // degrees
    int multiplicity = 0;   // allowed reflections of the line, h k l and -h -k -l counted apart
};

// Every allowed line with 0 < Q <= qMax (1/A^2), by increasing Q; none for
// qMax <= 0. Throws LineGenerationError (see the limits above).
std::vector<CalculatedLine> generateLines(const LineSettings& settings, double qMax);
// The same up to a largest 2-theta (degrees; 180 and beyond: every line).
std::vector<CalculatedLine> generateLinesToTwoTheta(const LineSettings& settings, double maxTwoTheta);

// The lines of a refinement's own cell: the refined cell of `result` (the
// trial cell when the result holds none, as for the reference cell, code 8)
// with the ties of the problem's crystal system, at its wavelength.
LineSettings lineSettingsOf(const Problem& problem, const Result& result, Centring centring = Centring::P);

// The `count` allowed lines nearest in 2-theta to an observed 2-theta
// (degrees), nearest first; ties by increasing 2-theta.
std::vector<CalculatedLine> nearestLines(const LineSettings& settings, double twoTheta, int count);

}  // namespace cohencell
