#include "run_assign.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>

#include "assignment.hpp"
#include "files/bounded_input.hpp"
#include "files/input_lookup.hpp"
#include "cohencell/output_files.hpp"
#include "keep_indices.hpp"
#include "observed_peaks.hpp"
#include "output.hpp"
#include "peaks.hpp"
#include "space_group.hpp"

namespace cohencell::assign {

namespace {

constexpr const char* kProgram = "cohencell-assign";
// The wavelength of a list of d that states none, for the 2-theta of the
// .TRV: Cu K-alpha1, the laboratory's (a cell refined from d does not
// depend on it).
constexpr double kDefaultDWavelength = 1.540598;

struct Options {
    std::string peakFile, output, json, lattice, spaceGroup, title, phase;
    double wavelength = 0.0, tolerance = kDefaultTolerance, radius = 173.0;
    int system = 0, code = 2;
    std::vector<double> cell;
    bool dSpacings = false, keepIndices = false;
    bool wavelengthGiven = false, systemGiven = false, cellGiven = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

OpenFile openPeakFile(const std::string& path) {
    OpenFile file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot read peak file " + path);
    return file;
}

std::string readWholeFile(std::FILE* file, const std::string& path) {
    return readWholeBoundedFile(file, path, "peak file");
}

// The results of a run: the .TRV and the JSON, each to a file or (named
// "-") to standard output in place of the table, never to the peak file,
// to one file together, or both to standard output.
void checkOutputs(const Options& o, std::FILE* peaks) {
    if (o.output == kStandardOutput && o.json == kStandardOutput)
        throw UsageError("-o - and --json - would both go to standard output; name a file for one of them");
    std::vector<std::string> outputs{o.output};
    if (!o.json.empty()) outputs.push_back(o.json);
    // Something always goes to standard output: the table, the .TRV or the JSON.
    if (const std::optional<Failure> f = checkDistinctOutputs(outputs, true)) throw std::runtime_error(f->message);
    if (const std::optional<Failure> f = checkNotInput(peaks, o.peakFile, outputs)) throw std::runtime_error(f->message);
}

// The default title names the peak file; a control character in the name
// (a newline would end the title line) shows as '?'.
std::string defaultTitle(const std::string& peakFile) {
    std::string name = std::filesystem::path(peakFile).filename().string();
    for (char& c : name)
        if (isControlCharacter(c)) c = '?';
    return "Peaks of " + name + " assigned by cohencell-assign";
}

// The options that need nothing from the peak file, checked before it is
// read.
bool finitePositive(double v) { return v > 0.0 && v <= std::numeric_limits<double>::max(); }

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
    if (o.systemGiven && (o.system < 1 || o.system > 7)) throw UsageError("--system must be a crystal-system code 1 to 7");
    if (!correctionCodeInfo(o.code)) throw UsageError("--code must be a correction code 1 to 5");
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
    s.correctionCode = o.code;
    s.radius = o.radius;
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
                             std::to_string(sg->crystalSystem) + ", not " + std::to_string(o.system));
        if (letter && *letter != sg->centringLetter)
            throw UsageError("--lattice " + o.lattice + " contradicts the space group " + sg->name);
        s.allowed = sg->allowed;
    } else if (s.centring == Centring::R && o.system != 4) {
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
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}


std::string joinedWithAnd(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i == 0 ? "" : (i + 1 == parts.size() ? " and " : ", ")) + parts[i];
    return out;
}

std::string systemName(std::int32_t code) {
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
        std::int32_t code = st.crystalSystem;
        std::string from = st.systemFrom;
        // Else the system of its space group (an R group on the axes of its
        // cell), else its cell's metric.
        const bool rhombohedralAxes = st.cell && crystalSystemOfMetric(*st.cell) == 5;
        if (code == 0)
            if (const std::optional<SpaceGroupChoice> sg =
                    findSpaceGroupAsWritten(st.spaceGroup, st.spaceGroupNumber, rhombohedralAxes ? 5 : 4)) {
                code = sg->crystalSystem;
                from = "the space group " + sg->name;
            }
        if (code == 0 && st.cell) {
            code = crystalSystemOfMetric(*st.cell);
            from = "the cell's metric";
        }
        if (code == 0)
            throw UsageError(o.peakFile + " states no crystal system: give --system (1 triclinic, 2 monoclinic, "
                             "3 orthorhombic, 4 hexagonal axes, 5 rhombohedral axes, 6 tetragonal, 7 cubic)");
        o.system = code;
        parts.push_back("crystal system " + std::to_string(code) + " (" + systemName(code) + ", from " + from + ")");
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
                            std::to_string(sg->crystalSystem) + ", not " + std::to_string(o.system) +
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

// The status of a run whose standard output may have failed: a failure
// (`reason` when it is already known, else errno) is said in one line.
int endOfOutput(int status, int reason, std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return status;
    err << kProgram << ": cannot write to standard output: " << std::strerror(reason != 0 ? reason : errno) << "\n";
    return 1;
}

}  // namespace

int runAssign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Assigns h k l to the peaks of a powder pattern from a trial cell, refining the cell with "
                 "cohencell's engine, and writes a .TRV that cohencell reads.",
                 kProgram};
    Options o;
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // a repeated option: the last wins
    app.set_version_flag("--version", std::string(kProgram) + " " + COHENCELL_VERSION);
    app.add_option("PEAKS", o.peakFile, std::string("peak file: ") + kKnownPeakFormats)->required();
    CLI::Option* wavelength =
        app.add_option("--wavelength", o.wavelength,
                       "wavelength, Angstrom (Cu Kalpha1: 1.540598); default: the file's own, or for a list of d "
                       "that states none Cu Kalpha1");
    CLI::Option* system = app.add_option("--system", o.system,
                                         "crystal-system code: 1 triclinic, 2 monoclinic (b unique), 3 orthorhombic, "
                                         "4 hexagonal axes, 5 rhombohedral axes, 6 tetragonal, 7 cubic; default: the "
                                         "file's own");
    // All values are collected and counted (checkOptionValues), so that seven
    // or five are refused rather than cut to six or read past the end.
    CLI::Option* cell = app.add_option("--cell", o.cell,
                                       "trial a b c (Angstrom) alpha beta gamma (degrees); default: the file's own")
                            ->expected(6)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--lattice", o.lattice, "lattice centring P A B C I F R (R: obverse, hexagonal axes); default P");
    app.add_option("--space-group", o.spaceGroup,
                   "space-group symbol (P 21/c, F d -3 m, R -3 c, ...): its absences; default: the file's own");
    app.add_flag("--d-spacings", o.dSpacings, "the positions of the peak list are d (Angstrom)");
    app.add_flag("--keep-indices", o.keepIndices,
                 "write the h k l the file gives its lines (cards, DIF, reflection lists, h k l columns), each "
                 "checked against the cell, instead of assigning them");
    app.add_option("--phase", o.phase, "the phase of a pdCIF reflection list to read (_pd_refln_phase_id); default: "
                                       "the lowest id");
    app.add_option("--tolerance", o.tolerance, "final window, degrees of 2-theta (default 0.05)");
    app.add_option("--code", o.code, "correction code of the refinement, 1-5 as in cohencell (default 2)");
    app.add_option("--radius", o.radius, "diffractometer radius written to the .TRV, mm (default 173)");
    app.add_option("--title", o.title, "title of the .TRV: one line, at most 80 bytes kept");
    app.add_option("-o,--output", o.output, "the .TRV to write, replaced when it exists ('-': standard output, instead of the table)")
        ->required();
    app.add_option("--json", o.json, "also write the results as JSON to FILE ('-': standard output, instead of the table)");
    try {
        // An option's value is never another option: "-o --json" lacks the
        // file's name (a file of that name is "./--json").
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string& a = args[i];
            const bool flag = a == "--d-spacings" || a == "--keep-indices" || a == "--help" || a == "-h" || a == "--version";
            const bool option = a.size() > 1 && a[0] == '-' && a.find('=') == std::string::npos && !flag;
            const std::string& next = args[i + 1];
            if (option && next.size() > 2 && next.compare(0, 2, "--") == 0)
                throw CLI::ArgumentMismatch(a + " needs a value, got the option " + next);
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        // The six values of a repeated --cell run together: which six were
        // meant cannot be told, so it is refused.
        const auto cells = std::count_if(args.begin(), args.end(),
                                         [](const std::string& a) { return a == "--cell" || a.rfind("--cell=", 0) == 0; });
        if (cells > 1) throw CLI::ArgumentMismatch("--cell is given " + std::to_string(cells) + " times; give it once");
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return endOfOutput(app.exit(e, out, err), 0, out, err);
        err << kProgram << ": " << e.what() << " (see --help)\n";
        return 1;
    }
    o.wavelengthGiven = wavelength->count() > 0;
    o.systemGiven = system->count() > 0;
    o.cellGiven = cell->count() > 0;
    try {
        checkOptionValues(o);
        const OpenFile peakFile = openPeakFile(o.peakFile);
        checkOutputs(o, peakFile.get());
        PeakReadOptions readOptions;
        readOptions.dSpacings = o.dSpacings;
        readOptions.phase = o.phase;
        const PeakList list = readPeakList(readWholeFile(peakFile.get(), o.peakFile), o.peakFile, readOptions);
        if (!o.phase.empty() && list.format.rfind("pdCIF reflection list", 0) != 0)
            throw UsageError("--phase picks the phase of a pdCIF reflection list; " + o.peakFile + " is read as " +
                             list.format);
        for (const std::string& w : list.warnings) err << "warning: " << o.peakFile << ": " << w << "\n";
        for (const std::string& n : list.notes) err << "note: " << o.peakFile << ": " << n << "\n";
        std::vector<std::string> notes;
        resolveFromFile(o, list, notes);
        for (const std::string& n : notes) err << "note: " << n << "\n";
        const AssignSettings settings = settingsOf(o);

        const ObservedList observed = observedPeaks(list, settings.wavelength,
                                                    o.wavelengthGiven ? list.stated.wavelength : kNoValue,
                                                    settings.tolerance, o.peakFile);
        for (const std::string& w : observed.warnings) err << "warning: " << w << "\n";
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
            err << "note: " << o.peakFile << " gives h k l for " << indexed << " of its lines; the assignment "
                << "ignores them (--keep-indices writes them)\n";

        ResultFile trv(o.output), json(o.json);
        if (const std::optional<Failure> f = trv.prepare()) throw std::runtime_error(f->message);
        if (const std::optional<Failure> f = json.prepare()) throw std::runtime_error(f->message);
        const AssignOutcome outcome = o.keepIndices
                                          ? keepIndices(observed.peaks, hkl, labels, settings, absencesName(o))
                                          : assignWithHint(list, observed.peaks, settings, o);
        for (const std::string& w : outcome.warnings) err << "warning: " << w << "\n";
        for (const std::string& w : outcome.result.warnings) err << "warning: " << w << "\n";
        // Both texts are made before either is written.
        const std::string trvText = formatTrv(outcome.problem);
        const std::string jsonText =
            o.json.empty() ? "" : formatJson(outcome, settings, {list.format, list.kind, o.keepIndices, observed.source});
        int outFailure = 0;  // why the table could not be written, found before any file is touched
        if (!trv.toStandardOutput() && !json.toStandardOutput()) {
            out << formatIterations(outcome, settings.tolerance) << formatTable(outcome);
            out.flush();
            if (!out) outFailure = errno;
        }
        if (const std::optional<Failure> f = trv.write(trvText, out)) throw std::runtime_error(f->message);
        if (const std::optional<Failure> f = json.write(jsonText, out)) throw std::runtime_error(f->message);
        if (const std::optional<Failure> f = trv.commit()) throw std::runtime_error(f->message);
        if (const std::optional<Failure> f = json.commit()) throw std::runtime_error(f->message);
        return endOfOutput(0, outFailure, out, err);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cohencell::assign
