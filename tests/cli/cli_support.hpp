// Support for the end-to-end tests of the command line: the golden cases
// turned into command lines, and the numbers a report prints.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli_support {

// A golden case (tests/golden/<group>/<case>/) run from the command line:
// the dialogue answers in its stdin mapped to arguments as the dialogue reads
// them (name cut to 8 characters and trimmed, TORVA when empty, .TRV or .OUT
// added; the first code 1 to 5 the menu accepts; the code-1 constants up to a
// slash). Empty when the answers never give what the command line needs
// (the console ends first).
struct GoldenRun {
    std::filesystem::path dir;
    std::string name;          // group_case
    int expectedStatus = 0;
    std::string reportName;    // the report the dialogue writes ("" when the run stops before)
    std::vector<std::string> arguments;
};

std::optional<GoldenRun> mapGoldenCase(const std::filesystem::path& dir);

// The lines of a report without CR LF.
std::vector<std::string> reportLines(const std::string& bytes);
// The numbers printed on a line, as printed (".00020", "-.001", "*****").
std::vector<std::string> numbersOn(const std::string& line);
// True when `value` prints as `printed` in the report's fixed format (no
// zero before the point, no minus on a zero, half away from zero), or the
// field overflowed (asterisks).
bool printsAs(double value, const std::string& printed);

// The refined values of a report, as printed; absent sections are empty.
struct ReportValues {
    std::vector<std::string> cell;       // a b c alpha beta gamma
    std::vector<std::string> cellErrors; // the same order
    std::vector<std::string> volume;     // value, error
    std::vector<std::vector<std::string>> rows;  // h k l 2THobs 2THcor 2THcal Del2TH VcX10 Do Dc ED
};
ReportValues readReportValues(const std::string& bytes);

}  // namespace cli_support
