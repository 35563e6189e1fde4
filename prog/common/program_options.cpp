/*
 * Keeps a table of declared options with the caller's variables they fill, and builds both the
 * help text and the parsing from it. Declaring calls add to options_ and rows_; parse then checks
 * the arguments by hand, for uniform error wording, and lets CLI11 distribute the values. The
 * variables are held by address and must live until parse has returned. Around this stand helpers
 * that read typed numbers and codes, returning an error text or nothing on success, and ones that
 * print usage, help and version and yield an exit status.
 */
#include "program_options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>

#include "cohencell/files.hpp"
#include "cohencell/numbers.hpp"

namespace cohencell::programs {
namespace {

// The help's option column: two blanks, the option and its placeholder
// padded to 18, the meaning; detail lines start under the meaning, two
// further in.
constexpr std::size_t kOptionColumn = 18;

// Splits on commas without trimming: "-q,--quiet" gives "-q" and "--quiet". The order is kept, and
// parse uses the last name in its message about a repeated option.
std::vector<std::string> splitNames(const std::string& names) {
    std::vector<std::string> out;
    std::stringstream in(names);
    std::string name;
    while (std::getline(in, name, ',')) out.push_back(name);
    return out;
}

// A lone "-" is not an option, because it stands for standard output as a file name.
bool isOptionLike(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg != "-"; }

}  // namespace

ProgramOptions::ProgramOptions(std::string program, std::string usage, std::string purpose, std::string closing)
    : program_(std::move(program)), usage_(std::move(usage)), purpose_(std::move(purpose)), closing_(std::move(closing)) {}

// Stores the address of given, which parse later hands to CLI11. The help row joins the names with
// a comma and a blank, as in "-q, --quiet".
void ProgramOptions::flag(const std::string& names, const std::string& meaning, bool& given) {
    Option o;
    o.names = splitNames(names);
    o.flag = &given;
    options_.push_back(o);
    std::string left;
    for (const std::string& n : o.names) left += (left.empty() ? "" : ", ") + n;
    rows_.push_back({left, meaning});
}

// Takes exactly one value. The caller's optional is written only if the option was typed, so a
// default can be told from a typed value.
void ProgramOptions::value(const std::string& names, const std::string& placeholder, const std::string& meaning,
                           std::optional<std::string>& value) {
    Option o;
    o.names = splitNames(names);
    o.count = 1;
    o.single = &value;
    options_.push_back(o);
    std::string left;
    for (const std::string& n : o.names) left += (left.empty() ? "" : ", ") + n;
    rows_.push_back({left + " " + placeholder, meaning});
}

// Like value, but with a fixed count of values, which must be typed as separate arguments when
// there is more than one.
void ProgramOptions::values(const std::string& names, const std::string& placeholder, const std::string& meaning,
                            int count, std::vector<std::string>& values) {
    Option o;
    o.names = splitNames(names);
    o.count = count;
    o.several = &values;
    options_.push_back(o);
    std::string left;
    for (const std::string& n : o.names) left += (left.empty() ? "" : ", ") + n;
    rows_.push_back({left + " " + placeholder, meaning});
}

// Operands are collected without a limit on their number; the caller checks that, for instance
// with oneOperand. A second call would replace the first destination.
void ProgramOptions::operands(const std::string&, std::vector<std::string>& operands) { operands_ = &operands; }

// The empty left part is what marks the row as a detail line for helpText.
void ProgramOptions::helpDetail(const std::string& text) { rows_.push_back({"", text}); }

// Any of an option's names matches. The pointer leads into options_, so it holds only until
// another option is declared.
const ProgramOptions::Option* ProgramOptions::find(const std::string& name) const {
    for (const Option& o : options_) {
        if (std::find(o.names.begin(), o.names.end(), name) != o.names.end()) return &o;
    }
    return nullptr;
}

std::string ProgramOptions::usageLine() const { return "Usage: " + program_ + " " + usage_; }

std::string ProgramOptions::helpText() const {
    std::string text = usageLine() + "\n" + purpose_ + "\n";
    for (const Row& row : rows_) {
        if (row.left.empty()) {
            // 2 + 18 + 2 = 22 blanks, two more than the column where meanings start.
            text += std::string(2 + kOptionColumn + 2, ' ') + row.meaning + "\n";
            continue;
        }
        std::string left = "  " + row.left;
        // "--code N" makes 10 characters with its indent and is padded to 20. A left part of 18
        // characters or more would leave no gap before the meaning, so the meaning moves to the
        // next line, at the same column.
        if (left.size() < 2 + kOptionColumn) {
            left.resize(2 + kOptionColumn, ' ');
        } else {
            left += "\n" + std::string(2 + kOptionColumn, ' ');
        }
        text += left + row.meaning + "\n";
    }
    text += "  --help            print this help and exit\n";
    text += "  --version         print the version and exit\n";
    if (!closing_.empty()) text += "\n" + closing_;
    return text;
}

// Works in two passes: the first only checks the form and looks for --help and --version, the
// second fills the caller's variables. An error found in the first pass therefore leaves those
// variables untouched.
Parsed ProgramOptions::parse(const std::vector<std::string>& args) {
    Parsed parsed;
    // The checks CLI11 words in its own way, or makes no check for, come
    // first, in the words every program shares: an unknown option, a value
    // that is itself an option ("--report --quiet" lacks the report's name;
    // a file of that name is "./--quiet"), too few values, an option given
    // twice, a value to a flag.
    bool help = false, version = false;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;  // the rest are operands
        if (!isOptionLike(arg)) continue;
        // With no equals sign, find gives npos and substr returns the whole argument, so both
        // spellings share the code below.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const bool inlineValue = equals != std::string::npos;
        if (name == "--help" || name == "--version") {
            if (inlineValue) {
                parsed.error = name + " takes no value";
                return parsed;
            }
            (name == "--help" ? help : version) = true;
            continue;
        }
        const Option* option = find(name);
        if (!option) {
            parsed.error = "unknown option " + name;
            return parsed;
        }
        // Comparing the last declared name catches a repeat under another spelling, such as -q
        // followed by --quiet.
        const std::string& canonical = option->names.back();
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) {
            parsed.error = canonical + " is given more than once";
            return parsed;
        }
        seen.push_back(canonical);
        if (option->count == 0) {
            if (inlineValue) {
                parsed.error = name + " takes no value";
                return parsed;
            }
            continue;
        }
        // "--report=x" needs no further argument, "--report x" needs one.
        const int needed = option->count - (inlineValue ? 1 : 0);
        if (inlineValue && option->count > 1) {
            parsed.error = name + " takes its " + std::to_string(option->count) + " values as separate arguments";
            return parsed;
        }
        for (int k = 1; k <= needed; ++k) {
            if (i + k >= args.size()) {
                parsed.error = option->count == 1 ? name + " needs a value"
                                                  : name + " needs " + std::to_string(option->count) + " values";
                return parsed;
            }
            const std::string& next = args[i + k];
            // Only a double dash with something after it counts as an option here, so "--zero
            // -1.5" keeps its negative number and "--report -" its standard output.
            if (next.size() > 2 && next.compare(0, 2, "--") == 0) {
                parsed.error = name + (option->count == 1 ? " needs a value" : " needs " + std::to_string(option->count) +
                                                                                   " values") +
                               ", got the option " + next;
                return parsed;
            }
        }
        // Without this skip the -1.5 of "--zero -1.5" would be looked up next and reported as an
        // unknown option.
        i += static_cast<std::size_t>(needed);  // the values themselves are not options, whatever they hold
    }
    // Reached only after the whole scan, so an unknown option beside --help is still an error.
    // With both given, help wins.
    if (help || version) {
        parsed.action = help ? Action::Help : Action::Version;
        return parsed;
    }

    // The arguments are sound in form: CLI11 takes them apart.
    CLI::App app{"", program_};
    // Removes CLI11's built-in help flag, as --help has been dealt with above.
    app.set_help_flag();
    app.allow_extras(false);
    std::vector<std::string> operandValues;
    // Sized once, before the loop: add_option keeps references to the elements, and a vector that
    // grew would move them.
    std::vector<std::vector<std::string>> collected(options_.size());
    for (std::size_t k = 0; k < options_.size(); ++k) {
        const Option& o = options_[k];
        std::string names;
        for (const std::string& n : o.names) names += (names.empty() ? "" : ",") + n;
        if (o.count == 0) {
            app.add_flag(names, *o.flag);
        } else {
            // Bound to a vector, an option could go on to take the arguments after its values; the
            // fixed count keeps FILE.TRV in "--json a.json FILE.TRV" an operand.
            app.add_option(names, collected[k])->expected(o.count)->allow_extra_args(false);
        }
    }
    app.add_option("operands", operandValues);
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        parsed.error = e.what();
        return parsed;
    }
    for (std::size_t k = 0; k < options_.size(); ++k) {
        const Option& o = options_[k];
        // Flags were bound straight to the caller's bool, and an option not typed has nothing
        // collected, so its destination keeps its earlier value.
        if (o.count == 0 || collected[k].empty()) continue;
        if (o.single) *o.single = collected[k].front();
        if (o.several) *o.several = collected[k];
    }
    if (operands_) *operands_ = operandValues;
    parsed.action = Action::Run;
    return parsed;
}

// The option name and the text as typed go into the message, so the user sees which argument was
// refused.
std::optional<std::string> readReal(const std::string& option, const std::string& text, double& value) {
    if (parseReal(text, value)) return std::nullopt;
    return "invalid number for " + option + ": '" + text + "'";
}

std::optional<std::string> readInteger(const std::string& option, const std::string& text, std::int32_t& value) {
    if (parseInteger(text, value)) return std::nullopt;
    return "invalid number for " + option + ": '" + text + "'";
}

// Accepts auto in any mix of case, or a number. Auto sets only the automatic mark and leaves
// code.code as it was, so callers must look at the mark first.
std::optional<std::string> readCode(const std::string& text, CodeOption& code) {
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "auto") {
        code.automatic = true;
        return std::nullopt;
    }
    // Two different errors are possible: text that is no integer is an invalid number, while an
    // integer with no matching code gets the message naming the range.
    std::int32_t value = 0;
    if (std::optional<std::string> error = readInteger("--code", text, value)) return error;
    const std::optional<CorrectionCode> known = correctionCodeFromCode(value);
    if (!known) return "--code must be 1 to 5 or auto, not " + text;
    code.code = *known;
    code.automatic = false;
    return std::nullopt;
}

// Fills lines greedily. Blanks and line ends in the text only separate words, so existing breaks
// are lost; empty text gives an empty string.
std::string wrapText(const std::string& text, std::size_t width) {
    std::string out, line;
    std::stringstream words(text);
    std::string word;
    while (words >> word) {
        // The 1 is the joining blank: at width 10, "one two" plus "three" would make 7 + 1 + 5 =
        // 13, so a new line starts. A word longer than the width is not split and gets a line to
        // itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

// Writes operand only on success; an empty name is refused apart from a missing one, since a
// quoted empty argument still counts as an operand.
std::optional<std::string> oneOperand(const std::vector<std::string>& operands, std::string& operand) {
    if (operands.empty()) return "no input file given";
    if (operands.size() > 1) return "more than one input file given";
    if (operands.front().empty()) return "the input file name is empty";
    operand = operands.front();
    return std::nullopt;
}

// Returns the exit status 1, so a caller can print the error and return in one statement.
int usageFailure(const ProgramOptions& options, const std::string& error, std::ostream& err) {
    err << options.program() << ": " << error << '\n'
        << options.usageLine() << '\n'
        << "Try '" << options.program() << " --help' for more information." << '\n';
    return 1;
}

// A failed write overrides whatever status came in. A caller that noted the error number earlier
// passes it as reason, because errno may have changed since; 0 means errno is read here.
int standardOutputStatus(const std::string& program, int status, std::ostream& out, std::ostream& err, int reason) {
    out.flush();
    if (out) return status;
    err << program << ": cannot write to standard output: " << std::strerror(reason != 0 ? reason : errno) << '\n';
    return 1;
}

int printHelp(const ProgramOptions& options, std::ostream& out, std::ostream& err) {
    out << options.helpText();
    return standardOutputStatus(options.program(), 0, out, err);
}

int printVersion(const ProgramOptions& options, const std::string& version, std::ostream& out, std::ostream& err) {
    out << options.program() << " " << version << '\n';
    return standardOutputStatus(options.program(), 0, out, err);
}

// To be called before any output is written, since the signal setting affects later writes.
void startProgram() {
    holdClosedStandardStreams();
#ifdef SIGXFSZ
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail with an error that the program can report. Windows has no such signal,
    // hence the condition.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace cohencell::programs
