/*
 * Turns a command line into one assignment run: declare ties the options to the fields of Typed,
 * requestOf converts their text into an AssignRequest, and runAssign reads the peak file, calls
 * the library and writes the results. Mistakes of the options end in usageFailure before the peak
 * file is opened; later failures travel as exceptions to the one catch in runAssign, which returns
 * 1. The output files go through prepare, write and commit, and each stage is done for all of them
 * before the next begins.
 */
#include "run_assign.hpp"

#include <cerrno>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cohencell/assign.hpp"
#include "cohencell/files.hpp"
#include "cohencell/output_files.hpp"
#include "program_options.hpp"

namespace cohencell::assign_program {
namespace {

constexpr const char* kProgram = "cohencell-assign";

// The options of cohencell-assign as typed.
struct Typed {
    // Operands are collected in a list so that oneOperand can judge their number. An empty cell
    // list means that the option was not typed.
    std::vector<std::string> peakFiles, cell, standardCell;
    // Optional, so that an option left out differs from one typed with an empty value: requestOf
    // refuses an empty output name but accepts a missing --json.
    std::optional<std::string> wavelength, system, lattice, spaceGroup, phase, tolerance, code, radius, title, output,
        json, standard, standardSystem, standardLattice, standardOutput;
    bool dSpacings = false, keepIndices = false, keepAmbiguous = false, keepOutliers = false, unitWeights = false;
};

// The options are bound to the fields of t, which parse fills later, so t must outlive the
// returned object and must not move before parse has run.
programs::ProgramOptions declare(Typed& t) {
    programs::ProgramOptions o(
        kProgram,
        "PEAKS [--wavelength L] [--system N] [--cell a b c alpha beta gamma] [--lattice X | --space-group SG] "
        "[--code auto|N] [--standard NAME] -o FILE.TRV [--json FILE]",
        std::string("Assign h k l to the peaks of a powder pattern from a trial cell, refining the cell with\n"
                    "cohencell's engine, and write a .TRV that cohencell reads.\n") +
            programs::wrapText(std::string("PEAKS: ") + knownPeakFormats() + ".", 100),
        "A FILE of - is standard output, in place of the table (one of -o and --json at most). The exit\n"
        "status is 0 when the .TRV is written, 1 for a file, input or option error.\n");
    o.value("--wavelength", "L", "wavelength, Angstrom (Cu Kalpha1: 1.540598); default: the file's own,", t.wavelength);
    // helpDetail names no option: it continues the help of the one declared just before it, so the
    // two calls must stay together.
    o.helpDetail("or for a list of d that states none Cu Kalpha1");
    o.value("--system", "N", "crystal-system code: 1 triclinic, 2 monoclinic (b unique), 3 orthorhombic,", t.system);
    o.helpDetail("4 hexagonal axes, 5 rhombohedral axes, 6 tetragonal, 7 cubic; default: the file's own");
    // The 6 is the number of values the option takes, one for each name in the placeholder.
    o.values("--cell", "a b c al be ga", "trial a b c (Angstrom) alpha beta gamma (degrees); default: the file's own",
             6, t.cell);
    o.value("--lattice", "X", "lattice centring P A B C I F R (R: obverse, hexagonal axes); default P", t.lattice);
    o.value("--space-group", "SG", "space-group symbol (P 21/c, F d -3 m, R -3 c, ...): its absences;", t.spaceGroup);
    o.helpDetail("default: the file's own");
    o.flag("--d-spacings", "the positions of the peak list are d (Angstrom)", t.dSpacings);
    o.flag("--keep-indices", "write the h k l the file gives its lines (cards, DIF, reflection lists,", t.keepIndices);
    o.helpDetail("h k l columns), each checked against the cell, instead of assigning them");
    o.value("--phase", "ID", "the phase of a pdCIF reflection list (_pd_refln_phase_id); default: the lowest", t.phase);
    o.value("--tolerance", "DEG", "final window, degrees of 2-theta (default 0.05)", t.tolerance);
    o.value("--code", "auto|N", "correction code of the refinement: auto (default: chosen from each step's", t.code);
    o.helpDetail("lines by F-tests, as cohencell --code auto), or 1-5 as in cohencell");
    o.flag("--keep-ambiguous", "write ambiguous peaks with weight 0 (default: listed only)", t.keepAmbiguous);
    o.flag("--keep-outliers", "write the outliers of a fit weighted by position esds too (default: of", t.keepOutliers);
    o.helpDetail("20 lines or more, left out one at a time while the outlier test of");
    o.helpDetail("cohencell-diagnose finds one, at most one line in 20)");
    o.flag("--unit-weights", "weight 1 for every line, even when the peaks have position esds", t.unitWeights);
    o.value("--standard", "NAME", "internal standard mixed into the sample: si640f, si640e or lab6-660c", t.standard);
    o.helpDetail("(NIST SRMs); its peaks give the zero error and displacement of the sample's");
    o.values("--standard-cell", "a b c al be ga", "internal standard of another cell", 6, t.standardCell);
    o.value("--standard-system", "N", "crystal-system code of --standard-cell, 1-7", t.standardSystem);
    o.value("--standard-lattice", "X", "lattice centring of --standard-cell, P A B C I F R; default P", t.standardLattice);
    o.value("--standard-output", "FILE", "also write the standard's own .TRV (its cell held, code 8)", t.standardOutput);
    o.value("--radius", "MM", "diffractometer radius written to the .TRV, mm (default 173)", t.radius);
    o.value("--title", "TEXT", "title of the .TRV: one line, at most 80 bytes kept", t.title);
    o.value("-o,--output", "FILE.TRV", "the .TRV to write, replaced when it exists", t.output);
    o.value("--json", "FILE", "also write the results as JSON", t.json);
    o.operands("PEAKS", t.peakFiles);
    return o;
}

// The request of the options; the error of the first that is wrong.
std::optional<std::string> requestOf(const Typed& t, AssignRequest& r) {
    // The checks stop at the first error, so r may be left half filled; runAssign then returns
    // without using it.
    if (std::optional<std::string> e = programs::oneOperand(t.peakFiles, r.peakFile)) return e;
    if (!t.output) return std::string("-o FILE.TRV is needed: the .TRV to write");
    // An empty name later stands for an output not asked for. Let through, an empty --json would
    // set r.json while checkOutputs took the file for absent.
    for (const std::optional<std::string>* path : {&t.output, &t.json, &t.standardOutput}) {
        if (*path && path->value().empty()) return std::string("an output file name is empty");
    }
    // Each entry joins the typed text, the option name for the error message and the field to
    // fill. An option left out leaves its field at the default of AssignRequest.
    const std::pair<const std::optional<std::string>*, std::pair<const char*, double*>> reals[] = {
        {&t.tolerance, {"--tolerance", &r.tolerance}},
        {&t.radius, {"--radius", &r.radius}},
    };
    for (const auto& [text, target] : reals) {
        if (!*text) continue;
        if (std::optional<std::string> e = programs::readReal(target.first, **text, *target.second)) return e;
    }
    // The number goes through a local, so r.wavelength is assigned only when the option was typed
    // and could be read.
    if (t.wavelength) {
        double v = 0.0;
        if (std::optional<std::string> e = programs::readReal("--wavelength", *t.wavelength, v)) return e;
        r.wavelength = v;
    }
    for (const auto& [text, name, target] :
         {std::tuple{&t.system, "--system", &r.crystalSystem}, std::tuple{&t.standardSystem, "--standard-system", &r.standardSystem}}) {
        if (!*text) continue;
        std::int32_t v = 0;
        if (std::optional<std::string> e = programs::readInteger(name, **text, v)) return e;
        *target = CrystalSystem{v};  // as given: the assignment refuses a code outside 1-7 with its message
    }
    // The values gather in a local list and reach the request only when every one of them could be
    // read; a cell not typed leaves its target untouched.
    for (const auto& [values, name, target] :
         {std::tuple{&t.cell, "--cell", &r.cell}, std::tuple{&t.standardCell, "--standard-cell", &r.standardCell}}) {
        if (values->empty()) continue;
        std::vector<double> numbers;
        for (const std::string& value : *values) {
            double v = 0.0;
            if (std::optional<std::string> e = programs::readReal(name, value, v)) return e;
            numbers.push_back(v);
        }
        *target = numbers;
    }
    // The code is read and then turned back into text, so the request holds one form of it:
    // "auto", or the number, such as "3". Without --code the default of AssignRequest stands.
    if (t.code) {
        programs::CodeOption code;
        if (std::optional<std::string> e = programs::readCode(*t.code, code)) return e;
        r.code = code.automatic ? "auto" : std::to_string(codeOf(code.code));
    }
    // In these fields the empty string means not given, so an option typed with an empty value has
    // the same effect as one left out.
    r.lattice = t.lattice.value_or("");
    r.spaceGroup = t.spaceGroup.value_or("");
    r.phase = t.phase.value_or("");
    r.title = t.title.value_or("");
    r.standard = t.standard.value_or("");
    r.standardLattice = t.standardLattice.value_or("");
    r.dSpacings = t.dSpacings;
    r.keepIndices = t.keepIndices;
    r.keepAmbiguous = t.keepAmbiguous;
    r.keepOutliers = t.keepOutliers;
    r.unitWeights = t.unitWeights;
    // t.output can be dereferenced here because its absence was refused near the top.
    r.trvName = *t.output;
    // The request says only whether JSON is wanted; runAssign keeps the path itself. The names of
    // the .TRV files do go into the request.
    r.json = t.json.has_value();
    r.standardTrvName = t.standardOutput.value_or("");
    return std::nullopt;
}

// Carries a message from the checks below to the catch in runAssign, which prints it after the
// program name and returns 1.
class RunFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the library returns ends the run with its message.
void stopOn(const std::optional<Failure>& failure) {
    // An empty optional means success, so a library call can be wrapped in stopOn directly and the
    // run goes on.
    if (failure) throw RunFailure(failure->message);
}

// The results of a run: the .TRV and the JSON, each to a file or (named
// "-") to standard output in place of the table, never to the peak file,
// to one file together, or both to standard output.
void checkOutputs(const AssignRequest& r, const std::string& json, std::FILE* peaks) {
    // This pair is tested ahead of the general check so that the message can name both options.
    if (r.trvName == kStandardOutput && json == kStandardOutput)
        throw RunFailure("-o - and --json - would both go to standard output; name a file for one of them");
    std::vector<std::string> outputs{r.trvName};
    if (!json.empty()) outputs.push_back(json);
    if (!r.standardTrvName.empty()) {
        // Refused whatever the other outputs are, because standard output already has a user: the
        // table when both results go to files, else the .TRV or the JSON.
        if (r.standardTrvName == kStandardOutput)
            throw RunFailure("--standard-output needs a file name (standard output holds the table or the sample's results)");
        outputs.push_back(r.standardTrvName);
    }
    // Something always goes to standard output: the table, the .TRV or the JSON.
    stopOn(checkDistinctOutputs(outputs, true));
    // The open stream is passed along with the name, so this must run before runAssign closes the
    // peak file.
    stopOn(checkNotInput(peaks, r.peakFile, outputs));
}

}  // namespace

// Help, version and mistakes of the options return before the try block, so none of them touches a
// file.
int runAssign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Typed typed;
    programs::ProgramOptions declared = declare(typed);
    const programs::Parsed parsed = declared.parse(args);
    if (parsed.action == programs::Action::Error) return programs::usageFailure(declared, parsed.error, err);
    if (parsed.action == programs::Action::Help) return programs::printHelp(declared, out, err);
    if (parsed.action == programs::Action::Version) return programs::printVersion(declared, COHENCELL_VERSION, out, err);
    AssignRequest request;
    if (std::optional<std::string> e = requestOf(typed, request)) return programs::usageFailure(declared, *e, err);
    // The library's own rules for a request are applied while nothing is open yet, so a breach is
    // still reported as a usage error.
    if (const std::optional<Failure> f = checkAssignRequest(request)) return programs::usageFailure(declared, f->message, err);
    const std::string jsonPath = typed.json.value_or("");
    try {
        // The order matters: the input is opened, the outputs are compared with it, and only then
        // is it read. A run that names its peak file as an output ends before any output is
        // prepared.
        OpenedFile peakFile = openForReading(request.peakFile, "peak file");
        stopOn(peakFile.failure);
        checkOutputs(request, jsonPath, peakFile.file.get());
        FileBytes bytes = readBoundedFile(peakFile.file.get(), request.peakFile, "peak file");
        stopOn(bytes.failure);
        // The bytes are in memory, so the input is closed before the outputs are prepared and put
        // in place.
        peakFile.file.reset();

        // An output not asked for has an empty name here. It goes through the same three stages as
        // the others, which keeps the sequence below free of branches.
        ResultFile trv(request.trvName), json(jsonPath), standardTrv(request.standardTrvName);
        // Preparing comes before the assignment, so an output that cannot be prepared ends the run
        // before that work is done.
        stopOn(trv.prepare());
        stopOn(json.prepare());
        stopOn(standardTrv.prepare());
        const AssignRun run = assignPeakList(bytes.bytes, request);
        // Messages are printed before the failure is looked at, so a run that fails still shows
        // the warnings and notes that came with it.
        for (const AssignMessage& m : run.messages)
            err << (m.level == AssignMessage::Level::Warning ? "warning: " : "note: ") << m.text << "\n";
        stopOn(run.failure);
        int outFailure = 0;  // why the table could not be written, found before any file is touched
        // The table appears only when neither result takes standard output. The flush makes a
        // write error show now, and errno is kept at once because later calls may change it. The
        // files are still written; the failure is handed to standardOutputStatus at the end.
        if (!trv.toStandardOutput() && !json.toStandardOutput()) {
            out << run.table;
            out.flush();
            if (!out) outFailure = errno;
        }
        stopOn(trv.write(run.trv, out));
        stopOn(json.write(run.json, out));
        stopOn(standardTrv.write(run.standardTrv, out));
        // No commit runs until all three writes have succeeded, so a failed write ends the run
        // with none of the outputs committed.
        stopOn(trv.commit());
        stopOn(json.commit());
        stopOn(standardTrv.commit());
        return programs::standardOutputStatus(kProgram, 0, out, err, outFailure);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cohencell::assign_program
