/*
 * Runs the command-line diagnosis from arguments to exit status. parseArguments turns the
 * arguments into Options, refineFile reads and refines the input, and runDiagnose passes the
 * result through the diagnosis to the text, JSON and SVG writers. Results files are built as
 * strings first, checked for floating-point errors, written, and committed together at the end.
 * Warnings are collected in a vector owned by runDiagnose, so they outlive an exception thrown
 * during the refinement. The floating-point flags are state shared by the whole run, and the
 * places where they are cleared decide what each check covers.
 */
#include "run_diagnose.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <new>
#include <optional>

#include "../errors.hpp"
#include "../files/input_lookup.hpp"
#include "../files/output_files.hpp"
#include "../files/refine_file.hpp"
#include "../input/free_format.hpp"
#include "../fp_check.hpp"
#include "diagnosis.hpp"
#include "json_out.hpp"
#include "report_text.hpp"

namespace cohencell::diagnose {
namespace {

// Goes to standard output for --help and to the error stream after a usage error. The default code
// it names has to agree with the initial value in Options.
constexpr const char* kUsage =
    "usage: cohencell-diagnose FILE.TRV [--code N] [--zero Z --ssd S --mu M] [--svg PLOT.svg] [--json FILE]\n"
    "                          [--lattice P|A|B|C|I|F|R]\n"
    "  --code N   correction code 1-5 as in cohencell (default 2)\n"
    "  --zero Z   code 1: zero error, degrees of 2-theta\n"
    "  --ssd S    code 1: specimen surface displacement, mm\n"
    "  --mu M     code 1: linear absorption coefficient, 1/mm\n"
    "  --svg FILE write the plot of Del2TH against 2-theta to FILE\n"
    "  --json FILE write the per-line diagnostics as JSON to FILE (- for standard output, in place of the text)\n"
    "  --lattice X lattice centring whose absences the nearest calculated lines of an outlier obey\n"
    "             (default P: every h k l)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// Option values are numbers as cohencell reads them at its console.
double parseNumber(const std::string& option, const std::string& text) {
    double value = 0.0;
    if (!cohencell::parseReal(text, value)) throw UsageError(option + " needs a number, got \"" + text + "\"");
    return value;
}

}  // namespace

// Goes through the arguments once, then makes the checks that need them all. An option that takes
// a value consumes the next argument by advancing i. Errors found inside the loop are thrown even
// when --help is also present.
Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    bool constantsGiven = false;
    std::vector<std::string> given;  // the options with a value seen so far
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        const bool takesValue =
            a == "--code" || a == "--zero" || a == "--ssd" || a == "--mu" || a == "--svg" || a == "--json" || a == "--lattice";
        if (takesValue) {
            // Only options with a value are refused when repeated; a second --help or --version
            // changes nothing.
            if (std::find(given.begin(), given.end(), a) != given.end()) throw UsageError(a + " is given more than once");
            given.push_back(a);
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            const std::string& v = args[++i];
            // Catches a forgotten value, as in "--svg --json out.json", where --json would
            // otherwise become the plot's file name. A single dash passes, so "--zero -0.05" and
            // "--json -" work.
            if (v.size() > 2 && v.compare(0, 2, "--") == 0) throw UsageError(a + " needs a value, got the option " + v);
            if (a == "--code") {
                // Testing for one character from 1 to 5 rejects "12", "0" and "2.0" alike, and
                // makes the subtraction below yield the code itself: '3' - '0' is 3.
                if (v.size() != 1 || v[0] < '1' || v[0] > '5') {
                    throw UsageError("--code must be 1 to 5, got \"" + v + "\"");
                }
                o.code = v[0] - '0';
            } else if (a == "--svg") {
                // Standard output takes the text (or the JSON).
                if (v == "-") throw UsageError("--svg needs a file name: standard output takes the diagnosis");
                o.svgPath = v;
            } else if (a == "--json") {
                o.jsonPath = v;
            } else if (a == "--lattice") {
                const std::optional<Centring> centring = centringFromLetter(v);
                if (!centring) throw UsageError("--lattice must be one of P A B C I F R, got \"" + v + "\"");
                o.lattice = *centring;
            } else {
                constantsGiven = true;
                // The remaining options are --zero, --ssd and --mu, so exactly one of the three
                // tests below matches.
                const double value = parseNumber(a, v);
                if (a == "--zero") o.constants.zeroError = value;
                if (a == "--ssd") o.constants.ssd = value;
                if (a == "--mu") o.constants.mu = value;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short to count as an option and falls through to the branch for
            // the input file.
            throw UsageError("unknown option " + a);
        } else if (o.inputPath.empty()) {
            o.inputPath = a;
        } else {
            throw UsageError("one input file only, got \"" + o.inputPath + "\" and \"" + a + "\"");
        }
    }
    // Help and version requests return before the final checks, as they need no input file.
    if (o.help || o.version) return o;
    if (o.inputPath.empty()) throw UsageError("no input file given");
    // Tested after the loop so that the order of the options does not matter: "--zero 0.05 --code
    // 1" is accepted although the code is still 2 when --zero is read.
    if (constantsGiven && o.code != 1) throw UsageError("--zero, --ssd and --mu belong to --code 1");
    return o;
}

// Lists the requested outputs, JSON before SVG, leaving out the empty paths that mean "not asked
// for". A "-" for standard output stays in the list as it is.
std::vector<std::string> outputFiles(const Options& options) {
    std::vector<std::string> files;
    for (const std::string* path : {&options.jsonPath, &options.svgPath}) {
        if (!path->empty()) files.push_back(*path);
    }
    return files;
}

// The order of the steps matters: the input is opened and compared with the output names before
// beforeReading runs, because runDiagnose uses that hook to prepare its output files. The hook may
// be empty. A null warnings pointer means that the caller does not want the warnings separately;
// they are still in the returned object.
std::unique_ptr<RefinedFile> refineFile(const Options& options, std::vector<std::string>* warnings,
                                        const std::function<void()>& beforeReading) {
    const InputFile input = openAndTestInput(options.inputPath);
    checkNotInput(input.get(), options.inputPath, outputFiles(options));
    if (beforeReading) beforeReading();
    CorrectionChoice correction;
    correction.code = options.code;
    correction.constants = options.constants;
    // The warnings found before a failure are still the caller's to show.
    const WarningHandler keep = [warnings](const std::vector<std::string>& found) {
        if (warnings != nullptr) warnings->insert(warnings->end(), found.begin(), found.end());
    };
    // Old entries are dropped before the handler can append, so the caller's vector ends up with
    // this run's warnings alone.
    if (warnings != nullptr) warnings->clear();
    FileRefinement run = refineInputFile(input.get(), options.inputPath, correction, nullptr, keep);
    auto refined = std::make_unique<RefinedFile>();
    refined->problem = std::move(run.problem);
    refined->result = std::move(run.result);
    refined->warnings = std::move(run.warnings);
    return refined;
}

namespace {

// The text a writer puts on a stream, for a results file.
template <typename Writer>
std::string textOf(const Writer& write) {
    // Collecting the output in memory lets the caller check the floating-point flags before a
    // results file receives the text. Calling str() on the moved stream allows the buffer to be
    // handed over instead of copied.
    std::ostringstream text;
    write(text);
    return std::move(text).str();
}

}  // namespace

// Turns the exceptions handled below into a message on err and an exit status. Both the success
// and the failure paths continue to the flush and the stream check at the end.
int runDiagnose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    clearFloatingPointFlags();
    int status = kExitNormal;
    std::vector<std::string> warnings;
    bool warned = false;  // the warnings are already on standard output
    try {
        const Options options = parseArguments(args);
        if (options.help) {
            out << kUsage;
        } else if (options.version) {
            out << "cohencell-diagnose " << engineVersion() << "\n";
        } else {
            // The text, or the JSON in its place, always takes standard output.
            checkDistinctOutputs(outputFiles(options), true);
            ResultFile json(options.jsonPath), svg(options.svgPath);
            // The output files are prepared inside refineFile through this hook, not here, so an
            // input that cannot be opened stops the run before they are touched.
            const std::unique_ptr<RefinedFile> refined = refineFile(options, &warnings, [&] {
                json.prepare();
                svg.prepare();
            });
            const Refinement state{refined->problem, refined->result};
            // From here on the flags belong to the diagnosis: whatever reading and refining left
            // set must not be blamed on the nearest lines by the check below.
            clearFloatingPointFlags();
            Diagnosis diagnosis = diagnoseRefinement(state);
            addNearestLines(state, diagnosis, options.lattice);
            checkFloatingPoint("the nearest calculated lines");
            const bool jsonOnStdout = options.jsonPath == "-";
            // With the JSON on standard output the warnings go to the error stream, since extra
            // lines would spoil the document for a JSON reader. The same warnings are also passed
            // to the JSON writer.
            if (jsonOnStdout) {
                for (const std::string& w : warnings) err << "warning: " << w << "\n";
            } else {
                writeDiagnosis(out, state, diagnosis, warnings);
            }
            // Set after either branch, so that a later failure, for example while the SVG is
            // written, does not make the handler below print the warnings a second time.
            warned = true;
            if (!options.jsonPath.empty()) {
                const std::string text =
                    textOf([&](std::ostream& o) { writeDiagnosisJson(o, state, diagnosis, warnings); });
                // Checked between building and writing, so an error raised while formatting is met
                // before json.write gets the text.
                checkFloatingPoint("the JSON diagnostics");
                json.write(text, out);
            }
            if (!options.svgPath.empty()) {
                const std::string text = textOf([&](std::ostream& o) { writeResidualPlot(o, state, diagnosis); });
                checkFloatingPoint("the residual plot");
                svg.write(text, out);
            }
            // Each file takes its place once every one is written.
            json.commit();
            svg.commit();
            // Announced only after the commit, and not when standard output holds the JSON, where
            // this line would follow the end of the document.
            if (!options.svgPath.empty() && !jsonOnStdout) out << "\nPlot written to " << options.svgPath << "\n";
        }
    } catch (const UsageError& e) {
        err << "cohencell-diagnose: " << e.what() << "\n" << kUsage;
        status = kExitFailure;
    } catch (const CohencellError& e) {
        if (!warned) {
            // A failure during the refinement comes before anything was printed. The warnings
            // gathered until then are shown first, as they may explain the error that follows.
            for (const std::string& w : warnings) err << "warning: " << w << "\n";
        }
        err << "cohencell-diagnose: " << e.what() << "\n";
        status = exitStatusOf(e.failure);
    } catch (const std::bad_alloc&) {
        err << "cohencell-diagnose: out of memory\n";
        status = kExitFailure;
    } catch (const std::exception& e) {
        // A file that cannot be opened, an input error, data that cannot be refined.
        err << "cohencell-diagnose: " << e.what() << "\n";
        status = kExitFailure;
    }
    out.flush();
    // The flush comes first because a full disk or closed pipe may show only when buffered text is
    // really written. An earlier failure keeps its own status, so a floating-point error is not
    // turned into a plain failure.
    if (!out && status == kExitNormal) {
        err << "cohencell-diagnose: cannot write to standard output\n";
        status = kExitFailure;
    }
    err.flush();
    // Leaves no flags behind for a caller that goes on to do its own calculations in the same
    // process.
    clearFloatingPointFlags();
    return status;
}

}  // namespace cohencell::diagnose
