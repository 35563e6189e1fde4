#include "options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>

#include "cohencell/numbers.hpp"

namespace cohencell::cli {
namespace {

constexpr const char* kUsage =
    "Usage: cohencell FILE.TRV [--code N|auto] [--zero Z --ssd S --mu M] [--report FILE.OUT] [--json FILE] "
    "[--cif FILE] [--quiet]";

constexpr const char* kHelp =
    "Usage: cohencell FILE.TRV [--code N|auto] [--zero Z --ssd S --mu M] [--report FILE.OUT] [--json FILE] "
    "[--cif FILE] [--quiet]\n"
    "Refine the unit cell of the indexed powder lines in FILE.TRV by Cohen's least squares on 1/d^2.\n"
    "Without arguments cohencell asks its questions at the console instead.\n"
    "\n"
    "  --code N          instrumental correction code, 1 to 5 (default 2):\n"
    "                      1 correct 2-theta for a known zero error, SSD and mu\n"
    "                      2 no correction\n"
    "                      3 refine a zero error\n"
    "                      4 refine a specimen surface displacement (SSD)\n"
    "                      5 refine both\n"
    "                      auto refine 2, 3, 4 and 5 and keep the one the lines call for\n"
    "                      (F-tests at the 5 % level; one note line on standard error says why)\n"
    "  --zero Z          code 1: zero error, degrees of 2-theta (default 0)\n"
    "  --ssd S           code 1: specimen surface displacement, mm (default 0)\n"
    "  --mu M            code 1: linear absorption coefficient, 1/mm (default 0: none)\n"
    "  --report FILE     the report (default: FILE.TRV with .TRV replaced by .OUT)\n"
    "  --json FILE       also write the results as JSON\n"
    "  --cif FILE        also write the refined cell as a CIF block\n"
    "  --quiet           print no warnings and no notes\n"
    "  --help            print this help and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "A FILE of - is standard output. Nothing is printed on success; the exit status is\n"
    "0 on success, 1 for a file, input or option error, 2 for a floating-point error.\n";

bool endsWithIgnoringCase(const std::string& text, const char* suffix, bool& lowerCase) {
    const std::string s(suffix);
    if (text.size() < s.size()) return false;
    const std::string tail = text.substr(text.size() - s.size());
    bool allLower = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = tail[i];
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != s[i]) return false;
        if (c >= 'A' && c <= 'Z') allLower = false;
    }
    lowerCase = allLower;
    return true;
}

std::string toLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Reads one option value with the console's number reader.
bool readReal(const std::string& option, const std::string& text, double& value, std::string& error) {
    if (parseReal(text, value)) return true;
    error = "invalid number for " + option + ": '" + text + "'";
    return false;
}

}  // namespace

const char* usageLine() { return kUsage; }
const char* helpText() { return kHelp; }

std::string defaultReportPath(const std::string& input) {
    bool lowerCase = false;
    if (endsWithIgnoringCase(input, ".TRV", lowerCase)) {
        return input.substr(0, input.size() - 4) + (lowerCase ? ".out" : ".OUT");
    }
    return input + ".OUT";
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    CLI::App app{"", "cohencell"};
    app.set_help_flag();  // --help and --version are ordinary flags here: their text is ours
    bool help = false, version = false, quiet = false;
    std::vector<std::string> inputs;
    std::optional<std::string> code, zero, ssd, mu, report, json, cif;
    app.add_flag("--help", help);
    app.add_flag("--version", version);
    app.add_flag("--quiet", quiet);
    app.add_option("--code", code);
    app.add_option("--zero", zero);
    app.add_option("--ssd", ssd);
    app.add_option("--mu", mu);
    app.add_option("--report", report);
    app.add_option("--json", json);
    app.add_option("--cif", cif);
    app.add_option("FILE", inputs);
    // An option's value is never another option: "--report --quiet" lacks
    // the report's name (a file of that name is "./--quiet"). An option with
    // a value is given once.
    static const char* const kWithValue[] = {"--code", "--zero", "--ssd", "--mu", "--report", "--json", "--cif"};
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string name = args[i].substr(0, args[i].find('='));
        if (std::find(std::begin(kWithValue), std::end(kWithValue), name) == std::end(kWithValue)) continue;
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            parsed.error = name + " is given more than once";
            return parsed;
        }
        seen.push_back(name);
        const bool valueNext = name.size() == args[i].size() && i + 1 < args.size();
        if (valueNext && args[i + 1].size() > 2 && args[i + 1].compare(0, 2, "--") == 0) {
            parsed.error = name + " needs a value, got the option " + args[i + 1];
            return parsed;
        }
        if (valueNext) ++i;  // the value itself is not an option, whatever it holds
    }
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        parsed.error = e.what();
        return parsed;
    }
    if (help) {
        parsed.action = Action::Help;
        return parsed;
    }
    if (version) {
        parsed.action = Action::Version;
        return parsed;
    }

    CommandLineOptions& o = parsed.options;
    if (inputs.size() != 1) {
        parsed.error = inputs.empty() ? "no input file given" : "more than one input file given";
        return parsed;
    }
    o.input = inputs.front();
    if (o.input.empty()) {
        parsed.error = "the input file name is empty";
        return parsed;
    }
    if (code && toLowerAscii(*code) == "auto") {
        o.chooseCorrection = true;
    } else if (code && !parseInteger(*code, o.correction.code)) {
        parsed.error = "invalid number for --code: '" + *code + "'";
        return parsed;
    }
    if (o.correction.code < 1 || o.correction.code > 5) {
        parsed.error = "--code must be 1 to 5 or auto, not " + *code;
        return parsed;
    }
    if ((zero || ssd || mu) && (o.correction.code != 1 || o.chooseCorrection)) {
        parsed.error = "--zero, --ssd and --mu go with --code 1 only";
        return parsed;
    }
    InstrumentConstants& k = o.correction.constants;
    if ((zero && !readReal("--zero", *zero, k.zeroError, parsed.error)) ||
        (ssd && !readReal("--ssd", *ssd, k.ssd, parsed.error)) || (mu && !readReal("--mu", *mu, k.mu, parsed.error))) {
        return parsed;
    }
    o.report = report ? *report : defaultReportPath(o.input);
    o.json = json;
    o.cif = cif;
    o.quiet = quiet;
    for (const std::optional<std::string>* path : {&report, &json, &cif}) {
        if (*path && path->value().empty()) {
            parsed.error = "an output file name is empty";
            return parsed;
        }
    }
    const int toStdout = (o.report == kStandardOutput) + (json && *json == kStandardOutput) + (cif && *cif == kStandardOutput);
    if (toStdout > 1) {
        parsed.error = "only one of --report, --json and --cif can be - (standard output)";
        return parsed;
    }
    parsed.action = Action::Run;
    return parsed;
}

}  // namespace cohencell::cli
