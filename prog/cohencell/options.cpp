/*
 * Turns the argument strings into CommandLineOptions in two stages. First the shared
 * ProgramOptions parser checks the form of the line and stores each value as raw text in a Typed;
 * then parseCommandLine converts those texts, applies the rules that link one option to another,
 * and fills in the default report path. The usage line and the help text come from the same
 * declaration, so they list the options the parser accepts.
 */
#include "options.hpp"

#include <algorithm>
#include <iterator>

#include "cohencell/numbers.hpp"
#include "program_options.hpp"

namespace cohencell::cli {
namespace {

// The options of cohencell as typed.
struct Typed {
    bool quiet = false;
    // A list, so that a second file name can be refused by oneOperand rather than lost.
    std::vector<std::string> inputs;
    // Unset means the option was not typed, which the rule tying --zero, --ssd and --mu to code 1
    // depends on.
    std::optional<std::string> code, zero, ssd, mu, report, json, cif;
};

// The result keeps the addresses of t's members, so t must outlive it. Rows appear in the help in
// the order of these calls, which is why the detail lines follow --code directly.
programs::ProgramOptions declare(Typed& t) {
    programs::ProgramOptions o(
        "cohencell", "FILE.TRV [--code N|auto] [--zero Z --ssd S --mu M] [--report FILE.OUT] [--json FILE] [--cif FILE] [--quiet]",
        "Refine the unit cell of the indexed powder lines in FILE.TRV by Cohen's least squares on 1/d^2.\n"
        "Without arguments cohencell asks its questions at the console instead.\n",
        "A FILE of - is standard output. Nothing is printed on success; the exit status is\n"
        "0 on success, 1 for a file, input or option error, 2 for a floating-point error.\n");
    o.value("--code", "N", "instrumental correction code, 1 to 5 (default 2):", t.code);
    o.helpDetail("1 correct 2-theta for a known zero error, SSD and mu");
    o.helpDetail("2 no correction");
    o.helpDetail("3 refine a zero error");
    o.helpDetail("4 refine a specimen surface displacement (SSD)");
    o.helpDetail("5 refine both");
    o.helpDetail("auto refine 2, 3, 4 and 5 and keep the one the lines call for");
    o.helpDetail("(F-tests at the 5 % level; one note line on standard error says why)");
    o.value("--zero", "Z", "code 1: zero error, degrees of 2-theta (default 0)", t.zero);
    o.value("--ssd", "S", "code 1: specimen surface displacement, mm (default 0)", t.ssd);
    o.value("--mu", "M", "code 1: linear absorption coefficient, 1/mm (default 0: none)", t.mu);
    o.value("--report", "FILE", "the report (default: FILE.TRV with .TRV replaced by .OUT)", t.report);
    o.value("--json", "FILE", "also write the results as JSON", t.json);
    o.value("--cif", "FILE", "also write the refined cell as a CIF block", t.cif);
    o.flag("--quiet", "print no warnings and no notes", t.quiet);
    o.operands("FILE.TRV", t.inputs);
    return o;
}

}  // namespace

std::string usageLine() {
    Typed t;
    return declare(t).usageLine();
}

std::string helpText() {
    Typed t;
    return declare(t).helpText();
}

// The action stays Error, its initial value, until the last check has passed, so an early return
// needs to set only the error text. Options may be partly filled in on such a return and count
// only with Action::Run.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    Typed t;
    programs::ProgramOptions declared = declare(t);
    const programs::Parsed p = declared.parse(args);
    if (p.action != programs::Action::Run) {
        parsed.action = p.action == programs::Action::Help      ? Action::Help
                        : p.action == programs::Action::Version ? Action::Version
                                                                : Action::Error;
        parsed.error = p.error;
        return parsed;
    }
    auto fail = [&parsed](const std::string& error) {
        parsed.error = error;
        return parsed;
    };
    CommandLineOptions& o = parsed.options;
    if (std::optional<std::string> e = programs::oneOperand(t.inputs, o.input)) return fail(*e);
    programs::CodeOption code;
    if (t.code) {
        if (std::optional<std::string> e = programs::readCode(*t.code, code)) return fail(*e);
    }
    o.correction.code = code.code;
    o.chooseCorrection = code.automatic;
    // Being typed is what matters, not the value: --zero 0 without --code is refused too, since
    // the code is then 2. Automatic choice is tested separately because readCode leaves the code
    // itself alone for auto.
    if ((t.zero || t.ssd || t.mu) && (o.correction.code != CorrectionCode::KnownConstants || o.chooseCorrection)) {
        return fail("--zero, --ssd and --mu go with --code 1 only");
    }
    InstrumentConstants& k = o.correction.constants;
    if (t.zero) {
        if (std::optional<std::string> e = programs::readReal("--zero", *t.zero, k.zeroError)) return fail(*e);
    }
    if (t.ssd) {
        if (std::optional<std::string> e = programs::readReal("--ssd", *t.ssd, k.ssd)) return fail(*e);
    }
    if (t.mu) {
        if (std::optional<std::string> e = programs::readReal("--mu", *t.mu, k.mu)) return fail(*e);
    }
    // runOnFiles takes an empty JSON or CIF name to mean that the file was not asked for, so an
    // empty name let through here would drop the output without a word.
    for (const std::optional<std::string>* path : {&t.report, &t.json, &t.cif}) {
        if (*path && path->value().empty()) return fail("an output file name is empty");
    }
    o.report = t.report ? *t.report : defaultReportPath(o.input);
    o.json = t.json;
    o.cif = t.cif;
    o.quiet = t.quiet;
    // Each comparison adds 0 or 1: --report - with --json - gives 2 and is refused, as the two
    // texts would run together on one stream.
    const int toStdout = (o.report == kStandardOutput) + (o.json && *o.json == kStandardOutput) +
                         (o.cif && *o.cif == kStandardOutput);
    if (toStdout > 1) return fail("only one of --report, --json and --cif can be - (standard output)");
    parsed.action = Action::Run;
    return parsed;
}

}  // namespace cohencell::cli
