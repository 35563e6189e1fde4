#include "run_peaks.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "cohencell/files.hpp"
#include "cohencell/kalpha.hpp"
#include "cohencell/output_files.hpp"
#include "cohencell/patterns.hpp"
#include "cohencell/peaks.hpp"

namespace cohencell::peaks_program {

namespace {

constexpr const char* kProgram = "cohencell-peaks";

struct Options {
    std::string pattern, output, json, svg, anode;
    double wavelength = 0.0, kAlpha2 = 0.0, ratio = 0.0, minHeight = 0.0;
    std::vector<double> range;
    bool noKAlpha2 = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure the library returns ends the run with its message.
void stopOn(const std::optional<Failure>& failure) {
    if (failure) throw std::runtime_error(failure->message);
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// The radiation of the fit and the sentence that says where it came from.
struct RadiationChoice {
    double kAlpha1 = 0.0, kAlpha2 = 0.0, ratio = 0.0;
    std::string anode;
    std::string rule;
};

std::string linesText(const RadiationChoice& c) {
    if (!(c.kAlpha2 > 0.0)) return format("%.7f A, single peaks", c.kAlpha1);
    return format("Kalpha1 %.7f A, Kalpha2 %.7f A, I(Kalpha2)/I(Kalpha1) %.4g", c.kAlpha1, c.kAlpha2, c.ratio);
}

// The rules, first that applies:
//   --anode X: the table's Kalpha1, Kalpha2 and ratio;
//   --wavelength L: Kalpha1 = L; Kalpha2 from --kalpha2, else from the file
//     when it states the same Kalpha1, else from the table when L is an
//     anode's Kalpha1, else single peaks;
//   neither: the file's radiation (its anode's table values for what it
//     leaves out), single peaks when it names one wavelength;
// then --kalpha2 and --ratio replace their values, --no-kalpha2 makes single
// peaks. A Kalpha2 without a stated ratio takes the table's (0.5).
RadiationChoice chooseRadiation(const Options& o, const Radiation& file, const std::string& fileName) {
    RadiationChoice c;
    const KAlphaLines* table = nullptr;
    if (!o.anode.empty()) {
        table = kAlphaLinesOfAnode(o.anode);
        if (!table) throw UsageError("--anode must be one of Cu Co Mo Cr Fe (found '" + o.anode + "')");
        c = {table->kAlpha1, table->kAlpha2, table->ratio, table->anode,
             std::string("--anode ") + table->anode + " (the table's Kalpha1, Kalpha2 and ratio)"};
    } else if (o.wavelength > 0.0) {
        c.kAlpha1 = o.wavelength;
        c.rule = "--wavelength";
        table = kAlphaLinesOf(o.wavelength);
        if (file.kAlpha1 > 0.0 && std::fabs(file.kAlpha1 - o.wavelength) <= 0.0005) {
            c.kAlpha2 = file.monochromatic ? 0.0 : file.kAlpha2;
            c.ratio = file.ratio;
            if (c.kAlpha2 > 0.0 || file.monochromatic) c.rule += "; Kalpha2 as " + fileName + " states it (" + file.source + ")";
        }
        if (!(c.kAlpha2 > 0.0) && !file.monochromatic && table) {
            c.kAlpha2 = table->kAlpha2;
            c.ratio = table->ratio;
            c.anode = table->anode;
            c.rule += std::string("; ") + table->anode + " Kalpha1: Kalpha2 and ratio from the table (--no-kalpha2 "
                                                         "for single peaks)";
        }
        if (!(c.kAlpha2 > 0.0) && !table && !file.monochromatic) c.rule += "; no anode has this Kalpha1: single peaks";
    } else if (file.kAlpha1 > 0.0) {
        table = kAlphaLinesOf(file.kAlpha1);
        c.kAlpha1 = file.kAlpha1;
        c.kAlpha2 = file.monochromatic ? 0.0 : file.kAlpha2;
        c.ratio = file.ratio;
        c.rule = "as " + fileName + " states it (" + file.source + ")";
        if (file.monochromatic) c.rule += ", one wavelength: single peaks";
        else if (!(c.kAlpha2 > 0.0) && table) {
            c.kAlpha2 = table->kAlpha2;
            c.ratio = table->ratio;
            c.rule += std::string("; Kalpha2 of ") + table->anode + " from the table";
        }
    } else if (const KAlphaLines* anode = kAlphaLinesOfAnode(file.anode)) {
        table = anode;
        c = {anode->kAlpha1, anode->kAlpha2, anode->ratio, anode->anode,
             fileName + " names the anode " + anode->anode + ": the table's Kalpha1, Kalpha2 and ratio"};
    } else {
        throw UsageError(fileName + " states no wavelength: give --wavelength L or --anode Cu|Co|Mo|Cr|Fe");
    }
    if (c.anode.empty()) c.anode = !file.anode.empty() ? file.anode : (table ? table->anode : "");
    if (o.kAlpha2 > 0.0) {
        c.kAlpha2 = o.kAlpha2;
        c.rule += "; --kalpha2";
    }
    if (o.ratio > 0.0) {
        c.ratio = o.ratio;
        c.rule += "; --ratio";
    }
    if (o.noKAlpha2) {
        c.kAlpha2 = 0.0;
        c.rule += "; --no-kalpha2: single peaks";
    }
    if (c.kAlpha2 > 0.0 && !(c.ratio > 0.0)) {
        c.ratio = table ? table->ratio : 0.5;
        c.rule += "; ratio 0.5, the accepted value (--ratio to change it)";
    }
    if (c.kAlpha2 > 0.0 && !(c.kAlpha2 > c.kAlpha1))
        throw UsageError(format("Kalpha2 (%.7f A) must be longer than Kalpha1 (%.7f A)", c.kAlpha2, c.kAlpha1));
    return c;
}

void checkOptions(const Options& o) {
    if (o.wavelength != 0.0 && !(o.wavelength > 0.0 && o.wavelength < 10.0))
        throw UsageError("--wavelength must lie between 0 and 10 Angstrom");
    if (!o.anode.empty() && o.wavelength > 0.0) throw UsageError("--anode and --wavelength both give the wavelength; give one");
    if (o.kAlpha2 != 0.0 && !(o.kAlpha2 > 0.0)) throw UsageError("--kalpha2 must be positive");
    if (o.ratio != 0.0 && !(o.ratio > 0.0 && o.ratio <= 1.0)) throw UsageError("--ratio must lie between 0 and 1");
    if (o.noKAlpha2 && (o.kAlpha2 > 0.0 || o.ratio > 0.0))
        throw UsageError("--no-kalpha2 contradicts --kalpha2 and --ratio");
    if (!o.range.empty() && !(o.range.size() == 2 && o.range[0] < o.range[1]))
        throw UsageError("--range needs two values A B with A < B (degrees of 2-theta)");
    if (o.minHeight < 0.0) throw UsageError("--min-height must not be negative");
    const int toStdout = (o.output == kStandardOutput) + (o.json == kStandardOutput) + (o.svg == kStandardOutput);
    if (toStdout > 1) throw UsageError("only one of -o, --json and --svg can be '-' (standard output)");
}

}  // namespace

int runPeaks(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Finds the peaks of a measured powder pattern, fits them (pseudo-Voigt Kalpha1/Kalpha2 doublets on a "
                 "local background) and writes a peak list with the esd of every position, which cohencell-assign "
                 "reads.",
                 kProgram};
    Options o;
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", std::string(kProgram) + " " + COHENCELL_VERSION);
    app.add_option("PATTERN", o.pattern, "the pattern file: " + knownPatternFormats())->required();
    app.add_option("--wavelength", o.wavelength, "Kalpha1 (or the one wavelength), Angstrom; default: the file's");
    app.add_option("--anode", o.anode, "X-ray tube anode Cu, Co, Mo, Cr or Fe: its Kalpha1, Kalpha2 and ratio");
    app.add_option("--kalpha2", o.kAlpha2, "Kalpha2 wavelength, Angstrom");
    app.add_option("--ratio", o.ratio, "intensity ratio I(Kalpha2)/I(Kalpha1) (default 0.5 or the file's)");
    app.add_flag("--no-kalpha2", o.noKAlpha2, "fit single peaks (monochromatic radiation: synchrotron, monochromator)");
    app.add_option("--range", o.range, "fit only 2-theta A to B, degrees")->expected(2)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--min-height", o.minHeight, "leave out peaks lower than H counts above the background");
    app.add_option("-o,--output", o.output, "the peak list to write (CSV; '-': standard output)")->required();
    app.add_option("--json", o.json, "also write the peaks as JSON to FILE ('-': standard output)");
    app.add_option("--svg", o.svg, "also draw the pattern and the fit as SVG to FILE ('-': standard output)");
    try {
        // An option's value is never another option: "-o --json" lacks the
        // file's name (a file of that name is "./--json").
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            const std::string& a = args[i];
            const bool flag = a == "--no-kalpha2" || a == "--help" || a == "-h" || a == "--version";
            const bool option = a.size() > 1 && a[0] == '-' && a.find('=') == std::string::npos && !flag;
            const std::string& next = args[i + 1];
            if (option && next.size() > 2 && next.compare(0, 2, "--") == 0)
                throw CLI::ArgumentMismatch(a + " needs a value, got the option " + next);
        }
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e, out, err);
        err << kProgram << ": " << e.what() << " (see --help)\n";
        return 1;
    }
    try {
        checkOptions(o);
        OpenedFile file = openForReading(o.pattern, "pattern file");
        stopOn(file.failure);
        std::vector<std::string> outputs{o.output};
        if (!o.json.empty()) outputs.push_back(o.json);
        if (!o.svg.empty()) outputs.push_back(o.svg);
        stopOn(checkDistinctOutputs(outputs, true));
        stopOn(checkNotInput(file.file.get(), o.pattern, outputs));
        FileBytes bytes = readBoundedFile(file.file.get(), o.pattern, "pattern file");
        stopOn(bytes.failure);
        file.file.reset();
        const Pattern pattern = readPattern(bytes.bytes, o.pattern);
        for (const std::string& w : pattern.warnings) err << "warning: " << o.pattern << ": " << w << "\n";

        const RadiationChoice radiation = chooseRadiation(o, pattern.radiation, o.pattern);
        err << "note: radiation " << linesText(radiation) << ": " << radiation.rule << "\n";
        PeakSettings settings;
        settings.kAlpha1 = radiation.kAlpha1;
        settings.kAlpha2 = radiation.kAlpha2;
        settings.ratio = radiation.ratio;
        if (o.range.size() == 2) {
            settings.rangeMin = o.range[0];
            settings.rangeMax = o.range[1];
        }
        settings.minHeight = o.minHeight;

        ResultFile list(o.output), json(o.json), svg(o.svg);
        stopOn(list.prepare());
        stopOn(json.prepare());
        stopOn(svg.prepare());
        PeakFit fit;
        try {
            fit = findPeaks(pattern, settings);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(o.pattern + ": " + e.what());
        }
        for (const std::string& w : fit.warnings) err << "warning: " << o.pattern << ": " << w << "\n";
        if (fit.peaks.empty()) err << "warning: " << o.pattern << ": no peak passed the tests; the peak list is empty\n";
        for (const FittedPeak& p : fit.peaks)
            if (p.flag == PeakFlag::NotConverged)
                err << "warning: " << o.pattern << format(": the peak at %.4f deg did not converge; check it in the "
                                                          "picture (--svg)\n",
                                                          p.twoTheta.value);

        PeakListSource source{kProgram, COHENCELL_VERSION, o.pattern, pattern.format,
                              linesText(radiation) + " (" + radiation.rule + ")", radiation.anode};
        // Every text is made before any is written.
        const std::string csvText = formatPeakCsv(fit, source);
        const std::string jsonText = o.json.empty() ? "" : formatPeakJson(fit, source);
        const std::string svgText = o.svg.empty() ? "" : formatPeakSvg(fit, source);
        if (!list.toStandardOutput() && !json.toStandardOutput() && !svg.toStandardOutput()) out << formatPeakTable(fit);
        stopOn(list.write(csvText, out));
        stopOn(json.write(jsonText, out));
        stopOn(svg.write(svgText, out));
        stopOn(list.commit());
        stopOn(json.commit());
        stopOn(svg.commit());
        out.flush();
        return out ? 0 : 1;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace cohencell::peaks_program
