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
#include "files/output_files.hpp"
#include "output.hpp"
#include "peaks.hpp"
#include "space_group.hpp"

namespace cohencell::assign {

namespace {

constexpr const char* kProgram = "cohencell-assign";

struct Options {
    std::string peakFile, output, json, lattice, spaceGroup, title;
    double wavelength = 0.0, tolerance = kDefaultTolerance, radius = 173.0;
    int system = 0, code = 2;
    std::vector<double> cell;
    bool dSpacings = false;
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
    return readBoundedFile(file, path, "peak file");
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
    checkDistinctOutputs(outputs, true);
    checkNotInput(peaks, o.peakFile, outputs);
}

// The observed 2-theta of every peak; d by Bragg's law at the wavelength,
// rounded to the 5 decimals written to the .TRV so that the refinement in
// memory and cohencell's refinement of the file see the same numbers.
std::vector<ObservedPeak> observedPeaks(const PeakList& list, double wavelength, const std::string& source) {
    std::vector<ObservedPeak> peaks;
    int number = 0;
    for (const Peak& p : list.peaks) {
        ++number;
        ObservedPeak o;
        o.intensity = p.intensity;
        o.sourceLine = p.sourceLine;
        const std::string where = source + (p.sourceLine > 0 ? " line " + std::to_string(p.sourceLine)
                                                             : " peak " + std::to_string(number));
        if (list.kind == PositionKind::DSpacing) {
            const double sine = wavelength / (2.0 * p.position);
            if (!(p.position > 0.0) || !(sine < 1.0))
                throw std::runtime_error(where + ": d = " + std::to_string(p.position) +
                                         " A cannot diffract at the wavelength (d must exceed lambda/2)");
            o.twoTheta = std::round(2.0 * std::asin(sine) * 180.0 / std::numbers::pi * 1e5) / 1e5;
        } else {
            if (!(p.position > 0.0 && p.position < 180.0))
                throw std::runtime_error(where + ": 2-theta " + std::to_string(p.position) + " is not between 0 and 180 degrees");
            o.twoTheta = p.position;
        }
        peaks.push_back(o);
    }
    return peaks;
}

// The default title names the peak file; a control character in the name
// (a newline would end the title line) shows as '?'.
std::string defaultTitle(const std::string& peakFile) {
    std::string name = std::filesystem::path(peakFile).filename().string();
    for (char& c : name)
        if (isControlCharacter(c)) c = '?';
    return "Peaks of " + name + " assigned by cohencell-assign";
}

AssignSettings settingsOf(const Options& o) {
    AssignSettings s;
    if (o.cell.size() != 6)
        throw UsageError("--cell needs exactly six values, a b c alpha beta gamma (found " + std::to_string(o.cell.size()) +
                         ")");
    if (std::any_of(o.title.begin(), o.title.end(), isControlCharacter))
        throw UsageError("--title must be one line of text without control characters (a newline, carriage return or "
                         "tab would break the title line of the .TRV)");
    const auto finitePositive = [](double v) { return v > 0.0 && v <= std::numeric_limits<double>::max(); };
    if (!finitePositive(o.wavelength)) throw UsageError("--wavelength must be a finite positive number of Angstrom");
    if (!finitePositive(o.radius)) throw UsageError("--radius must be a finite positive number of mm");
    if (o.system < 1 || o.system > 7) throw UsageError("--system must be a crystal-system code 1 to 7");
    if (!correctionCodeInfo(o.code)) throw UsageError("--code must be a correction code 1 to 5");
    if (!(o.tolerance > 0.0 && o.tolerance < 5.0)) throw UsageError("--tolerance must lie between 0 and 5 degrees");
    s.wavelength = o.wavelength;
    s.crystalSystem = o.system;
    s.trialCell = constrainedCell({o.cell[0], o.cell[1], o.cell[2], o.cell[3], o.cell[4], o.cell[5]}, o.system);
    const CellDimensions& c = s.trialCell;
    if (!(finitePositive(c.a) && finitePositive(c.b) && finitePositive(c.c)) ||
        !(c.alpha > 0 && c.alpha < 180 && c.beta > 0 && c.beta < 180 && c.gamma > 0 && c.gamma < 180))
        throw UsageError("--cell needs finite positive lengths and angles between 0 and 180 degrees");
    s.tolerance = o.tolerance;
    s.correctionCode = o.code;
    s.radius = o.radius;
    std::optional<char> letter;
    if (!o.lattice.empty()) {
        const std::optional<Centring> centring = centringFromLetter(o.lattice);
        if (!centring) throw UsageError("--lattice must be one of P A B C I F R (found '" + o.lattice + "')");
        s.centring = *centring;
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

// The assignment of a list; when it fails and the list itself does not say
// whether it holds 2-theta or d (plain columns, Fityk), the message says how
// it was read and how to read it the other way.
AssignOutcome assignWithHint(const PeakList& list, const AssignSettings& settings, const Options& o) {
    const bool kindGuessed = !o.dSpacings && (list.format == "plain columns" || list.format == "Fityk info peaks");
    // Kalpha2 partners are peaks of a measured 2-theta scan; a list of d (a
    // card's, or one computed from a cell) has none.
    AssignSettings s = settings;
    s.kAlpha2Partners = list.kind != PositionKind::DSpacing;
    try {
        return assignPeaks(observedPeaks(list, s.wavelength, o.peakFile), s);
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
    app.add_option("--wavelength", o.wavelength, "wavelength, Angstrom (Cu Kalpha1: 1.540598)")->required();
    app.add_option("--system", o.system,
                   "crystal-system code: 1 triclinic, 2 monoclinic (b unique), 3 orthorhombic, 4 hexagonal axes, "
                   "5 rhombohedral axes, 6 tetragonal, 7 cubic")
        ->required();
    // All values are collected and counted (settingsOf), so that seven or
    // five are refused rather than cut to six or read past the end.
    app.add_option("--cell", o.cell, "trial a b c (Angstrom) alpha beta gamma (degrees)")
        ->expected(6)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->required();
    app.add_option("--lattice", o.lattice, "lattice centring P A B C I F R (R: obverse, hexagonal axes); default P");
    app.add_option("--space-group", o.spaceGroup, "space-group symbol (P 21/c, F d -3 m, R -3 c, ...): its absences");
    app.add_flag("--d-spacings", o.dSpacings, "the positions of the peak list are d (Angstrom)");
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
            const bool flag = a == "--d-spacings" || a == "--help" || a == "-h" || a == "--version";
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
    try {
        const AssignSettings settings = settingsOf(o);
        const OpenFile peakFile = openPeakFile(o.peakFile);
        checkOutputs(o, peakFile.get());
        const PeakList list = readPeakList(readWholeFile(peakFile.get(), o.peakFile), o.peakFile, o.dSpacings);
        for (const std::string& w : list.warnings) err << "warning: " << o.peakFile << ": " << w << "\n";
        ResultFile trv(o.output), json(o.json);
        trv.prepare();
        json.prepare();
        const AssignOutcome outcome = assignWithHint(list, settings, o);
        for (const std::string& w : outcome.warnings) err << "warning: " << w << "\n";
        for (const std::string& w : outcome.result.warnings) err << "warning: " << w << "\n";
        // Both texts are made before either is written.
        const std::string trvText = formatTrv(outcome.problem);
        const std::string jsonText = o.json.empty() ? "" : formatJson(outcome, settings, list.format);
        int outFailure = 0;  // why the table could not be written, found before any file is touched
        if (!trv.toStandardOutput() && !json.toStandardOutput()) {
            out << formatIterations(outcome, settings.tolerance) << formatTable(outcome);
            out.flush();
            if (!out) outFailure = errno;
        }
        trv.write(trvText, out);
        json.write(jsonText, out);
        trv.commit();
        json.commit();
        return endOfOutput(0, outFailure, out, err);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cohencell::assign
