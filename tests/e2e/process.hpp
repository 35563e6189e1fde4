// Running the cohencell binary as a user would: in a given directory, with
// the console answers on standard input, capturing both output streams.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

RunResult runBinary(const std::string& binary, const std::filesystem::path& directory, const std::string& stdinBytes,
                    int timeoutSeconds = 60);

// The same with command-line arguments after the program name.
RunResult runBinaryWithArguments(const std::string& binary, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& directory, const std::string& stdinBytes,
                                 int timeoutSeconds = 60);

std::string readFile(const std::filesystem::path& path);
// The lines of a text, a CR before each LF dropped.
std::vector<std::string> splitLines(const std::string& text);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// The golden cases below `root` (a folder per group, a folder per case with
// its stdin), sorted.
std::vector<std::filesystem::path> goldenCaseDirs(const std::filesystem::path& root);
// "group_case" with every character but letters and digits as '_': a test name.
std::string goldenCaseName(const std::filesystem::path& dir);

// The files of a directory by name, each with its bytes ("<not a file>" for
// anything else); empty when the directory does not exist.
std::map<std::string, std::string> filesIn(const std::filesystem::path& directory);

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
