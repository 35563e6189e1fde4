// The command lines of the cohencell programs: one layer over CLI11, so that
// every program has the same help layout, the same messages for the same
// mistakes and the same number reader (the console's: --zero 1.5d-2 means
// what the dialogue's 1.5d-2 means).
//
// A program declares its options in a ProgramOptions (each with the text of
// its help line), parses, and reads the values it was given with the
// readers below. Every value arrives as the text typed; nothing is
// converted behind the program's back.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"

namespace cohencell::programs {

enum class Action { Run, Help, Version, Error };

struct Parsed {
    Action action = Action::Error;
    std::string error;  // Action::Error: what is wrong, one line without the program's name
};

class ProgramOptions {
public:
    // `usage`: the synopsis after "Usage: PROGRAM "; `purpose`: the lines
    // after it in --help; `closing`: the paragraph at the end (files, exit
    // statuses), each ending in a line end.
    ProgramOptions(std::string program, std::string usage, std::string purpose, std::string closing);

    // A flag (--quiet). `names` as CLI11 takes them ("-o,--output").
    void flag(const std::string& names, const std::string& meaning, bool& given);
    // An option with one value, given at most once.
    void value(const std::string& names, const std::string& placeholder, const std::string& meaning,
               std::optional<std::string>& value);
    // An option with `count` values (--cell a b c alpha beta gamma), given at most once.
    void values(const std::string& names, const std::string& placeholder, const std::string& meaning, int count,
                std::vector<std::string>& values);
    // The operands (FILE.TRV): every argument that is not an option.
    void operands(const std::string& name, std::vector<std::string>& operands);
    // A line of its own in the help, between options (a list of codes):
    // indented under the meanings.
    void helpDetail(const std::string& text);

    Parsed parse(const std::vector<std::string>& args);

    const std::string& program() const { return program_; }
    // "Usage: PROGRAM SYNOPSIS", without a line end.
    std::string usageLine() const;
    // The whole of --help, ending in a line end.
    std::string helpText() const;

private:
    struct Row {
        std::string left;     // "--code N"; empty for a detail line
        std::string meaning;  // one line
    };
    struct Option {
        std::vector<std::string> names;  // "-o", "--output"
        int count = 0;                   // values it takes; 0 for a flag
        bool* flag = nullptr;
        std::optional<std::string>* single = nullptr;
        std::vector<std::string>* several = nullptr;
    };
    const Option* find(const std::string& name) const;

    std::string program_, usage_, purpose_, closing_;
    std::vector<Row> rows_;
    std::vector<Option> options_;
    std::vector<std::string>* operands_ = nullptr;
};

// Readers of option values, each with the one message for its mistake
// ("invalid number for --zero: 'x'"): the error, or nothing when `value`
// was set.
std::optional<std::string> readReal(const std::string& option, const std::string& text, double& value);
std::optional<std::string> readInteger(const std::string& option, const std::string& text, std::int32_t& value);

// --code: 1 to 5, or "auto" (any case) for the choice among 2 to 5.
struct CodeOption {
    CorrectionCode code = CorrectionCode::None;
    bool automatic = false;
};
std::optional<std::string> readCode(const std::string& text, CodeOption& code);

// `text` broken into lines of at most `width` characters at blanks, each
// ended by a line end (a word longer than the width keeps a line of its own).
std::string wrapText(const std::string& text, std::size_t width);

// The one operand a program reads (FILE.TRV, PEAKS, PATTERN).
std::optional<std::string> oneOperand(const std::vector<std::string>& operands, std::string& operand);

// Ends a run whose command line is wrong: "PROGRAM: ERROR", the usage line
// and where to look, on `err`; returns the exit status 1.
int usageFailure(const ProgramOptions& options, const std::string& error, std::ostream& err);

// Writes the help or the version ("PROGRAM 1.0.0") on `out`; 0, or 1 with a
// message when standard output cannot take it.
int printHelp(const ProgramOptions& options, std::ostream& out, std::ostream& err);
int printVersion(const ProgramOptions& options, const std::string& version, std::ostream& out, std::ostream& err);

// The status of a run once its standard output is flushed: `status`, or 1
// with the one line "PROGRAM: cannot write to standard output: REASON" when
// the output failed (`reason` an errno already known, else errno now).
int standardOutputStatus(const std::string& program, int status, std::ostream& out, std::ostream& err,
                         int reason = 0);

// What every program does before anything else: a standard stream closed
// at the start is held (writing to it fails with a message, and no file
// the program opens takes its number), and SIGXFSZ is ignored (past a
// file-size limit a write fails with a message instead of killing the run).
void startProgram();

}  // namespace cohencell::programs
