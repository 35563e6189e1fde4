#include "run.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/diagnose.hpp"
#include "cohencell/files.hpp"
#include "cohencell/numbers.hpp"
#include "cohencell/output_files.hpp"

namespace cohencell::diagnose {
namespace {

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
    if (!parseReal(text, value)) throw UsageError(option + " needs a number, got \"" + text + "\"");
    return value;
}

}  // namespace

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
            if (std::find(given.begin(), given.end(), a) != given.end()) throw UsageError(a + " is given more than once");
            given.push_back(a);
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            const std::string& v = args[++i];
            if (v.size() > 2 && v.compare(0, 2, "--") == 0) throw UsageError(a + " needs a value, got the option " + v);
            if (a == "--code") {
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
                const double value = parseNumber(a, v);
                if (a == "--zero") o.constants.zeroError = value;
                if (a == "--ssd") o.constants.ssd = value;
                if (a == "--mu") o.constants.mu = value;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (o.inputPath.empty()) {
            o.inputPath = a;
        } else {
            throw UsageError("one input file only, got \"" + o.inputPath + "\" and \"" + a + "\"");
        }
    }
    if (o.help || o.version) return o;
    if (o.inputPath.empty()) throw UsageError("no input file given");
    if (constantsGiven && o.code != 1) throw UsageError("--zero, --ssd and --mu belong to --code 1");
    return o;
}

std::vector<std::string> outputFiles(const Options& options) {
    std::vector<std::string> files;
    for (const std::string* path : {&options.jsonPath, &options.svgPath}) {
        if (!path->empty()) files.push_back(*path);
    }
    return files;
}

std::unique_ptr<RefinedFile> refineFile(const Options& options,
                                        const std::function<std::optional<Failure>()>& beforeReading) {
    auto refined = std::make_unique<RefinedFile>();
    InputOpening input = openAndTestInput(options.inputPath);
    if (input.failure) {
        refined->failure = input.failure;
        return refined;
    }
    if ((refined->failure = checkNotInput(input.file.stream(), options.inputPath, outputFiles(options)))) return refined;
    if (beforeReading && (refined->failure = beforeReading())) return refined;
    RefinementOptions refinement;
    refinement.correction.code = options.code;
    refinement.correction.constants = options.constants;
    FileRefinement run = refineInputFile(input.file, options.inputPath, refinement);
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
    ResultFile json(options.jsonPath), svg(options.svgPath);
    const std::unique_ptr<RefinedFile> refined = refineFile(options, [&]() -> std::optional<Failure> {
        if (std::optional<Failure> f = json.prepare()) return f;
        return svg.prepare();
    });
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
    if (jsonOnStdout) {
        printWarnings(refined->warnings, err);
    } else {
        out << diagnosisText(refined->problem, refined->result, diagnosis, refined->warnings);
    }
    if (!options.jsonPath.empty()) {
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
    if (!options.svgPath.empty() && !jsonOnStdout) out << "\nPlot written to " << options.svgPath << "\n";
    return std::nullopt;
}

}  // namespace

int runDiagnose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = kExitNormal;
    std::optional<Options> options;
    try {
        options = parseArguments(args);
    } catch (const UsageError& e) {
        err << "cohencell-diagnose: " << e.what() << "\n" << kUsage;
        status = kExitFailure;
    }
    if (options && options->help) {
        out << kUsage;
    } else if (options && options->version) {
        out << "cohencell-diagnose " << engineVersion() << "\n";
    } else if (options) {
        if (const std::optional<Failure> failure = diagnoseFile(*options, out, err)) {
            const Ending ending = endingOf(*failure);
            err << "cohencell-diagnose: " << ending.message << "\n";
            status = ending.status;
        }
    }
    out.flush();
    if (!out && status == kExitNormal) {
        err << "cohencell-diagnose: cannot write to standard output\n";
        status = kExitFailure;
    }
    err.flush();
    return status;
}

}  // namespace cohencell::diagnose
