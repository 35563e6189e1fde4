// Golden cases: tests/golden/<group>/<case>/ holds files/ (copied into a
// fresh working directory), stdin (the console answers), and expected/ with
// stdout, status, optionally stderr (the exact standard error) or
// stderr_contains (a part of it), and files/ (every file that the run
// creates or changes, byte for byte). Any other new or changed file in
// the working directory is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.hpp"

namespace fs = std::filesystem;
using testing_support::filesIn;
using testing_support::readFile;

namespace {

// Shows where two byte strings first differ, with CR and LF made visible.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    auto around = [i](const std::string& s) {
        const std::size_t from = i > 60 ? i - 60 : 0;
        std::string shown;
        for (char c : s.substr(from, 120)) {
            shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n\n") : std::string(1, c);
        }
        return shown;
    };
    return "first difference at byte " + std::to_string(i) + "\n--- expected:\n" + around(expected) +
           "\n--- actual:\n" + around(actual);
}

class Golden : public testing::TestWithParam<fs::path> {};

TEST_P(Golden, MatchesExpectedBytes) {
    const fs::path dir = GetParam();
    testing_support::TempDir work;
    // Copied whole, so that a case can give a directory where a file is expected.
    if (fs::exists(dir / "files")) fs::copy(dir / "files", work.path(), fs::copy_options::recursive);
    const auto given = filesIn(work.path());

    const auto result = testing_support::runBinary(COHENCELL_BINARY, work.path(), readFile(dir / "stdin"));

    const std::string expectedStatus = readFile(dir / "expected" / "status");
    EXPECT_EQ(std::stoi(expectedStatus), result.status) << "stderr: " << result.err;
    const std::string expectedOut = readFile(dir / "expected" / "stdout");
    EXPECT_EQ(expectedOut, result.out) << firstDifference(expectedOut, result.out);
    if (fs::exists(dir / "expected" / "stderr")) {
        const std::string expectedErr = readFile(dir / "expected" / "stderr");
        EXPECT_EQ(expectedErr, result.err) << firstDifference(expectedErr, result.err);
    }
    if (fs::exists(dir / "expected" / "stderr_contains")) {
        std::string needle = readFile(dir / "expected" / "stderr_contains");
        while (!needle.empty() && (needle.back() == '\n' || needle.back() == '\r')) needle.pop_back();
        EXPECT_NE(result.err.find(needle), std::string::npos) << "stderr was: " << result.err;
    }
    if (result.status != 0) {
        EXPECT_FALSE(result.err.empty()) << "a failing run must say why on stderr";
    }

    const auto expected = filesIn(dir / "expected" / "files");
    const auto actual = filesIn(work.path());
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        ASSERT_NE(found, actual.end()) << name << " was not written";
        EXPECT_EQ(bytes, found->second) << name << ": " << firstDifference(bytes, found->second);
    }
    for (const auto& [name, bytes] : actual) {
        if (expected.count(name) != 0) continue;
        const auto original = given.find(name);
        EXPECT_TRUE(original != given.end() && original->second == bytes) << name << " was created or changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(testing_support::goldenCaseDirs(GOLDEN_ROOT)),
                         [](const auto& test) { return testing_support::goldenCaseName(test.param); });

}  // namespace
