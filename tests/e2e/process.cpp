/*
 * Runs a program in a chosen directory with given console input and hands back its status and
 * output, along with the file helpers that the end-to-end tests use around such a run. A test
 * typically fills a TempDir, runs the binary there and compares what it left behind. The three
 * standard streams are files beside the working directory, so they do not show up in a listing of
 * it and no full pipe can block the child.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so callers that must tell it from an
// empty file check separately. Binary mode keeps each CR.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Accepts LF and CR LF alike, and keeps a last line that has no line end.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// mkdtemp writes the unique name over the X's, so it needs a modifiable buffer.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "cohencell-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// A run may leave the directory without write permission, which would stop its files being
// removed, so the owner's rights come back first. The error_code forms keep the destructor from
// throwing.
TempDir::~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

RunResult runBinary(const std::string& binary, const fs::path& directory, const std::string& stdinBytes,
                    int timeoutSeconds) {
    return runBinaryWithArguments(binary, {}, directory, stdinBytes, timeoutSeconds);
}

RunResult runBinaryWithArguments(const std::string& binary, const std::vector<std::string>& arguments,
                                 const fs::path& directory, const std::string& stdinBytes, int timeoutSeconds) {
    // argv points into these strings, so they must stay alive and unchanged until execv.
    std::vector<std::string> words{binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path inPath = directory.parent_path() / (directory.filename().string() + ".stdin");
    const fs::path outPath = directory.parent_path() / (directory.filename().string() + ".stdout");
    const fs::path errPath = directory.parent_path() / (directory.filename().string() + ".stderr");
    writeFile(inPath, stdinBytes);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // Opened before chdir, so that relative paths still resolve.
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 here and 127 after a failed execv stay clear of the binary's own 0, 1 and 2. _exit
        // skips the exit handlers and buffered output copied from the parent by fork.
        if (in < 0 || out < 0 || err < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::alarm(static_cast<unsigned>(timeoutSeconds));
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int raw = 0;
    // A signal can interrupt the wait, so it is tried again.
    while (::waitpid(child, &raw, 0) < 0) {
    }
    RunResult result;
    // The alarm set before execv stays in force after it, so a hung run ends as 128 + 14 = 142.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    fs::remove(inPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return result;
}

std::vector<std::filesystem::path> goldenCaseDirs(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> cases;
    for (const auto& group : std::filesystem::directory_iterator(root)) {
        if (!group.is_directory()) continue;
        for (const auto& entry : std::filesystem::directory_iterator(group.path())) {
            if (std::filesystem::exists(entry.path() / "stdin")) cases.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order; sorting keeps the test order stable.
    std::sort(cases.begin(), cases.end());
    return cases;
}

// GoogleTest allows only letters, digits and underscores in these names and requires them to be
// unique, so case directories must not differ in punctuation alone: a-b and a_b would collide.
std::string goldenCaseName(const std::filesystem::path& dir) {
    std::string name = dir.parent_path().filename().string() + "_" + dir.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Looks at one level only: a subdirectory is recorded by name with a marker, not by its contents.
// A missing directory gives an empty map, so a golden case without expected files needs no empty
// folder.
std::map<std::string, std::string> filesIn(const std::filesystem::path& directory) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(directory)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        files[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "<not a file>";
    }
    return files;
}

}  // namespace testing_support
