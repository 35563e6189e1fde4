// What the end-to-end tests of files share: the programs this build has,
// a shell line run in a directory, and the examples.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace files_test {

// The path of a program, or "" when this build lacks it.
std::string cohencellCommandLine();  // cohencell, when its command line is built
std::string diagnoseBinary();
std::string assignBinary();
std::string peaksBinary();

// Runs `script` with /bin/sh -c in `directory`; "$0" in it is `program`.
testing_support::RunResult runShell(const std::string& script, const std::string& program,
                                    const std::filesystem::path& directory, const std::string& stdinBytes = "");

std::string example(const std::string& name);  // the bytes of examples/NAME

// The arguments of cohencell-assign for the shipped quartz peak list
// (examples/quartz-peaks.csv) and the README's trial cell, without -o.
std::vector<std::string> quartzAssignArguments(const std::string& peakFile);

}  // namespace files_test
