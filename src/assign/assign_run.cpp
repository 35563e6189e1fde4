// The run of an assignment on the bytes of a peak file (cohencell/assign.hpp):
// the request checked and completed from the file, the peaks read and
// assigned (with an internal standard first when there is one), the
// assessment, and every text the program writes.
#include "cohencell/assign.hpp"
#include "cohencell/output_files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "assessment.hpp"
#include "assignment.hpp"
#include "engine/constraints.hpp"
#include "errors.hpp"
#include "keep_indices.hpp"
#include "observed_peaks.hpp"
#include "output.hpp"
#include "peaks.hpp"
#include "space_group.hpp"
#include "standard.hpp"

namespace cohencell::assign {

namespace {

// The wavelength of a list of d that states none, for the 2-theta of the
// .TRV: Cu K-alpha1, the laboratory's (a cell refined from d does not
// depend on it).
constexpr double kDefaultDWavelength = 1.540598;

// The request as the steps below read it: `output` and `standardOutput` are
// the names of the refine commands, `json` non-empty when the JSON is made.
struct Options {
    std::string peakFile, output, json, lattice, spaceGroup, title, phase;
    double wavelength = 0.0, tolerance = kDefaultTolerance, radius = 173.0;
    CrystalSystem system{};  // as given; checked before use
    std::string code = "auto";  // "auto" or a code 1-5
    std::vector<double> cell;
    bool dSpacings = false, keepIndices = false, keepAmbiguous = false, keepOutliers = false, unitWeights = false;
    bool wavelengthGiven = false, systemGiven = false, cellGiven = false;
    // The internal standard: a named one, or a cell of its own.
    std::string standard, standardLattice, standardOutput;
    std::vector<double> standardCell;
    CrystalSystem standardSystem{};
    bool standardCellGiven = false, standardSystemGiven = false;
};

// The code of --code: nothing for "auto", else 1-5.
struct CodeText {
    bool valid = false;
    std::optional<CorrectionCode> code;  // nothing: auto
};
CodeText codeOfText(const std::string& text) {
    if (text == "auto") return {true, std::nullopt};
    if (text.size() == 1) {
        if (const std::optional<CorrectionCode> c = correctionCodeFromCode(text[0] - '0')) return {true, c};
    }
    return {};
}

// Codes 1-7: a cell the assignment refines (the reference cell is not one).
bool isRefinedSystem(CrystalSystem system) {
    return crystalSystemFromCode(codeOf(system)) && system != CrystalSystem::Reference;
}

bool standardGiven(const Options& o) { return !o.standard.empty() || o.standardCellGiven; }

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The default title names the peak file; a control character in the name
// (a newline would end the title line) shows as '?'.
std::string defaultTitle(const std::string& peakFile) {
    std::string name = std::filesystem::path(peakFile).filename().string();
    for (char& c : name)
        if (isControlCharacter(c)) c = '?';
    return "Peaks of " + name + " assigned by cohencell-assign";
}

bool finitePositive(double v) { return v > 0.0 && v <= std::numeric_limits<double>::max(); }

// The options that need nothing from the peak file, checked before it is
// read.
void checkOptionValues(const Options& o) {
    if (o.cellGiven && o.cell.size() != 6)
        throw UsageError("--cell needs exactly six values, a b c alpha beta gamma (found " + std::to_string(o.cell.size()) +
                         ")");
    if (std::any_of(o.title.begin(), o.title.end(), isControlCharacter))
        throw UsageError("--title must be one line of text without control characters (a newline, carriage return or "
                         "tab would break the title line of the .TRV)");
    if (o.wavelengthGiven && !finitePositive(o.wavelength))
        throw UsageError("--wavelength must be a finite positive number of Angstrom");
    if (!finitePositive(o.radius)) throw UsageError("--radius must be a finite positive number of mm");
    if (o.systemGiven && !isRefinedSystem(o.system)) throw UsageError("--system must be a crystal-system code 1 to 7");
    if (!codeOfText(o.code).valid) throw UsageError("--code must be auto or a correction code 1 to 5 (found '" + o.code + "')");
    if (!o.standard.empty() && o.standardCellGiven)
        throw UsageError("--standard names a certified standard and --standard-cell gives a cell of its own; give one");
    if (!o.standard.empty() && !findStandard(o.standard))
        throw UsageError("--standard must be one of " + standardKeys() + " (found '" + o.standard +
                         "'); for another, give --standard-cell a b c alpha beta gamma and --standard-system N");
    if (o.standardCellGiven && o.standardCell.size() != 6)
        throw UsageError("--standard-cell needs exactly six values, a b c alpha beta gamma (found " +
                         std::to_string(o.standardCell.size()) + ")");
    if (o.standardCellGiven && !o.standardSystemGiven)
        throw UsageError("--standard-cell needs --standard-system, the crystal-system code of the standard's cell (1-7)");
    if (o.standardSystemGiven && !isRefinedSystem(o.standardSystem))
        throw UsageError("--standard-system must be a crystal-system code 1 to 7");
    if ((o.standardSystemGiven || !o.standardLattice.empty()) && !o.standardCellGiven)
        throw UsageError(std::string(o.standardSystemGiven ? "--standard-system" : "--standard-lattice") +
                         " describes the cell of --standard-cell, which is not given");
    if (!o.standardLattice.empty() && !centringFromLetter(o.standardLattice))
        throw UsageError("--standard-lattice must be one of P A B C I F R (found '" + o.standardLattice + "')");
    if (!o.standardOutput.empty() && !standardGiven(o))
        throw UsageError("--standard-output writes the internal standard's .TRV: give --standard or --standard-cell");
    if (standardGiven(o) && o.keepIndices)
        throw UsageError("--standard assigns the standard's peaks from its cell; it does not combine with --keep-indices");
    if (standardGiven(o) && codeOfText(o.code).code == CorrectionCode::KnownConstants)
        throw UsageError("with an internal standard the sample is refined with code 1 from the standard's zero error "
                         "and displacement; --code chooses the standard's code, auto or 2 to 5");
    if (!(o.tolerance > 0.0 && o.tolerance < 5.0)) throw UsageError("--tolerance must lie between 0 and 5 degrees");
    if (!o.lattice.empty() && !centringFromLetter(o.lattice))
        throw UsageError("--lattice must be one of P A B C I F R (found '" + o.lattice + "')");
}

AssignSettings settingsOf(const Options& o) {
    AssignSettings s;
    if (!(o.wavelength > 0.0 && std::isfinite(o.wavelength)))
        throw UsageError((o.wavelengthGiven ? std::string("--wavelength") : "the wavelength of " + o.peakFile) +
                         " must be positive (found " + std::to_string(o.wavelength) + ")");
    s.wavelength = o.wavelength;
    s.crystalSystem = o.system;
    s.trialCell = constrainedCell({o.cell[0], o.cell[1], o.cell[2], o.cell[3], o.cell[4], o.cell[5]}, o.system);
    const CellDimensions& c = s.trialCell;
    if (!(finitePositive(c.a) && finitePositive(c.b) && finitePositive(c.c)) ||
        !(c.alpha > 0 && c.alpha < 180 && c.beta > 0 && c.beta < 180 && c.gamma > 0 && c.gamma < 180))
        throw UsageError((o.cellGiven ? std::string("--cell") : "the cell of " + o.peakFile) +
                         " needs finite positive lengths and angles between 0 and 180 degrees");
    s.tolerance = o.tolerance;
    s.correctionCode = codeOfText(o.code).code;
    s.radius = o.radius;
    s.keepAmbiguous = o.keepAmbiguous;
    s.rejectOutliers = !o.keepOutliers;
    s.unitWeights = o.unitWeights;
    std::optional<char> letter;
    if (!o.lattice.empty()) {
        s.centring = *centringFromLetter(o.lattice);
        letter = static_cast<char>(o.lattice[0] & ~0x20);
    }
    if (!o.spaceGroup.empty()) {
        const std::optional<SpaceGroupChoice> sg = findSpaceGroup(o.spaceGroup, o.system);
        if (!sg) throw UsageError("--space-group: no space group is called '" + o.spaceGroup + "'");
        if (sg->crystalSystem != o.system)
            throw UsageError("--space-group " + sg->name + " needs the cell of crystal-system code " +
                             std::to_string(codeOf(sg->crystalSystem)) + ", not " + std::to_string(codeOf(o.system)));
        if (letter && *letter != sg->centringLetter)
            throw UsageError("--lattice " + o.lattice + " contradicts the space group " + sg->name);
        s.allowed = sg->allowed;
    } else if (s.centring == Centring::R && o.system != CrystalSystem::Hexagonal) {
        throw UsageError("--lattice R is the obverse R lattice on hexagonal axes (--system 4); "
                         "on rhombohedral axes (--system 5) the lattice is P");
    }
    s.title = o.title.empty() ? defaultTitle(o.peakFile) : o.title;
    return s;
}

std::string cellWords(const CellDimensions& c) {
    std::string out;
    for (double v : {c.a, c.b, c.c, c.alpha, c.beta, c.gamma}) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.7g", v);
        if (!out.empty()) out += ' ';
        out += buffer;
    }
    return out;
}

std::string cellNumber(double v) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.7g", v);
    return buffer;
}

std::string joinedWithAnd(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
    return out;
}

std::string systemName(CrystalSystem code) {
    const CrystalSystemInfo* info = crystalSystemInfo(code);
    std::string name = info != nullptr ? info->name : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The wavelength, the crystal system, the cell and the space group of the
// run: each from its option, else from what the file states (said in one
// note line); a clear message when neither gives one the run needs.
void resolveFromFile(Options& o, const PeakList& list, std::vector<std::string>& notes) {
    const StatedCrystal& st = list.stated;
    const std::string document = st.document.empty() ? "file" : st.document;
    std::vector<std::string> parts;
    bool defaultWavelength = false;
    char buffer[80];
    if (!o.wavelengthGiven) {
        if (!std::isnan(st.wavelength)) {
            o.wavelength = st.wavelength;
            std::snprintf(buffer, sizeof buffer, "wavelength %.7g A", st.wavelength);
            parts.push_back(buffer);
        } else if (list.kind == PositionKind::DSpacing && (!list.kindGuessed || o.dSpacings)) {
            o.wavelength = kDefaultDWavelength;
            defaultWavelength = true;
        } else {
            // A list read as d only because it falls may be of 2-theta: its
            // wavelength cannot be assumed.
            throw UsageError(o.peakFile + " states no wavelength and its positions are " +
                             (list.kind == PositionKind::DSpacing ? "read as d only because they fall" : "2-theta") +
                             ": give --wavelength (Angstrom; Cu K-alpha1 1.540598)");
        }
    }
    if (!o.systemGiven) {
        std::optional<CrystalSystem> code = st.crystalSystem;
        std::string from = st.systemFrom;
        // Else the system of its space group (an R group on the axes of its
        // cell), else its cell's metric.
        const bool rhombohedralAxes = st.cell && crystalSystemOfMetric(*st.cell) == CrystalSystem::Rhombohedral;
        if (!code)
            if (const std::optional<SpaceGroupChoice> sg = findSpaceGroupAsWritten(
                    st.spaceGroup, st.spaceGroupNumber,
                    rhombohedralAxes ? CrystalSystem::Rhombohedral : CrystalSystem::Hexagonal)) {
                code = sg->crystalSystem;
                from = "the space group " + sg->name;
            }
        if (!code && st.cell) {
            code = crystalSystemOfMetric(*st.cell);
            from = "the cell's metric";
        }
        if (!code)
            throw UsageError(o.peakFile + " states no crystal system: give --system (1 triclinic, 2 monoclinic, "
                             "3 orthorhombic, 4 hexagonal axes, 5 rhombohedral axes, 6 tetragonal, 7 cubic)");
        o.system = *code;
        parts.push_back("crystal system " + std::to_string(codeOf(*code)) + " (" + systemName(*code) + ", from " + from + ")");
    }
    if (!o.cellGiven) {
        if (!st.cell) throw UsageError(o.peakFile + " states no cell: give --cell a b c alpha beta gamma");
        const CellDimensions& c = *st.cell;
        o.cell = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
        parts.push_back("the cell " + cellWords(c));
    }
    // The file's space group gives the absences when the command line names
    // neither a lattice nor a group, and when it suits the crystal system.
    if (o.lattice.empty() && o.spaceGroup.empty() && (!st.spaceGroup.empty() || st.spaceGroupNumber > 0)) {
        const std::string written = st.spaceGroup.empty() ? std::to_string(st.spaceGroupNumber) : st.spaceGroup;
        const std::optional<SpaceGroupChoice> sg = findSpaceGroupAsWritten(st.spaceGroup, st.spaceGroupNumber, o.system);
        if (!sg)
            notes.push_back(o.peakFile + ": its space group '" + written +
                            "' is not one gemmi's tables know; the absences are those of the lattice P (give "
                            "--space-group or --lattice)");
        else if (sg->crystalSystem != o.system)
            notes.push_back(o.peakFile + ": its space group " + sg->name + " needs crystal-system code " +
                            std::to_string(codeOf(sg->crystalSystem)) + ", not " + std::to_string(codeOf(o.system)) +
                            "; its absences are not used");
        else {
            o.spaceGroup = sg->name;
            parts.push_back("the space group " + sg->name);
        }
    }
    std::string note = parts.empty() ? "" : joinedWithAnd(parts) + " from the " + document + " " + o.peakFile;
    if (defaultWavelength)
        note += std::string(note.empty() ? "" : "; ") + o.peakFile +
                " gives d-spacings and states no wavelength: the .TRV is written for Cu K-alpha1, 1.540598 A (the "
                "cell refined from d does not depend on it; --wavelength gives another)";
    if (!note.empty()) notes.push_back(note);
}

// The lattice or space group that forbids indices, as messages name it.
std::string absencesName(const Options& o) {
    if (!o.spaceGroup.empty()) {
        const std::optional<SpaceGroupChoice> sg = findSpaceGroup(o.spaceGroup, o.system);
        return sg ? sg->name : o.spaceGroup;
    }
    return "the " + (o.lattice.empty() ? std::string("P") : std::string(1, static_cast<char>(o.lattice[0] & ~0x20))) +
           " lattice";
}

// The assignment of a list; when it fails and the list itself does not say
// whether it holds 2-theta or d (plain columns, Fityk), the message says how
// it was read and how to read it the other way.
AssignOutcome assignWithHint(const PeakList& list, const std::vector<ObservedPeak>& peaks,
                             const AssignSettings& settings, const Options& o) {
    const bool kindGuessed = !o.dSpacings && list.kindGuessed;
    // Kalpha2 partners are peaks of a measured 2-theta scan; a list of d (a
    // card's, or one computed from a cell) has none.
    AssignSettings s = settings;
    s.kAlpha2Partners = list.kind != PositionKind::DSpacing;
    try {
        return assignPeaks(peaks, s);
    } catch (const LineGenerationError& e) {
        // Too many lines: the cell or the wavelength is wrong, whatever the positions are.
        throw std::runtime_error(std::string(e.what()) + "; check the trial cell (a length typed ten times too large?) "
                                                         "and the wavelength, or leave out the peaks at the highest angles");
    } catch (const std::runtime_error& e) {
        if (!kindGuessed) throw;
        if (list.kindFromOrder)
            throw std::runtime_error(std::string(e.what()) +
                                     "; the positions were read as d because they fall from the first to the last: "
                                     "if they are 2-theta, sort them by rising angle");
        throw std::runtime_error(std::string(e.what()) + "; the positions were read as 2-theta: if they are d-spacings "
                                                         "(Angstrom), give --d-spacings");
    }
}

// The values of --cell that --system does not use: a length or angle it
// ties to another or fixes, given different from what the system puts
// there. Empty when it drops none.
std::string droppedCellValues(const Options& o) {
    const CrystalSystemInfo* info = crystalSystemInfo(o.system);
    if (!o.cellGiven || info == nullptr || o.cell.size() != 6) return {};
    // A value that is no number of a cell is refused on its own.
    if (!std::all_of(o.cell.begin(), o.cell.end(), finitePositive)) return {};
    const CellDimensions given{o.cell[0], o.cell[1], o.cell[2], o.cell[3], o.cell[4], o.cell[5]};
    const CellDimensions used = constrainedCell(given, o.system);
    std::vector<std::string> dropped;
    for (const CellParameter p : kCellParameters) {
        const double g = cellParameterValue(given, p), u = cellParameterValue(used, p);
        if (!(std::fabs(g - u) > 1e-9 * std::max(std::fabs(g), 1.0))) continue;
        const CellParameterRule& rule = info->rule(p);
        const std::string what = rule.rule == ParameterRule::Tied
                                     ? "takes " + std::string(cellParameterName(rule.tiedTo)) + ", " + cellNumber(u)
                                     : "fixes " + cellNumber(u);
        dropped.push_back(std::string(cellParameterName(p)) + " = " + cellNumber(g) + " (it " + what + ")");
    }
    if (dropped.empty()) return {};
    return "--system " + std::to_string(codeOf(o.system)) + " (" + systemName(o.system) + ") does not use " +
           (dropped.size() > 1 ? "these values" : "this value") + " of --cell: " + joinedWithAnd(dropped) +
           "; the trial cell is " + cellWords(used) + " (is --system the system of this cell?)";
}

// The standard of the options, its cell constrained to its system.
StandardCell standardOf(const Options& o) {
    if (!o.standard.empty()) return standardCellOf(*findStandard(o.standard));
    StandardCell c;
    const std::vector<double>& v = o.standardCell;
    c.system = o.standardSystem;
    c.cell = constrainedCell({v[0], v[1], v[2], v[3], v[4], v[5]}, o.standardSystem);
    const CellDimensions& k = c.cell;
    if (!(k.a > 0 && k.b > 0 && k.c > 0) || !(std::isfinite(k.a) && std::isfinite(k.b) && std::isfinite(k.c)) ||
        !(k.alpha > 0 && k.alpha < 180 && k.beta > 0 && k.beta < 180 && k.gamma > 0 && k.gamma < 180))
        throw UsageError("--standard-cell needs positive finite lengths and angles between 0 and 180 degrees");
    c.name = "the standard of --standard-cell " + cellWords(k);
    c.source = "--standard-cell";
    if (!o.standardLattice.empty()) c.centring = *centringFromLetter(o.standardLattice);
    c.absences = "the " + std::string(1, static_cast<char>(o.standardLattice.empty() ? 'P' : o.standardLattice[0] & ~0x20)) +
                 " lattice";
    return c;
}

// A file name as a POSIX shell reads it: as it is when it holds only
// ordinary characters, else in single quotes.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The command that refines a written .TRV as it was refined here: a .TRV
// cannot carry the correction code, nor code 1's constants.
std::string refineCommandOf(const std::string& trv, CorrectionCode code, const InstrumentConstants& constants) {
    std::string command = "cohencell " + shellWord(trv == kStandardOutput ? std::string("OUT.TRV") : trv) + " --code " +
                          std::to_string(codeOf(code));
    if (code == CorrectionCode::KnownConstants) command += " --zero " + zeroText(constants.zeroError) + " --ssd " + ssdText(constants.ssd);
    return command;
}

// The sample's outcome over the whole list: its own peaks at their places
// (they carry their numbers), the standard's marked as such with their line.
AssignOutcome mergedWithStandard(AssignOutcome sample, const Calibration& c, const StandardCell& standard) {
    const std::size_t n = c.ofStandard.size();
    std::vector<PeakAssignment> peaks(n);
    std::vector<bool> written(n, false);
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (c.ofStandard[i]) {
            PeakAssignment a = c.outcome.peaks[i];
            a.status = PeakStatus::Standard;
            a.written = false;
            a.hint = standard.name + (a.kAlpha2 ? ", " + c.outcome.peaks[i].hint : std::string());
            peaks[i] = std::move(a);
            continue;
        }
        peaks[i] = std::move(sample.peaks[k]);
        written[i] = peaks[i].written;
        ++k;
    }
    sample.peaks = std::move(peaks);
    sample.written = std::move(written);
    return sample;
}

// The options of the request, as the steps read them.
Options optionsOf(const AssignRequest& r) {
    Options o;
    o.peakFile = r.peakFile;
    o.output = r.trvName;
    o.json = r.json ? "json" : "";
    o.lattice = r.lattice;
    o.spaceGroup = r.spaceGroup;
    o.title = r.title;
    o.phase = r.phase;
    o.wavelengthGiven = r.wavelength.has_value();
    o.wavelength = r.wavelength.value_or(0.0);
    o.systemGiven = r.crystalSystem.has_value();
    o.system = r.crystalSystem.value_or(CrystalSystem{});
    o.cellGiven = r.cell.has_value();
    if (r.cell) o.cell = *r.cell;
    o.tolerance = r.tolerance;
    o.radius = r.radius;
    o.code = r.code;
    o.dSpacings = r.dSpacings;
    o.keepIndices = r.keepIndices;
    o.keepAmbiguous = r.keepAmbiguous;
    o.keepOutliers = r.keepOutliers;
    o.unitWeights = r.unitWeights;
    o.standard = r.standard;
    o.standardLattice = r.standardLattice;
    o.standardOutput = r.standardTrvName;
    o.standardCellGiven = r.standardCell.has_value();
    if (r.standardCell) o.standardCell = *r.standardCell;
    o.standardSystemGiven = r.standardSystem.has_value();
    o.standardSystem = r.standardSystem.value_or(CrystalSystem{});
    return o;
}

void warn(AssignRun& run, std::string text) { run.messages.push_back({AssignMessage::Level::Warning, std::move(text)}); }
void note(AssignRun& run, std::string text) { run.messages.push_back({AssignMessage::Level::Note, std::move(text)}); }

void assignInto(AssignRun& run, std::string_view bytes, Options& o) {
    checkOptionValues(o);
    PeakReadOptions readOptions;
    readOptions.dSpacings = o.dSpacings;
    readOptions.phase = o.phase;
    const PeakList list = readPeakList(std::string(bytes), o.peakFile, readOptions);
    if (!o.phase.empty() && list.format.rfind("pdCIF reflection list", 0) != 0)
        throw UsageError("--phase picks the phase of a pdCIF reflection list; " + o.peakFile + " is read as " +
                         list.format);
    for (const std::string& w : list.warnings) warn(run, o.peakFile + ": " + w);
    for (const std::string& n : list.notes) note(run, o.peakFile + ": " + n);
    std::vector<std::string> notes;
    resolveFromFile(o, list, notes);
    for (const std::string& n : notes) note(run, n);
    if (const std::string dropped = droppedCellValues(o); !dropped.empty()) warn(run, dropped);
    const AssignSettings settings = settingsOf(o);
    const std::optional<StandardCell> standard = standardGiven(o) ? std::optional(standardOf(o)) : std::nullopt;

    const ObservedList observed = observedPeaks(list, settings.wavelength,
                                                o.wavelengthGiven ? list.stated.wavelength : kNoValue,
                                                settings.tolerance, o.peakFile);
    for (const std::string& w : observed.warnings) warn(run, w);
    std::vector<std::optional<MillerIndex>> hkl;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < observed.source.size(); ++i) {
        hkl.push_back(observed.source[i].hkl);
        labels.push_back(peakLabel(observed.source[i], observed.number[i]));
    }
    const auto indexed = std::count_if(hkl.begin(), hkl.end(), [](const auto& m) { return m.has_value(); });
    if (o.keepIndices && indexed == 0)
        throw UsageError("--keep-indices: " + o.peakFile + " gives its lines no h k l (a card, a DIF file, a "
                         "reflection list or a table with h k l columns does)");
    if (!o.keepIndices && indexed > 0)
        note(run, o.peakFile + " gives h k l for " + std::to_string(indexed) + " of its lines; the assignment " +
                      "ignores them (--keep-indices writes them)");

    RunReport report;
    report.requestedCode = o.code;
    AssignOutcome outcome;
    std::optional<Calibration> calibration;
    if (standard) {
        // The standard's peaks first, from its certified cell; then the
        // sample's, corrected by the constants they give.
        calibration = calibrate(observed.peaks, *standard, settings);
        for (const std::string& w : calibration->outcome.warnings) warn(run, "the internal standard: " + w);
        std::vector<ObservedPeak> samplePeaks;
        for (std::size_t i = 0; i < observed.peaks.size(); ++i) {
            if (calibration->ofStandard[i]) continue;
            ObservedPeak p = observed.peaks[i];
            p.number = static_cast<int>(i) + 1;
            samplePeaks.push_back(p);
        }
        if (samplePeaks.empty())
            throw AssignError("every peak is one of the internal standard " + standard->name +
                              "'s; the list holds no peak of the sample");
        AssignSettings sample = settings;
        sample.correctionCode = CorrectionCode::KnownConstants;
        sample.constants = calibration->constants;
        outcome = mergedWithStandard(assignWithHint(list, samplePeaks, sample, o), *calibration, *standard);
        StandardReport sr;
        sr.cell = *standard;
        sr.calibration = &*calibration;
        sr.uncertainty = propagateCalibration(outcome.problem, outcome.result, *calibration);
        if (!o.standardOutput.empty())
            sr.refineCommand = refineCommandOf(o.standardOutput, calibration->outcome.correctionCode, {});
        report.standard = std::move(sr);
    } else {
        outcome = o.keepIndices ? keepIndices(observed.peaks, hkl, labels, settings, absencesName(o))
                                : assignWithHint(list, observed.peaks, settings, o);
    }
    report.refineCommand = refineCommandOf(o.output, outcome.correctionCode, outcome.problem.correction.constants);
    report.assessment = assess(outcome);
    // The warnings of the run, in the order they arose; the JSON holds them all.
    std::vector<std::string> warnings = outcome.warnings;
    warnings.insert(warnings.end(), outcome.result.warnings.begin(), outcome.result.warnings.end());
    Problem fromTrial = outcome.problem;
    fromTrial.trialCell = constrainedCell(settings.trialCell, settings.crystalSystem);
    fromTrial.source.clear();
    if (std::string far = farFromTrialWarning(fromTrial, outcome.result); !far.empty()) warnings.push_back(far);
    if (report.assessment.doubtful) {
        const std::size_t more = report.assessment.reasons.size() - 1;
        warnings.push_back("the assignment is doubtful: " + report.assessment.reasons.front() +
                           (more > 0 ? " (and " + std::to_string(more) + " more reason" + (more > 1 ? "s" : "") +
                                           ", see the assessment line)"
                                     : std::string()) +
                           "; the .TRV is written, but its lines may not be this cell's: check the trial cell, "
                           "the wavelength, --system and --lattice");
    }
    for (const std::string& w : warnings) warn(run, w);
    outcome.warnings = warnings;
    // Every text of the run.
    run.trv = formatTrv(outcome.problem);
    if (calibration && !o.standardOutput.empty()) run.standardTrv = formatTrv(calibration->outcome.problem);
    if (!o.json.empty())
        run.json = formatJson(outcome, settings, {list.format, list.kind, o.keepIndices, observed.source}, report);
    if (calibration) {
        const std::string lines = formatIterations(calibration->outcome, settings.tolerance);
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            run.table += "standard " + lines.substr(at, end - at + 1);
            at = end + 1;
        }
    }
    run.table += formatIterations(outcome, settings.tolerance) + formatTable(outcome, settings, report);
    run.refineCommand = report.refineCommand;
    run.doubtful = report.assessment.doubtful;
    run.correctionCode = outcome.correctionCode;
    run.peaks = std::move(outcome.peaks);
    run.problem = std::move(outcome.problem);
    run.result = std::move(outcome.result);
}

Failure inputFailure(std::string message) {
    Failure f;
    f.kind = FailureKind::Input;
    f.message = std::move(message);
    return f;
}

}  // namespace
}  // namespace cohencell::assign

namespace cohencell {

const char* peakStatusName(PeakStatus status) {
    static const char* const names[] = {"assigned", "ambiguous", "unassigned", "flagged", "standard", "outlier"};
    return names[static_cast<int>(status)];
}

std::optional<Failure> checkAssignRequest(const AssignRequest& request) {
    try {
        assign::checkOptionValues(assign::optionsOf(request));
    } catch (const std::exception& e) {
        return assign::inputFailure(e.what());
    }
    return std::nullopt;
}

AssignRun assignPeakList(std::string_view bytes, const AssignRequest& request) {
    AssignRun run;
    assign::Options o = assign::optionsOf(request);
    try {
        assign::assignInto(run, bytes, o);
    } catch (const std::bad_alloc&) {
        run.failure = assign::inputFailure("out of memory assigning the peaks of " + request.peakFile);
    } catch (const std::exception& e) {
        run.failure = assign::inputFailure(e.what());
    }
    return run;
}

const char* knownPeakFormats() { return assign::kKnownPeakFormats; }

}  // namespace cohencell
