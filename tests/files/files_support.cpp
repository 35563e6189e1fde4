/*
 * Turns build macros into run-time strings, so tests can skip absent programs without conditional
 * compilation of their own, and builds shell runs and example reads on the process helpers.
 */
#include "files_support.hpp"

namespace files_test {

// Unlike the macros tested with #ifdef below, COMMAND_LINE_BUILT must always be defined, as 0 or 1
// for instance.
std::string cohencellCommandLine() { return COMMAND_LINE_BUILT ? COHENCELL_BINARY : ""; }

std::string diagnoseBinary() {
#ifdef DIAGNOSE_BINARY
    return DIAGNOSE_BINARY;
#else
    return "";
#endif
}

std::string assignBinary() {
#ifdef ASSIGN_BINARY
    return ASSIGN_BINARY;
#else
    return "";
#endif
}

std::string peaksBinary() {
#ifdef PEAKS_BINARY
    return PEAKS_BINARY;
#else
    return "";
#endif
}

testing_support::RunResult runShell(const std::string& script, const std::string& program,
                                    const std::filesystem::path& directory, const std::string& stdinBytes) {
    // After -c and the script, sh takes the next argument as $0.
    return testing_support::runBinaryWithArguments("/bin/sh", {"-c", script, program}, directory, stdinBytes);
}

std::string example(const std::string& name) {
    return testing_support::readFile(std::filesystem::path(EXAMPLES_DIR) / name);
}

// Keep each option directly before its values: a test replaces --cell by erasing seven consecutive
// elements.
std::vector<std::string> quartzAssignArguments(const std::string& peakFile) {
    return {peakFile, "--wavelength", "1.540598", "--system", "4", "--cell", "4.94", "4.94", "5.38", "90", "90", "120"};
}

}  // namespace files_test
