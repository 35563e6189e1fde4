/*
 * Finds and fits the peaks of a measured pattern and writes them as CSV, with JSON and SVG on
 * request. readOptions turns the typed text into Options, checkOptions tests ranges and
 * contradictions, and radiationOf combines the options with the radiation read from the file.
 * runPeaks drives these steps; from checkOptions on, failures are exceptions that end in its outer
 * catch with status 1. Texts are all made before any is written, and files are all written before
 * any is committed.
 */
#include "run_peaks.hpp"

#include <cerrno>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cohencell/files.hpp"
#include "cohencell/output_files.hpp"
#include "cohencell/patterns.hpp"
#include "cohencell/peaks.hpp"
#include "program_options.hpp"

namespace cohencell::peaks_program {

namespace {

constexpr const char* kProgram = "cohencell-peaks";

// The values as the run uses them. An empty string, an empty range or a number of 0 stands for an
// option left out, and checkOptions lets these pass.
struct Options {
    std::string pattern, output, json, svg, anode;
    double wavelength = 0.0, kAlpha2 = 0.0, ratio = 0.0, minHeight = 0.0;
    std::vector<double> range;
    bool noKAlpha2 = false;
};

// Marks a mistake of the options found inside the try block of runPeaks. The catch there takes it
// as a std::exception, so it is reported like the other failures.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the library returns ends the run with its message.
void stopOn(const std::optional<Failure>& failure) {
    if (failure) throw std::runtime_error(failure->message);
}

// The radiation by the library's rules; a failure is a mistake of the options.
RadiationChoice radiationOf(const Options& o, const Radiation& file) {
    // The braced values are matched by position, so their order must follow the members of the
    // library's type.
    const RadiationChoice c = chooseRadiation({o.anode, o.wavelength, o.kAlpha2, o.ratio, o.noKAlpha2}, file, o.pattern);
    // This failure gets a hint naming the options that cure it; the other messages are passed on
    // as they are.
    if (c.failure == RadiationFailure::NoWavelength)
        throw UsageError(c.message + ": give --wavelength L or --anode Cu|Co|Mo|Cr|Fe");
    if (c.failure != RadiationFailure::None) throw UsageError(c.message);
    return c;
}

void checkOptions(const Options& o) {
    // Written as a negated range so that NaN is refused too, since comparisons with NaN are false.
    // 0 means not given and is skipped; 1.54 passes and 12 is refused.
    if (o.wavelength != 0.0 && !(o.wavelength > 0.0 && o.wavelength < 10.0))
        throw UsageError("--wavelength must lie between 0 and 10 Angstrom");
    // A wavelength above 0 was typed and has passed the range check above, so together with an
    // anode there would be two sources for one value.
    if (!o.anode.empty() && o.wavelength > 0.0) throw UsageError("--anode and --wavelength both give the wavelength; give one");
    if (o.kAlpha2 != 0.0 && !(o.kAlpha2 > 0.0)) throw UsageError("--kalpha2 must be positive");
    // The upper bound is included: 1 is accepted, 1.2 is not.
    if (o.ratio != 0.0 && !(o.ratio > 0.0 && o.ratio <= 1.0)) throw UsageError("--ratio must lie between 0 and 1");
    if (o.noKAlpha2 && (o.kAlpha2 > 0.0 || o.ratio > 0.0))
        throw UsageError("--no-kalpha2 contradicts --kalpha2 and --ratio");
    // The size is tested first, so the two elements are read only when both exist. Equal limits,
    // such as 20 20, are refused.
    if (!o.range.empty() && !(o.range.size() == 2 && o.range[0] < o.range[1]))
        throw UsageError("--range needs two values A B with A < B (degrees of 2-theta)");
    if (o.minHeight < 0.0) throw UsageError("--min-height must not be negative");
    // Each comparison counts as 0 or 1, so the sum is the number of outputs sent to standard
    // output: -o - with --svg - gives 2 and is refused.
    const int toStdout = (o.output == kStandardOutput) + (o.json == kStandardOutput) + (o.svg == kStandardOutput);
    if (toStdout > 1) throw UsageError("only one of -o, --json and --svg can be '-' (standard output)");
}

}  // namespace

// The options of cohencell-peaks as typed.
struct Typed {
    // The operands and the two values of --range are kept as text; readOptions checks the number
    // of operands and converts the range.
    std::vector<std::string> patterns, range;
    std::optional<std::string> output, json, svg, anode, wavelength, kAlpha2, ratio, minHeight;
    bool noKAlpha2 = false;
};

// The options are bound to the fields of t, which parse fills later, so t must stay in place until
// parse has run.
programs::ProgramOptions declare(Typed& t) {
    programs::ProgramOptions o(
        kProgram, "PATTERN [--wavelength L | --anode Cu|Co|Mo|Cr|Fe] [--range A B] [--min-height H] -o PEAKS [--json FILE] [--svg PLOT.svg]",
        std::string("Find the peaks of a measured powder pattern, fit them (pseudo-Voigt Kalpha1/Kalpha2 doublets on a\n"
        "local background) and write a peak list with the esd of every position, which cohencell-assign reads.\n") +
        programs::wrapText("PATTERN: " + knownPatternFormats() + ".", 100),
        "A FILE of - is standard output (one of -o, --json and --svg at most). The exit status is\n"
        "0 on success, 1 for a file, input or option error.\n");
    o.value("--wavelength", "L", "Kalpha1 (or the one wavelength), Angstrom; default: the file's", t.wavelength);
    o.value("--anode", "X", "X-ray tube anode Cu, Co, Mo, Cr or Fe: its Kalpha1, Kalpha2 and ratio", t.anode);
    o.value("--kalpha2", "L2", "Kalpha2 wavelength, Angstrom", t.kAlpha2);
    o.value("--ratio", "R", "intensity ratio I(Kalpha2)/I(Kalpha1) (default 0.5 or the file's)", t.ratio);
    o.flag("--no-kalpha2", "fit single peaks (monochromatic radiation: synchrotron, monochromator)", t.noKAlpha2);
    o.values("--range", "A B", "fit only 2-theta A to B, degrees", 2, t.range);
    o.value("--min-height", "H", "leave out peaks lower than H counts above the background", t.minHeight);
    o.value("-o,--output", "PEAKS", "the peak list to write (CSV)", t.output);
    o.value("--json", "FILE", "also write the peaks as JSON", t.json);
    o.value("--svg", "FILE", "also draw the pattern and the fit as SVG", t.svg);
    o.operands("PATTERN", t.patterns);
    return o;
}

// The options as the run takes them; the error of the first that is wrong.
std::optional<std::string> readOptions(const Typed& t, Options& o) {
    // Only what a single option shows by itself is checked here: presence, an empty name, a
    // readable number. Ranges and contradictions are left to checkOptions.
    if (std::optional<std::string> e = programs::oneOperand(t.patterns, o.pattern)) return e;
    if (!t.output) return "-o PEAKS is needed: the peak list to write";
    o.output = *t.output;
    o.json = t.json.value_or("");
    o.svg = t.svg.value_or("");
    // The typed optionals are tested, not the copies in o, because value_or has already made a
    // missing name and an empty one look alike there.
    for (const std::optional<std::string>* path : {&t.output, &t.json, &t.svg}) {
        if (*path && path->value().empty()) return std::string("an output file name is empty");
    }
    o.anode = t.anode.value_or("");
    o.noKAlpha2 = t.noKAlpha2;
    // Each entry joins the typed text, the option name for the message and the field to fill. An
    // option left out leaves its field at 0, which means not given.
    const std::pair<const std::optional<std::string>*, std::pair<const char*, double*>> reals[] = {
        {&t.wavelength, {"--wavelength", &o.wavelength}},
        {&t.kAlpha2, {"--kalpha2", &o.kAlpha2}},
        {&t.ratio, {"--ratio", &o.ratio}},
        {&t.minHeight, {"--min-height", &o.minHeight}},
    };
    for (const auto& [text, target] : reals) {
        if (!*text) continue;
        if (std::optional<std::string> e = programs::readReal(target.first, **text, *target.second)) return e;
    }
    // The values are appended in the order typed, so range[0] is A and range[1] is B.
    for (const std::string& value : t.range) {
        double v = 0.0;
        if (std::optional<std::string> e = programs::readReal("--range", value, v)) return e;
        o.range.push_back(v);
    }
    return std::nullopt;
}

// Help, version and unreadable options return before the try block, so none of them touches a
// file.
int runPeaks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Typed typed;
    programs::ProgramOptions declared = declare(typed);
    const programs::Parsed parsed = declared.parse(args);
    if (parsed.action == programs::Action::Error) return programs::usageFailure(declared, parsed.error, err);
    if (parsed.action == programs::Action::Help) return programs::printHelp(declared, out, err);
    if (parsed.action == programs::Action::Version) return programs::printVersion(declared, COHENCELL_VERSION, out, err);
    Options o;
    if (std::optional<std::string> e = readOptions(typed, o)) return programs::usageFailure(declared, *e, err);
    try {
        // Run before the pattern is opened, so contradictory options cost no reading.
        checkOptions(o);
        OpenedFile file = openForReading(o.pattern, "pattern file");
        stopOn(file.failure);
        std::vector<std::string> outputs{o.output};
        if (!o.json.empty()) outputs.push_back(o.json);
        if (!o.svg.empty()) outputs.push_back(o.svg);
        // Both checks come before the pattern is read. The second needs the stream still open, so
        // it cannot move below the reset.
        stopOn(checkDistinctOutputs(outputs, true));
        stopOn(checkNotInput(file.file.get(), o.pattern, outputs));
        FileBytes bytes = readBoundedFile(file.file.get(), o.pattern, "pattern file");
        stopOn(bytes.failure);
        file.file.reset();
        const Pattern pattern = readPattern(bytes.bytes, o.pattern);
        for (const std::string& w : pattern.warnings) err << "warning: " << o.pattern << ": " << w << "\n";

        // The radiation can be settled only after the reading, because the file's own values are
        // one of its sources. The note then tells the user which lines were used and by what rule.
        const RadiationChoice radiation = radiationOf(o, pattern.radiation);
        err << "note: radiation " << radiationLinesText(radiation) << ": " << radiation.rule << "\n";
        PeakSettings settings;
        settings.kAlpha1 = radiation.kAlpha1;
        settings.kAlpha2 = radiation.kAlpha2;
        settings.ratio = radiation.ratio;
        // Without --range the limits keep the defaults of PeakSettings.
        if (o.range.size() == 2) {
            settings.rangeMin = o.range[0];
            settings.rangeMax = o.range[1];
        }
        settings.minHeight = o.minHeight;

        ResultFile list(o.output), json(o.json), svg(o.svg);
        // Preparing comes before the fit, so an output that cannot be prepared ends the run before
        // that work is done.
        stopOn(list.prepare());
        stopOn(json.prepare());
        stopOn(svg.prepare());
        // Declared outside the inner try so that it outlives it. The inner catch only adds the
        // pattern's name to the message and throws again, to be reported by the outer catch.
        PeakFit fit;
        try {
            fit = findPeaks(pattern, settings);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(o.pattern + ": " + e.what());
        }
        for (const std::string& w : peakFitWarnings(fit)) err << "warning: " << o.pattern << ": " << w << "\n";

        PeakListSource source{kProgram, COHENCELL_VERSION, o.pattern, pattern.format,
                              radiationLinesText(radiation) + " (" + radiation.rule + ")", radiation.anode};
        // Every text is made before any is written.
        const std::string csvText = formatPeakCsv(fit, source);
        // An output not asked for gets an empty text; its ResultFile has an empty name and goes
        // through the same calls as the others.
        const std::string jsonText = o.json.empty() ? "" : formatPeakJson(fit, source);
        const std::string svgText = o.svg.empty() ? "" : formatPeakSvg(fit, source);
        int outFailure = 0;  // why the table could not be written
        // The table appears only when no result takes standard output. The flush makes a write
        // error show now, and errno is kept before later calls can change it.
        if (!list.toStandardOutput() && !json.toStandardOutput() && !svg.toStandardOutput()) {
            out << formatPeakTable(fit);
            out.flush();
            if (!out) outFailure = errno;
        }
        stopOn(list.write(csvText, out));
        stopOn(json.write(jsonText, out));
        stopOn(svg.write(svgText, out));
        // Reached only when all three writes succeeded, so a failed write ends the run with none
        // of the outputs committed.
        stopOn(list.commit());
        stopOn(json.commit());
        stopOn(svg.commit());
        // A table that could not be written did not stop the files; its errno is reported here and
        // can still change the status.
        return programs::standardOutputStatus(kProgram, 0, out, err, outFailure);
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cohencell::peaks_program
