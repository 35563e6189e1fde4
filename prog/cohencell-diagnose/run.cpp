/*
 * Runs one diagnosis: parseArguments makes an Options of the command line, refineFile opens, reads
 * and refines the input, and diagnoseFile computes the diagnosis and writes the text, the JSON and
 * the plot. Mistakes of the options are thrown as UsageError and caught in runDiagnose. Failures
 * after that come back as Failure values, which endingOf turns into a message and an exit status.
 * The outputs are prepared by a callback inside refineFile, once the input is open and before it
 * is read.
 */
#include "run.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/diagnose.hpp"
#include "cohencell/files.hpp"
#include "cohencell/numbers.hpp"
#include "cohencell/output_files.hpp"
#include "program_options.hpp"

namespace cohencell::diagnose {
namespace {

// The options of cohencell-diagnose as typed.
struct Typed {
    std::vector<std::string> inputs;
    // Optional, so that a typed value equal to the default is still seen: --zero 0 together with
    // --code 2 is refused.
    std::optional<std::string> code, zero, ssd, mu, svg, json, lattice;
};

// Called twice in a run: parseArguments reads the command line with one declaration, and
// runDiagnose keeps another for the usage, help and version texts. Each is bound to its own Typed,
// which must outlive it.
programs::ProgramOptions declare(Typed& t) {
    programs::ProgramOptions o(
        "cohencell-diagnose",
        "FILE.TRV [--code N|auto] [--zero Z --ssd S --mu M] [--svg PLOT.svg] [--json FILE] [--lattice P|A|B|C|I|F|R]",
        "Diagnose the refinement cohencell makes of FILE.TRV: each line's leverage, studentized residual\n"
        "and influence on the cell, the outliers with their nearest calculated lines, the correction the\n"
        "lines call for, and a plot of the residuals.\n",
        "A FILE of - is standard output (the JSON then takes the place of the text). The exit status is\n"
        "0 on success, 1 for a file, input or option error, 2 for a floating-point error.\n");
    o.value("--code", "N", "correction code 1 to 5 or auto, as in cohencell (default 2)", t.code);
    o.value("--zero", "Z", "code 1: zero error, degrees of 2-theta (default 0)", t.zero);
    o.value("--ssd", "S", "code 1: specimen surface displacement, mm (default 0)", t.ssd);
    o.value("--mu", "M", "code 1: linear absorption coefficient, 1/mm (default 0: none)", t.mu);
    o.value("--svg", "FILE", "also draw Del2TH against 2-theta as SVG", t.svg);
    o.value("--json", "FILE", "also write the per-line diagnostics as JSON", t.json);
    o.value("--lattice", "X", "lattice centring P A B C I F R whose absences the nearest calculated", t.lattice);
    o.helpDetail("lines of an outlier obey (default P: every h k l)");
    o.operands("FILE.TRV", t.inputs);
    return o;
}

}  // namespace

// Works in two steps: parse stores the raw text in t, then each text is converted and checked, and
// the first error found ends the work.
Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    Typed t;
    programs::ProgramOptions declared = declare(t);
    const programs::Parsed parsed = declared.parse(args);
    if (parsed.action == programs::Action::Error) throw UsageError(parsed.error);
    o.help = parsed.action == programs::Action::Help;
    o.version = parsed.action == programs::Action::Version;
    // Returning before the operand is checked lets --help and --version work with no input file
    // named.
    if (o.help || o.version) return o;
    // Turns the error text that the reading helpers return into the exception this function
    // promises; an empty optional passes.
    auto check = [](const std::optional<std::string>& error) {
        if (error) throw UsageError(*error);
    };
    check(programs::oneOperand(t.inputs, o.inputPath));
    programs::CodeOption code;
    if (t.code) check(programs::readCode(*t.code, code));
    o.code = code.code;
    o.chooseCorrection = code.automatic;
    // This needs the code, so it follows the reading of --code. With auto the constants are
    // refused whatever code.code holds, because the code is still to be chosen.
    if ((t.zero || t.ssd || t.mu) && (o.code != CorrectionCode::KnownConstants || o.chooseCorrection)) {
        throw UsageError("--zero, --ssd and --mu go with --code 1 only");
    }
    if (t.zero) check(programs::readReal("--zero", *t.zero, o.constants.zeroError));
    if (t.ssd) check(programs::readReal("--ssd", *t.ssd, o.constants.ssd));
    if (t.mu) check(programs::readReal("--mu", *t.mu, o.constants.mu));
    // Options uses an empty path for an output not asked for, so an empty name typed by the user
    // has to be caught while the optional still shows the difference.
    for (const std::optional<std::string>* path : {&t.svg, &t.json}) {
        if (*path && path->value().empty()) throw UsageError("an output file name is empty");
    }
    // Standard output takes the text (or the JSON).
    if (t.svg && *t.svg == "-") throw UsageError("--svg needs a file name: standard output takes the diagnosis");
    if (t.svg) o.svgPath = *t.svg;
    if (t.json) o.jsonPath = *t.json;
    if (t.lattice) {
        const std::optional<Centring> centring = centringFromLetter(*t.lattice);
        if (!centring) throw UsageError("--lattice must be one of P A B C I F R, not " + *t.lattice);
        o.lattice = *centring;
    }
    return o;
}

// Lists just the outputs asked for, with "-" kept as typed. The same list serves the check of the
// outputs against each other and the check against the input.
std::vector<std::string> outputFiles(const Options& options) {
    std::vector<std::string> files;
    for (const std::string* path : {&options.jsonPath, &options.svgPath}) {
        if (!path->empty()) files.push_back(*path);
    }
    return files;
}

// Returns an object on every path, so the caller must look at failure before it uses problem or
// result: these are filled only when refineInputFile was reached.
std::unique_ptr<RefinedFile> refineFile(const Options& options,
                                        const std::function<std::optional<Failure>()>& beforeReading) {
    auto refined = std::make_unique<RefinedFile>();
    InputOpening input = openAndTestInput(options.inputPath);
    if (input.failure) {
        refined->failure = input.failure;
        return refined;
    }
    // The assignment in the condition both stores the failure for the caller and tests it. The
    // input must already be open, since its stream is part of the comparison.
    if ((refined->failure = checkNotInput(input.file.stream(), options.inputPath, outputFiles(options)))) return refined;
    // An empty std::function tests false, so the default argument skips this step; calling it
    // would throw std::bad_function_call.
    if (beforeReading && (refined->failure = beforeReading())) return refined;
    RefinementOptions refinement;
    refinement.correction.code = options.code;
    refinement.correction.constants = options.constants;
    refinement.chooseCorrection = options.chooseCorrection;
    refinement.note = options.note;
    FileRefinement run = refineInputFile(input.file, options.inputPath, refinement);
    // All four parts are moved even when the refinement failed, so the warnings found before the
    // failure still reach the caller.
    refined->problem = std::move(run.problem);
    refined->result = std::move(run.result);
    refined->warnings = std::move(run.warnings);
    refined->failure = std::move(run.failure);
    return refined;
}

namespace {

void printWarnings(const std::vector<std::string>& warnings, std::ostream& err) {
    for (const std::string& w : warnings) err << "warning: " << w << "\n";
}

// The diagnosis of the file with the options, its text on `out` (or its
// JSON in its place) and its files written; the failure that ended it.
std::optional<Failure> diagnoseFile(const Options& options, std::ostream& out, std::ostream& err) {
    // The text, or the JSON in its place, always takes standard output.
    if (std::optional<Failure> f = checkDistinctOutputs(outputFiles(options), true)) return f;
    // Declared ahead of refineFile because the callback below captures them by reference, and
    // written and committed only after it has returned.
    ResultFile json(options.jsonPath), svg(options.svgPath);
    // As a callback this runs after the test that no output is the input, and before the reading,
    // so an output that cannot be prepared ends the run before the refinement.
    const std::unique_ptr<RefinedFile> refined = refineFile(options, [&]() -> std::optional<Failure> {
        if (std::optional<Failure> f = json.prepare()) return f;
        return svg.prepare();
    });
    // The text that would have carried the warnings is not made on this path, so they are printed
    // here.
    if (refined->failure) {
        printWarnings(refined->warnings, err);
        return refined->failure;
    }
    const DiagnosisOutcome diagnosed = diagnose(refined->problem, refined->result, options.lattice);
    if (diagnosed.failure) {
        printWarnings(refined->warnings, err);
        return diagnosed.failure;
    }
    const Diagnosis& diagnosis = diagnosed.diagnosis;
    const bool jsonOnStdout = options.jsonPath == "-";
    // The warnings are part of the text; with the JSON in its place they go to the error stream as
    // well as into the JSON.
    if (jsonOnStdout) {
        printWarnings(refined->warnings, err);
    } else {
        out << diagnosisText(refined->problem, refined->result, diagnosis, refined->warnings);
    }
    if (!options.jsonPath.empty()) {
        // Making the text can fail on its own, so its failure is tested before anything is handed
        // to the file.
        const TextOutcome text = diagnosisJson(refined->problem, refined->result, diagnosis, refined->warnings);
        if (text.failure) return text.failure;
        if (std::optional<Failure> f = json.write(text.text, out)) return f;
    }
    if (!options.svgPath.empty()) {
        const TextOutcome text = residualPlotSvg(refined->problem, refined->result, diagnosis);
        if (text.failure) return text.failure;
        if (std::optional<Failure> f = svg.write(text.text, out)) return f;
    }
    // Each file takes its place once every one is written.
    if (std::optional<Failure> f = json.commit()) return f;
    if (std::optional<Failure> f = svg.commit()) return f;
    // Said after both commits, so the line speaks of a plot already in place. It is left out when
    // the JSON has standard output, where it would follow the JSON and spoil it.
    if (!options.svgPath.empty() && !jsonOnStdout) out << "\nPlot written to " << options.svgPath << "\n";
    return std::nullopt;
}

}  // namespace

int runDiagnose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // This Typed stays empty: declared is used only for its texts, and parseArguments parses into
    // a Typed of its own.
    Typed typed;
    const programs::ProgramOptions declared = declare(typed);
    int status = kExitNormal;
    // Optional so that it can be filled inside the try block and still be used after it.
    std::optional<Options> options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        return programs::usageFailure(declared, e.what(), err);
    }
    if (options->help) return programs::printHelp(declared, out, err);
    if (options->version) return programs::printVersion(declared, engineVersion(), out, err);
    // refineFile passes this handler on with the refinement options, so it must be set before
    // diagnoseFile is called.
    options->note = [&err](const std::vector<std::string>& notes) {
        for (const std::string& n : notes) err << "note: " << n << "\n";
    };
    if (const std::optional<Failure> failure = diagnoseFile(*options, out, err)) {
        const Ending ending = endingOf(*failure);
        err << "cohencell-diagnose: " << ending.message << "\n";
        status = ending.status;
    }
    // Only a run that has gone well can still have its status changed by standard output. After a
    // failure the failure's own status is kept and the output is just flushed.
    if (status == kExitNormal) {
        status = programs::standardOutputStatus("cohencell-diagnose", status, out, err);
    } else {
        out.flush();
    }
    err.flush();
    return status;
}

}  // namespace cohencell::diagnose
