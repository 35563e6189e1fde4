// cohencell engine: refinement of unit-cell dimensions from indexed powder
// lines by Cohen's linear least squares on Q = 1/d^2.
//
// One call, refine(problem), takes a problem held in memory and returns every
// result of the refinement; nothing below it opens a file, reads the console
// or prints. Front ends (the console dialogue, the command line, the
// diagnosis, the peak assigner, the web page) read a problem, call refine
// once, and hand the Result to the writers declared at the end of this file.
//
// Conventions fixed here for the whole API:
//   - lengths in Angstrom, angles in degrees, Q in 1/Angstrom^2, the
//     diffractometer radius and the specimen displacement in mm, mu in 1/mm,
//     unless a field's name or comment says otherwise;
//   - every array and vector of the API counts from index 0; what it is
//     indexed by is numbered as a crystallographer numbers it, and the
//     number is the index plus one:
//   - reflections are numbered 1 to N in file order: `lines[i - 1]` is
//     reflection i;
//   - parameter slots are numbered 1-9 (SlotVector, SlotMatrix and the other
//     per-slot arrays hold kSlots elements, slot s at index s - 1): slots 1-6
//     the coefficients of the reciprocal quadratic form a*^2, b*^2, c*^2,
//     2b*c* cos alpha*, 2c*a* cos beta*, 2a*b* cos gamma* (1/A^2), slots 7-9
//     the instrumental terms (1/A^2 per unit of their coefficient function:
//     sin 2theta for a zero error, sin 2theta cos theta for a displacement);
//     a field that holds a slot's number (diagnose::Correlation::slotJ)
//     holds 1-9;
//   - a code is an enum (CrystalSystem, CorrectionCode) whose value is the
//     number the input file and --code write.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cohencell {

inline constexpr int kMaxReflections = 100;  // lines one problem may hold
inline constexpr int kSlots = 9;             // parameter slots and matrix order
inline constexpr int kTitleLength = 80;      // characters of the title in the report
// Largest |h|, |k|, |l| whose squares and products fit in 32-bit integers.
inline constexpr std::int32_t kMaxMillerIndex = 46340;

using SlotVector = std::array<double, kSlots>;                  // slot s at index s - 1
using SlotMatrix = std::array<std::array<double, kSlots>, kSlots>;  // slots j, k at [j - 1][k - 1]

// ---------------------------------------------------------------- codes

// The crystal-system codes of the input file, with the file's numbers as
// their values. A value outside the enumerators (a number read from
// elsewhere, kept as given) is refused by refine() with the number in the
// message; crystalSystemFromCode() tells the two apart.
enum class CrystalSystem : std::int32_t {
    Triclinic = 1,
    Monoclinic = 2,
    Orthorhombic = 3,
    Hexagonal = 4,     // hexagonal axes, trigonal crystals included
    Rhombohedral = 5,  // rhombohedral axes
    Tetragonal = 6,
    Cubic = 7,
    Reference = 8,  // the reference cell: held at its trial values, only instrumental terms refined
};

// The correction codes of the console menu and of --code, with their numbers.
enum class CorrectionCode : std::int32_t {
    KnownConstants = 1,       // 2-theta corrected with a known zero error, displacement and absorption
    None = 2,                 // no instrumental correction
    ZeroError = 3,            // a zero error refined with the cell
    Displacement = 4,         // a specimen displacement refined with the cell
    ZeroAndDisplacement = 5,  // both refined with the cell
};

inline constexpr CrystalSystem kCrystalSystems[] = {
    CrystalSystem::Triclinic,  CrystalSystem::Monoclinic, CrystalSystem::Orthorhombic, CrystalSystem::Hexagonal,
    CrystalSystem::Rhombohedral, CrystalSystem::Tetragonal, CrystalSystem::Cubic,      CrystalSystem::Reference};
inline constexpr CorrectionCode kCorrectionCodes[] = {CorrectionCode::KnownConstants, CorrectionCode::None,
                                                      CorrectionCode::ZeroError, CorrectionCode::Displacement,
                                                      CorrectionCode::ZeroAndDisplacement};

// The number a file, an option, a message or a report writes for a code.
constexpr std::int32_t codeOf(CrystalSystem system) { return static_cast<std::int32_t>(system); }
constexpr std::int32_t codeOf(CorrectionCode code) { return static_cast<std::int32_t>(code); }

// The code of a number; nothing for a number outside the table.
std::optional<CrystalSystem> crystalSystemFromCode(std::int32_t code);
std::optional<CorrectionCode> correctionCodeFromCode(std::int32_t code);

// ---------------------------------------------------------------- tables

enum class RatioKind { None, ABAndCB, CA };  // a/b and c/b; c/a; none

// The six dimensions of a cell, in the order a, b, c, alpha, beta, gamma.
enum class CellParameter : int { A, B, C, Alpha, Beta, Gamma };
inline constexpr CellParameter kCellParameters[] = {CellParameter::A,     CellParameter::B,    CellParameter::C,
                                                    CellParameter::Alpha, CellParameter::Beta, CellParameter::Gamma};
const char* cellParameterName(CellParameter p);  // "a", ..., "gamma"
inline bool isAngle(CellParameter p) { return static_cast<int>(p) >= 3; }

// What a crystal system does with one cell dimension.
enum class ParameterRule {
    Refined,  // refined on its own
    Tied,     // equal to another dimension (`tiedTo`), refined with it
    Fixed,    // fixed by the system at `fixedDegrees` (an angle)
    Held,     // held at its trial value (the reference cell, code 8)
};

struct CellParameterRule {
    ParameterRule rule = ParameterRule::Refined;
    CellParameter tiedTo = CellParameter::A;  // Tied
    double fixedDegrees = 0.0;                // Fixed
};

// One crystal-system code of the input file and what it implies.
struct CrystalSystemInfo {
    CrystalSystem code;
    const char* name;              // "Hexagonal"; "" for the reference cell
    const char* reportText;        // " Hexagonal (4)"; nullptr: no line in the report
    int cellParameters;            // refined cell slots
    std::array<bool, 6> activeCellSlot;  // the cell slots 1-6 that take part in the fit, slot s at index s - 1
    std::array<CellParameterRule, 6> dimensions;  // a, b, c, alpha, beta, gamma: refined, tied, fixed or held
    RatioKind ratios;
    const char* cifCellSetting;    // _symmetry_cell_setting: "hexagonal"
    const char* cifCrystalSystem;  // _space_group_crystal_system: "?" where hexagonal axes leave it open

    const CellParameterRule& rule(CellParameter p) const { return dimensions[static_cast<std::size_t>(p)]; }
    bool refines(CellParameter p) const { return rule(p).rule == ParameterRule::Refined; }
};

// One correction code of the console menu and what it implies.
struct CorrectionCodeInfo {
    CorrectionCode code;
    std::int32_t mode;           // the refinement mode: -1, 0, 1, 4, 2
    const char* reportText;      // ": SSD refined"
    const char* meaning;         // plain words for front ends: "refine a specimen displacement"
    int refinedTerms;            // instrumental terms refined with the cell: 0, 0, 1, 1, 2
    bool zeroErrorRefined;
    bool displacementRefined;
};

// nullptr for a value outside the table.
const CrystalSystemInfo* crystalSystemInfo(CrystalSystem system);
const CorrectionCodeInfo* correctionCodeInfo(CorrectionCode code);

// ---------------------------------------------------------------- problem

// Direct cell dimensions: a, b, c in Angstrom, alpha, beta, gamma in degrees.
struct CellDimensions {
    double a = 0.0, b = 0.0, c = 0.0;
    double alpha = 0.0, beta = 0.0, gamma = 0.0;
};

// The value of one dimension of a cell (Angstrom or degrees).
double cellParameterValue(const CellDimensions& cell, CellParameter p);

// The dimensions a crystal system refines on their own (a for cubic, a and c
// for tetragonal and hexagonal axes, a and alpha for rhombohedral axes, ...;
// none for the reference cell), in the order a, b, c, alpha, beta, gamma.
std::vector<CellParameter> refinedCellParameters(CrystalSystem crystalSystem);

// One indexed powder line as read.
struct ObservedLine {
    std::int32_t h = 0, k = 0, l = 0;
    double twoThetaObs = 0.0;  // degrees, as read
    double weight = 0.0;       // the line's equation is multiplied by it (it enters A with weight^2)
    int sourceLine = 0;        // line of the input file where the reflection ends; 0 when not from a file
};

// Instrument constants typed for correction code 1.
struct InstrumentConstants {
    double zeroError = 0.0;  // degrees of 2-theta, added to every observed 2-theta
    double ssd = 0.0;        // specimen surface displacement, mm
    double mu = 0.0;         // linear absorption coefficient, 1/mm; <= 0: no absorption term
};

struct CorrectionChoice {
    CorrectionCode code{};  // value 0 until set: refused by refine()
    InstrumentConstants constants;  // used by code 1 only
};

struct Problem {
    std::string source;           // how the input is named in messages ("QUARTZ.TRV")
    std::string title;            // exactly 80 characters when read from a file
    double wavelength = 0.0;      // Angstrom
    double radius = 0.0;          // diffractometer radius, mm
    CrystalSystem crystalSystem{};  // value 0 until set: refused by refine()
    CellDimensions trialCell;     // as read
    int trialCellLine = 0;        // line of the input file where the trial cell ends; 0 when not from a file
    std::vector<ObservedLine> lines;
    CorrectionChoice correction;
};

// ---------------------------------------------------------------- failures

enum class FailureKind {
    FileOpen,       // a file cannot be opened or read, or the input file is empty
    Input,          // an invalid value, the end of input inside a read, data refused as read
    ReportWrite,    // a line could not be written
    Unrefinable,    // the lines cannot determine the refined parameters
    FloatingPoint,  // an invalid operation, a division by zero or an overflow
    Other,          // outside the engine's own kinds: out of memory, an error of a library
};

enum class FloatingPointKind { None, InvalidOperation, DivisionByZero, Overflow };

struct Failure {
    FailureKind kind = FailureKind::Input;
    std::string message;     // the whole message, as printed on standard error
    std::string file;        // the file concerned, when there is one
    int fileLine = 0;        // its line, when known
    int reflection = 0;      // the reflection concerned (1..N), when known
    std::string quantity;    // Unrefinable: the quantity no line determines ("a", "the zero error")
    FloatingPointKind floatingPoint = FloatingPointKind::None;
    std::string step;        // FloatingPoint: the step that raised it ("the refined cell")
};

// Exit statuses of the programs: 0 a normal stop; 1 a file that cannot be
// opened or read, an input error, a failed write or data that cannot be
// refined; 2 a floating-point error.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitFloatingPoint = 2;

inline int exitStatusOf(const Failure& f) {
    return f.kind == FailureKind::FloatingPoint ? kExitFloatingPoint : kExitFailure;
}

// ---------------------------------------------------------------- result

struct ValueWithError {
    double value = 0.0;
    double esd = 0.0;
};

struct RefinedCellResult {
    ValueWithError a, b, c;             // Angstrom
    ValueWithError alpha, beta, gamma;  // degrees
    ValueWithError volume;              // cubic Angstrom
};

struct AxialRatioResult {
    RatioKind kind = RatioKind::None;
    ValueWithError aOverB, cOverB, cOverA;
};

// The correction function A + B cos(theta) + C sin(2 theta) (degrees of
// 2-theta) and the instrument constants it stands for.
struct CorrectionResult {
    ValueWithError a, b, c;    // degrees of 2-theta
    ValueWithError zeroError;  // degrees of 2-theta
    ValueWithError ssd;        // mm
    ValueWithError mu;         // 1/mm
};

// One row of the table of observed and calculated lines.
struct LineResult {
    std::int32_t h = 0, k = 0, l = 0;
    double weight = 0.0;
    int sourceLine = 0;
    double twoThetaObs = 0.0;    // degrees, as read
    double twoThetaCor = 0.0;    // degrees: code 1 the known correction, codes 2-5 from Qcor
    double twoThetaCalc = 0.0;   // degrees, from the refined cell
    double deltaTwoTheta = 0.0;  // twoThetaCalc - twoThetaCor, degrees
    // The report's VcX10: (Qcalc - Qcor) x 10^5, Qcalc and Qcor in 1/A^2,
    // truncated toward zero to an integer (the unscaled value is `residual`).
    std::int32_t vcTimes1e5 = 0;
    double dObs = 0.0, dCalc = 0.0, dDiff = 0.0;  // Angstrom; dDiff = dCalc - dObs
    double qObs = 0.0, qTrial = 0.0, qCalc = 0.0, qCor = 0.0;  // 1/A^2
    double residual = 0.0;       // Qcalc - Qcor, 1/A^2
    SlotVector coefficients{};   // the line's coefficient row, slot s at index s - 1
};

struct ResidualSums {
    double sumDelta = 0.0;    // sum of Delta 2-theta, degrees
    double sdDelta = 0.0;     // root mean square of Delta 2-theta with N - 1, degrees
    bool sdDefined = true;    // false for a single line
    double sumVcTimes1e5 = 0.0;  // the report's "Sum Vc X 100,000": sum of (Qcalc - Qcor) x 10^5 (1/A^2), unrounded
};

// How far a refinement got: each report section needs the steps up to it.
enum class Stage {
    NotStarted,      // nothing after the input was computed
    Corrected,       // observed 2-theta corrected (code 1), trial cell and normal equations formed
    Solved,          // shifts solved
    RefinedCell,     // refined a, b, c
    CellErrors,      // residual pass and standard errors of a, b, c
    Angles,          // refined angles and the volume
    Ratios,          // axial ratios
    Coefficients,    // correction-function coefficients
    Constants,       // instrument constants
    Table,           // every row of the d-spacing table (rowsDone counts them on the way)
    Complete,        // the closing sums: everything
};

struct Result {
    Stage reached = Stage::NotStarted;
    int rowsDone = 0;                    // table rows complete (Stage::Constants or later)
    std::optional<Failure> failure;      // set when the run ended before Complete

    int parameters = 0;                  // refined parameters: cell slots + instrumental terms
    int degreesOfFreedom = 0;            // lines - parameters (weight-0 lines count)
    std::optional<RefinedCellResult> cell;  // absent for the reference cell (system 8)
    AxialRatioResult ratios;
    CorrectionResult correction;
    std::vector<LineResult> lines;       // reflection i is lines[i - 1]
    ResidualSums sums;
    double weightedResidualSum = 0.0;    // sum of weight * (Qcalc - Qcor)^2
    double varianceFactor = 0.0;         // (weighted sum / degrees of freedom) / det

    // For diagnostics: the fit itself.
    int workingSize = 0;                 // M: 6 + refined instrumental terms
    std::array<bool, kSlots> activeSlot{};  // slot s at index s - 1
    SlotMatrix normalMatrix{};           // A, mirrored, with 1 on the inactive diagonal
    // V x 10^5: per slot s, sum of w^2 x_s (Qobs - Qtrial) x 10^5 (1/A^2), the
    // right-hand side as the engine solves it (shifts = A^-1 V, 1/A^2).
    SlotVector normalVectorTimes1e5{};
    SlotMatrix cofactors{};              // C: A^-1 = C / det within the active slots
    double determinant = 0.0;
    SlotVector trialParameters{};
    SlotVector shifts{};                 // the solved shifts, 1/A^2 (slots 7-9 per unit of their coefficient function)
    SlotVector refinedParameters{};
    std::vector<std::string> warnings;   // plain sentences, without the "warning: " prefix
};

// Refines a problem. Never throws for bad data: a failure is returned in
// `failure`, with `reached` telling which results exist.
Result refine(const Problem& problem);

// The code-1 correction of every line (corrected 2-theta in `lines` of the
// result); the first step of refine, on its own for front ends that read a
// file only in part. Returns the failure of the first line that fails.
std::optional<Failure> correctObservations(const Problem& problem, Result& result);

// ---------------------------------------------------------------- reading

// A .TRV text read into a problem. On failure `problem` holds what was read
// before it (header complete when `headerComplete`).
struct ReadOutcome {
    Problem problem;
    bool headerComplete = false;
    std::optional<Failure> failure;
    std::vector<std::string> warnings;
};

// Reads the bytes of an input data file (title, wavelength and radius, system
// code, trial cell, reflections) named `source` in messages.
ReadOutcome readProblem(std::string_view bytes, const std::string& source, const CorrectionChoice& correction);

// ---------------------------------------------------------------- writing

// Receives report lines without their line end; returns false when the line
// could not be written. A sink may hold lines back until flush(), which the
// writers below call at the end of each burst; false when the held lines
// could not all be written.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual bool writeLine(std::string_view line) = 0;
    virtual bool flush() { return true; }
    // Why a line could not be written, for the message.
    virtual std::string failure() const { return "cannot write the report"; }
};

// The report kept in memory as the file holds it: every line ended by CR LF.
class ReportText : public LineSink {
public:
    bool writeLine(std::string_view line) override;
    std::string text;
};

// The first burst: title to trial cell; flushes the sink.
bool writeReportHeader(LineSink& sink, const Problem& problem);
// The second burst: every section whose values the result holds; flushes the sink.
bool writeReportResults(LineSink& sink, const Problem& problem, const Result& result);

// The version of the engine ("1.0.0").
const char* engineVersion();

}  // namespace cohencell
