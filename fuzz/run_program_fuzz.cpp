// Whole-program fuzz target: one input holds an input data file and the
// console answers, and the complete run goes through runProgram in a private
// directory. Whatever the bytes, the run must end with status 0, 1 or 2,
// say why when it fails, and leave a report that is a sequence of whole
// CR LF lines of the lengths the layout allows, with no "nan" or "inf".
//
// Input layout: file bytes, then byte 0x1E, then the console answers (split
// at the last 0x1E). With no 0x1E the whole input is the file and the answers
// are the default names and correction code 2.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cohencell/cohencell.hpp"
#include "cohencell/console.hpp"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& detail = {}) {
    std::fprintf(stderr, "FUZZ PROPERTY VIOLATED: %s\n%s\n", what.c_str(), detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// Every line length the report layout can produce.
const std::set<std::size_t>& reportLineLengths() {
    static const std::set<std::size_t> lengths = [] {
        std::set<std::size_t> s = {0, 80, 34, 59, 17, 24, 16, 68, 66, 61, 69, 50, 31, 39, 15, 19,
                                   51, 45, 47, 8, 77, 78, 27, 26};
        // Refinement-code line: 2 blanks, int(2), the text for the code; the system line.
        for (const cohencell::CorrectionCode code : cohencell::kCorrectionCodes) {
            s.insert(4 + std::string_view(cohencell::correctionCodeInfo(code)->reportText).size());
        }
        for (const cohencell::CrystalSystem system : cohencell::kCrystalSystems) {
            const char* text = cohencell::crystalSystemInfo(system)->reportText;
            if (text != nullptr) s.insert(std::string_view(text).size());
        }
        return s;
    }();
    return lengths;
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle) {
    auto lower = [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != haystack.end();
}

void checkReport(const std::string& path, const std::string& bytes, int status) {
    std::vector<std::string_view> lines;
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        if (end == std::string_view::npos) fail("report " + path + " does not end with CR LF");
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    const auto& lengths = reportLineLengths();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (lengths.count(line.size()) == 0) {
            fail("report line " + std::to_string(i + 1) + " has length " + std::to_string(line.size()),
                 std::string(line));
        }
        if (i == 2) continue;  // the title is the user's own text
        if (line.find('\n') != std::string_view::npos || line.find('\r') != std::string_view::npos) {
            fail("report line " + std::to_string(i + 1) + " holds a bare CR or LF", std::string(line));
        }
        if (containsIgnoringCase(line, "nan") || containsIgnoringCase(line, "inf")) {
            fail("report line " + std::to_string(i + 1) + " holds a non-finite value", std::string(line));
        }
    }
    // Fixed openings: two empty lines, the 80-character title, 33 blanks and a comma.
    const char* shape[] = {"", "", nullptr, "                                 ,"};
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i) {
        if (shape[i] != nullptr && lines[i] != shape[i]) fail("report opening line " + std::to_string(i + 1));
        if (i == 2 && lines[i].size() != 80) fail("report title line is not 80 characters");
    }
    if (status == 0) {
        // A normal stop writes the whole report: it ends with the sum line and an empty line.
        if (lines.size() < 2 || !lines.back().empty() || lines[lines.size() - 2].substr(0, 20) != " Sum Vc X 100,000  =") {
            fail("a run that stopped normally left an incomplete report " + path, bytes);
        }
    }
}

constexpr const char* kDefaultReport = "TORVA.OUT";
// Longer than many a short report, with no CR LF: any part left over shows.
const std::string kOldReport = "old report, written before this run" + std::string(3000, '#') + "\n";

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Removes everything the previous run left.
void clearDirectory() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(".", ignored)) fs::remove_all(entry.path(), ignored);
}

// File-name answers must stay inside the private directory: a slash in the
// first two answer lines becomes an underscore.
std::string confineNames(std::string answers) {
    std::size_t pos = 0;
    for (int line = 0; line < 2 && pos < answers.size(); ++line) {
        const std::size_t end = std::min(answers.find('\n', pos), answers.size());
        std::replace(answers.begin() + static_cast<std::ptrdiff_t>(pos),
                     answers.begin() + static_cast<std::ptrdiff_t>(end), '/', '_');
        pos = end + 1;
    }
    return answers;
}

}  // namespace

// Each run works in a private directory that the process enters before its
// first input, so libFuzzer's own paths (corpus directories, artifacts) are
// made absolute here: relative to the directory the fuzzer was started in.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool hasArtifactPrefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-') arg = fs::absolute(arg).string();
        if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0) {
            hasArtifactPrefix = true;
        }
        args.push_back(arg);
    }
    if (!hasArtifactPrefix) args.push_back("-artifact_prefix=" + fs::current_path().string() + "/");
    for (auto& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}

namespace {

void enterPrivateDirectory() {
    static bool entered = false;
    if (entered) return;
    entered = true;
    std::string pattern = (fs::temp_directory_path() / "cohencell-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        std::perror("cohencell fuzz: private directory");
        std::abort();
    }
    // Removed when the process ends normally; a crashing run leaves it for inspection.
    static const std::string directory = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.rfind('\x1e');
    const std::string file = split == std::string::npos ? input : input.substr(0, split);
    const std::string answers = split == std::string::npos ? std::string("\n\n2\n") : confineNames(input.substr(split + 1));

    enterPrivateDirectory();
    clearDirectory();
    {
        std::ofstream trv("TORVA.TRV", std::ios::binary | std::ios::trunc);
        trv << file;
        // An old report under the default name: a run must either leave it
        // untouched or replace it whole, never keep part of it.
        std::ofstream old(kDefaultReport, std::ios::binary | std::ios::trunc);
        old << kOldReport;
    }
    std::istringstream in(answers);
    std::ostringstream out, err;
    const int status = cohencell::runProgram(in, out, err);

    if (status != 0 && status != 1 && status != 2) fail("exit status " + std::to_string(status));
    if (status != 0 && err.str().empty()) fail("a failed run gave no message on the error stream", out.str());
    if (status == 0 && out.str().find("Stop - Program terminated.\n") == std::string::npos) {
        fail("a normal stop without the stop line", out.str());
    }
    std::error_code ignored;
    int written = 0;
    for (const auto& entry : fs::directory_iterator(".", ignored)) {
        const fs::path name = entry.path().filename();
        if (name == "TORVA.TRV" || !entry.is_regular_file()) continue;
        const std::string bytes = readAll(entry.path());
        if (name == kDefaultReport && bytes == kOldReport) continue;  // untouched
        checkReport(name.string(), bytes, status);
        ++written;
    }
    if (status == 0 && written != 1) fail("a run that stopped normally wrote " + std::to_string(written) + " reports");
    return 0;
}
