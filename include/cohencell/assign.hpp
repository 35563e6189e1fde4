// From a peak list and a trial cell to an indexed .TRV: the assignment of
// cohencell-assign, as a function on the bytes of a peak file.
//
// assignPeakList() reads the peak file (plain columns, CSV and other tables,
// Fityk, pdCIF peak and reflection lists, JCPDS cards, DIF, Igor text; the
// format is recognised from the content), takes the wavelength, the crystal
// system, the cell and the space group from the request or else from the
// file, assigns h k l to the peaks from the trial cell while refining the
// cell with the engine (the correction chosen from each step's lines unless
// a code is asked for), and returns the .TRV to write, the table and the
// JSON cohencell-assign prints and writes, and every peak's assignment.
// Nothing is read or written: the caller opens the peak file and writes the
// texts.
//
// Units: 2-theta in degrees, d and cell lengths in Angstrom, angles in
// degrees, the radius in mm.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/lines.hpp"

namespace cohencell {

// What a run is asked for, as the options of cohencell-assign give it; an
// absent value is taken from the peak file.
struct AssignRequest {
    std::string peakFile;                      // the file's name in messages and in the default title
    std::optional<double> wavelength;          // Angstrom
    std::optional<CrystalSystem> crystalSystem;  // codes 1-7
    std::optional<std::vector<double>> cell;   // the trial a b c alpha beta gamma as given (six values)
    std::string lattice;                       // centring letter P A B C I F R; empty: the file's or P
    std::string spaceGroup;                    // a symbol gemmi knows; empty: the file's, if any
    std::string phase;                         // of a pdCIF reflection list (_pd_refln_phase_id); empty: the lowest
    std::string title;                         // of the .TRV; empty: "Peaks of NAME assigned by cohencell-assign"
    bool dSpacings = false;                    // the positions are d
    bool keepIndices = false;                  // write the h k l the file gives instead of assigning them
    bool keepAmbiguous = false;                // write ambiguous peaks with weight 0
    bool keepOutliers = false;                 // write the outliers of a fit weighted by esds
    bool unitWeights = false;                  // weight 1 for all, even with position esds
    double tolerance = 0.05;                   // final window, degrees of 2-theta
    std::string code = "auto";                 // "auto" or a correction code "1" to "5"
    double radius = 173.0;                     // mm, written to the .TRV
    // An internal standard: a certified one by name (si640f, si640e,
    // lab6-660c), or a cell of its own with its system and lattice.
    std::string standard;
    std::optional<std::vector<double>> standardCell;
    std::optional<CrystalSystem> standardSystem;
    std::string standardLattice;
    // The names the refine commands give the written files ("-": standard
    // output); an empty standardTrvName: the standard's .TRV is not made.
    std::string trvName = "OUT.TRV";
    std::string standardTrvName;
    bool json = false;                         // make the JSON
};

// What became of a peak.
enum class PeakStatus {
    Assigned,    // one line of the cell, written
    Ambiguous,   // two or more lines within the tolerance: listed, written only when kept
    Unassigned,  // no line: a K-alpha2 partner or another phase (the hint says which)
    Flagged,     // --keep-indices: the file's h k l misfits the cell (written with weight 0)
    Standard,    // a line of the internal standard
    Outlier,     // assigned, then left out as an outlier of a fit weighted by esds
};
const char* peakStatusName(PeakStatus status);  // "assigned", ..., as the JSON names them

struct PeakAssignment {
    int peak = 0;                           // its number: 1..N in file order
    double twoTheta = 0.0;                  // observed, degrees
    double intensity = std::numeric_limits<double>::quiet_NaN();  // as the file gives it (counts, per cent, area); NaN: not given
    double twoThetaCorrected = 0.0;         // with the refined instrumental terms (codes 3-5), degrees
    double d = 0.0;                         // from the corrected 2-theta, Angstrom
    PeakStatus status = PeakStatus::Unassigned;
    std::vector<CalculatedLine> candidates; // lines within the window, nearest first; written: the first
    double deltaTwoTheta = 0.0;             // 2-theta calc of the first candidate - corrected, degrees
    std::string hint;                       // unassigned: what the peak may be; flagged, outlier: why; standard: its name
    bool written = false;                   // a line of the .TRV
    bool kAlpha2 = false;                   // unassigned as the K-alpha2 partner of another peak
    int kAlpha1 = 0;                        // kAlpha2: the number of its K-alpha1 peak
    double weight = 0.0;                    // written: its weight in the .TRV
};

struct AssignMessage {
    enum class Level { Warning, Note };
    Level level = Level::Warning;
    std::string text;  // without "warning: " or "note: "
};

struct AssignRun {
    std::vector<AssignMessage> messages;  // in the order they arose, a failure's included
    std::string table;                    // the iterations and the table, as cohencell-assign prints them
    std::string trv;                      // the .TRV text
    std::string json;                     // when asked for
    std::string standardTrv;              // when a standard and standardTrvName are given
    std::vector<PeakAssignment> peaks;    // every peak of the list, in file order
    Problem problem;                      // the written .TRV as a problem
    Result result;                        // its refinement, as cohencell refines the file
    CorrectionCode correctionCode = CorrectionCode::None;  // the code of that refinement
    std::string refineCommand;            // "cohencell OUT.TRV --code N" that gives the same refinement
    bool doubtful = false;                // the assessment calls the result doubtful (a warning says why)
    std::optional<Failure> failure;       // FailureKind::Input: the run ended; message without the program's name
};

// The request's mistakes that need no peak file (a wrong code, a cell that
// is not six values, a standard that does not fit...), as the failure of a
// run would say them; nothing when there is none.
std::optional<Failure> checkAssignRequest(const AssignRequest& request);

// The whole run on the bytes of a peak file.
AssignRun assignPeakList(std::string_view bytes, const AssignRequest& request);

// The peak-file formats the reader recognises, for messages and --help.
const char* knownPeakFormats();

}  // namespace cohencell
