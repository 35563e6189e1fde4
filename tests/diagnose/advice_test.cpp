// cohencell-diagnose tests the instrumental terms by refitting, with the rule
// and numbers of cohencell --code auto: the code it recommends is the code
// cohencell chooses, on every shipped example and for every code refined.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;

namespace {

TEST(DiagnoseAdvice, RecommendsWhatCodeAutoChooses) {
    for (const char* name : {"TORVA.TRV", "QUARTZ.TRV", "CORUNDUM.TRV", "INDIUM.TRV", "SIZERO.TRV", "SPOILED.TRV"}) {
        TempDir dir;
        fs::copy_file(fs::path(SOURCE_ROOT) / "examples" / name, dir.path() / name);
        const auto chosen = runBinaryWithArguments(
            COHENCELL_BINARY, {name, "--code", "auto", "--quiet", "--report", "x.OUT", "--json", "-"}, dir.path(), "");
        ASSERT_EQ(0, chosen.status) << name << ": " << chosen.err;
        const json correction = json::parse(chosen.out)["correction"];
        for (const char* refined : {"2", "5"}) {
            const auto diagnosed =
                runBinaryWithArguments(DIAGNOSE_BINARY, {name, "--code", refined, "--json", "-"}, dir.path(), "");
            ASSERT_EQ(0, diagnosed.status) << name << ": " << diagnosed.err;
            const json advice = json::parse(diagnosed.out)["correction_advice"];
            EXPECT_TRUE(advice["tested"].get<bool>()) << name;
            EXPECT_EQ(correction["code"], advice["recommended_code"]) << name << " refined with code " << refined;
            EXPECT_EQ(correction["reason"], advice["reason"]) << name;
            EXPECT_EQ(correction["selection"], advice["selection"]) << name;
        }
    }
}

// The text says which code the lines call for and how to refine with it.
TEST(DiagnoseAdvice, SummaryNamesTheCodeAndTheCommand) {
    TempDir dir;
    fs::copy_file(fs::path(SOURCE_ROOT) / "examples" / "SIZERO.TRV", dir.path() / "SIZERO.TRV");
    const auto run = runBinaryWithArguments(DIAGNOSE_BINARY, {"SIZERO.TRV"}, dir.path(), "");
    ASSERT_EQ(0, run.status) << run.err;
    std::string flat;  // the paragraphs without their line breaks
    for (const char c : run.out) {
        if (c == '\n' || c == ' ') {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
        } else {
            flat += c;
        }
    }
    EXPECT_NE(std::string::npos, flat.find("the lines call for code 5")) << run.out;
    EXPECT_NE(std::string::npos, flat.find("cohencell SIZERO.TRV --code 5 (or --code auto)")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("Trends in Del2TH")) << run.out;
}

}  // namespace
