// cohencell --code auto end to end: the report is byte for byte the report
// of the code chosen, one note line on standard error says why (none with
// --quiet), and the JSON names the code and every code tried.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "../e2e/process.hpp"
#include "cli_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;

namespace {

struct Case {
    const char* file;  // in examples/
    int expected;      // the code the lines call for
};

// TORVA and QUARTZ hold 2-theta computed from certified or card d: no
// instrumental error, code 2. SIZERO holds the silicon certificate's angles
// read 0.050 degrees high: a zero error that the cell partly absorbs, told
// apart from a displacement only with esds six times as large, so code 5.
// INDIUM's eight card lines misfit beyond rounding, but only terms no
// diffractometer shows (a zero of 4.8 degrees) take it up: code 2.
const Case kCases[] = {{"TORVA.TRV", 2}, {"QUARTZ.TRV", 2}, {"SIZERO.TRV", 5}, {"INDIUM.TRV", 2}};

TEST(AutoCode, ReportIsTheChosenCodesAndTheNoteSaysWhy) {
    for (const Case& c : kCases) {
        TempDir dir;
        fs::copy_file(fs::path(EXAMPLES_DIR) / c.file, dir.path() / c.file);
        const auto autoRun = runBinaryWithArguments(
            COHENCELL_BINARY, {c.file, "--code", "auto", "--report", "auto.OUT", "--json", "auto.json"}, dir.path(), "");
        ASSERT_EQ(0, autoRun.status) << c.file << ": " << autoRun.err;
        const json j = json::parse(readFile(dir.path() / "auto.json"));
        EXPECT_EQ(c.expected, j["correction"]["code"].get<int>()) << c.file << ": " << j["correction"]["reason"];
        EXPECT_EQ("auto", j["correction"]["requested"]);
        ASSERT_EQ(4u, j["correction"]["selection"].size());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(i + 2, j["correction"]["selection"][i]["code"].get<int>());
        const std::string note = "note: correction code " + std::to_string(c.expected) + " chosen: " +
                                 j["correction"]["reason"].get<std::string>() + "\n";
        EXPECT_EQ(note, autoRun.err) << c.file;

        const std::string code = std::to_string(c.expected);
        const auto fixed = runBinaryWithArguments(COHENCELL_BINARY, {c.file, "--code", code, "--report", "fixed.OUT"},
                                                  dir.path(), "");
        ASSERT_EQ(0, fixed.status) << fixed.err;
        EXPECT_EQ(readFile(dir.path() / "fixed.OUT"), readFile(dir.path() / "auto.OUT")) << c.file;

        const auto quiet = runBinaryWithArguments(
            COHENCELL_BINARY, {c.file, "--code", "auto", "--quiet", "--report", "quiet.OUT"}, dir.path(), "");
        EXPECT_EQ(0, quiet.status);
        EXPECT_EQ("", quiet.err) << c.file;
    }
}

// A reflection that cannot be read leaves nothing to choose from: the first
// burst names code 2, and the run fails as --code 2 fails.
TEST(AutoCode, UnreadableReflectionFailsAsCodeTwo) {
    TempDir dir;
    std::string text = readFile(fs::path(EXAMPLES_DIR) / "TORVA.TRV");
    text.replace(text.find("56.120"), 6, "56.1x0");
    for (const char* name : {"BAD.TRV"}) {
        std::FILE* f = std::fopen((dir.path() / name).string().c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    const auto autoRun =
        runBinaryWithArguments(COHENCELL_BINARY, {"BAD.TRV", "--code", "auto", "--report", "auto.OUT"}, dir.path(), "");
    const auto two =
        runBinaryWithArguments(COHENCELL_BINARY, {"BAD.TRV", "--code", "2", "--report", "two.OUT"}, dir.path(), "");
    EXPECT_EQ(1, autoRun.status);
    EXPECT_EQ(two.status, autoRun.status);
    EXPECT_EQ(two.err, autoRun.err);
    EXPECT_EQ(readFile(dir.path() / "two.OUT"), readFile(dir.path() / "auto.OUT"));
}

TEST(AutoCode, ConstantsGoWithCodeOneOnly) {
    const auto run = runBinaryWithArguments(COHENCELL_BINARY, {"x.TRV", "--code", "auto", "--zero", "0.1"}, ".", "");
    EXPECT_EQ(1, run.status);
    EXPECT_NE(std::string::npos, run.err.find("--zero, --ssd and --mu go with --code 1 only")) << run.err;
}

}  // namespace
