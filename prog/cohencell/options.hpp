// The command line of cohencell: what to read, which correction, where the
// report, the JSON and the CIF go. Parsed with CLI11; the numbers are read by
// the same free-format reader as the console answers, so --zero 1.5d-2 means
// what the dialogue's 1.5d-2 means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/output_files.hpp"  // kStandardOutput (the file argument "-"), defaultReportPath

namespace cohencell::cli {

struct CommandLineOptions {
    std::string input;                 // opened by exactly this path (or the one name matching it ignoring case)
    CorrectionChoice correction{CorrectionCode::None, {}};  // --code, default 2; the constants with code 1 only
    bool chooseCorrection = false;     // --code auto: codes 2-5 refined and one chosen by test
    std::string report;                // --report, else defaultReportPath(input); "-": standard output
    std::optional<std::string> json;   // --json FILE or "-"
    std::optional<std::string> cif;    // --cif FILE or "-"
    bool quiet = false;                // --quiet: no warnings on standard error
};

enum class Action { Run, Help, Version, Error };

struct ParsedCommandLine {
    Action action = Action::Error;
    CommandLineOptions options;
    std::string error;  // Action::Error: what is wrong, one line
};

// `args` without the program name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The report beside the input (cohencell/output_files.hpp).
using cohencell::defaultReportPath;

// "Usage: cohencell FILE.TRV [--code N] ...", without a line end.
std::string usageLine();
// The --help text, ending in a line end.
std::string helpText();

}  // namespace cohencell::cli
