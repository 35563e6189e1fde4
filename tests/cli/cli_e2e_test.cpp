// The command line end to end, on the real binary: every golden case and
// every shipped example gives the dialogue's report byte for byte and its
// exit status; the JSON holds the values the report prints; the habits of a
// command-line program (help, version, usage errors, silence on success).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../e2e/process.hpp"
#include "cli_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::filesIn;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;

namespace {

// Golden cases the command line cannot express: their console ends before
// the dialogue has every answer.
const std::set<std::string> kConsoleOnly{"failures_err_console_eof_at_name", "failures_err_console_eof_at_code",
                                         "failures_err_console_eof_after_bad_code",
                                         "failures_err_console_eof_at_report_name",
                                         "failures_err_console_eof_at_constants"};
// Golden cases whose failure is an invalid answer: on the command line it is
// an invalid option, refused before any file is touched.
const std::set<std::string> kInvalidAnswer{"failures_err_bad_code_answer", "failures_err_bad_constants"};

// The refined values of the JSON against the numbers the report prints.
void expectJsonMatchesReport(const json& j, const std::string& report) {
    const auto printed = cli_support::readReportValues(report);
    const char* keys[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    if (j["refined_cell"].is_null()) {
        EXPECT_TRUE(printed.cell.empty());
    } else {
        ASSERT_EQ(6u, printed.cell.size());
        ASSERT_EQ(6u, printed.cellErrors.size());
        for (std::size_t i = 0; i < 6; ++i) {
            const json& v = j["refined_cell"][keys[i]];
            EXPECT_TRUE(cli_support::printsAs(v["value"].get<double>(), printed.cell[i])) << keys[i] << " " << v;
            EXPECT_TRUE(cli_support::printsAs(v["esd"].get<double>(), printed.cellErrors[i])) << keys[i] << " " << v;
        }
        ASSERT_EQ(2u, printed.volume.size());
        EXPECT_TRUE(cli_support::printsAs(j["volume"]["value"].get<double>(), printed.volume[0]));
        EXPECT_TRUE(cli_support::printsAs(j["volume"]["esd"].get<double>(), printed.volume[1]));
    }
    ASSERT_EQ(printed.rows.size(), j["lines"].size());
    const char* columns[] = {"two_theta_obs", "two_theta_cor", "two_theta_calc", "delta_two_theta"};
    for (std::size_t r = 0; r < printed.rows.size(); ++r) {
        const auto& row = printed.rows[r];
        const json& line = j["lines"][r];
        ASSERT_EQ(11u, row.size());
        EXPECT_TRUE(cli_support::printsAs(line["h"].get<int>(), row[0])) << "row " << r + 1;
        EXPECT_TRUE(cli_support::printsAs(line["l"].get<int>(), row[2])) << "row " << r + 1;
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_TRUE(cli_support::printsAs(line[columns[c]].get<double>(), row[3 + c])) << "row " << r + 1 << " " << columns[c];
        }
        EXPECT_TRUE(cli_support::printsAs(line["d_obs"].get<double>(), row[8])) << "row " << r + 1;
        EXPECT_TRUE(cli_support::printsAs(line["d_calc"].get<double>(), row[9])) << "row " << r + 1;
    }
}

class GoldenFromCommandLine : public testing::TestWithParam<fs::path> {};

TEST_P(GoldenFromCommandLine, SameReportAndStatusAsTheDialogue) {
    const auto mapped = cli_support::mapGoldenCase(GetParam());
    const std::string name = GetParam().parent_path().filename().string() + "_" + GetParam().filename().string();
    if (!mapped) {
        EXPECT_EQ(1u, kConsoleOnly.count(name)) << "the answers of " << name << " map to no command line";
        return;
    }
    EXPECT_EQ(0u, kConsoleOnly.count(name)) << name << " is listed as console-only but maps";
    TempDir work;
    if (fs::exists(GetParam() / "files")) fs::copy(GetParam() / "files", work.path(), fs::copy_options::recursive);
    const auto given = filesIn(work.path());
    std::vector<std::string> args = mapped->arguments;
    if (mapped->expectedStatus == 0) args.insert(args.end(), {"--json", "results.json"});
    const auto run = runBinaryWithArguments(COHENCELL_BINARY, args, work.path(), "");
    std::string shown;
    for (const auto& a : args) shown += a + " ";

    EXPECT_EQ(mapped->expectedStatus, run.status) << shown << "\nstderr: " << run.err;
    EXPECT_EQ("", run.out) << "nothing on standard output";
    if (run.status != 0) {
        EXPECT_NE("", run.err);
    }
    auto actual = filesIn(work.path());
    if (kInvalidAnswer.count(name) != 0) {
        EXPECT_EQ(given, actual) << "an invalid option touches no file";
        EXPECT_NE(std::string::npos, run.err.find("Usage: cohencell")) << run.err;
        return;
    }
    // The files the dialogue writes, byte for byte; nothing else new or changed.
    const auto expected = filesIn(GetParam() / "expected" / "files");
    for (const auto& [file, bytes] : expected) {
        ASSERT_EQ(1u, actual.count(file)) << file << " was not written";
        EXPECT_EQ(bytes, actual[file]) << file << " differs from the dialogue's";
    }
    if (mapped->expectedStatus == 0) {
        ASSERT_EQ(1u, actual.count("results.json"));
        const json j = json::parse(actual["results.json"]);
        expectJsonMatchesReport(j, expected.at(mapped->reportName));
        actual.erase("results.json");
    }
    for (const auto& [file, bytes] : actual) {
        if (expected.count(file) != 0) continue;
        const auto original = given.find(file);
        EXPECT_TRUE(original != given.end() && original->second == bytes) << file << " was created or changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenFromCommandLine, testing::ValuesIn(testing_support::goldenCaseDirs(GOLDEN_ROOT)),
                         [](const auto& test) { return testing_support::goldenCaseName(test.param); });

std::vector<fs::path> shippedExamples() {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(EXAMPLES_DIR)) {
        if (e.path().extension() == ".TRV") found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Every example from the command line, the input in a subdirectory: the
// report beside it is the dialogue's for the same file and code 2 (and the
// shipped report where there is one), the JSON on standard output alone.
TEST(ShippedExamples, CommandLineReportIsTheDialogues) {
    const auto examples = shippedExamples();
    ASSERT_GE(examples.size(), 5u);
    for (const fs::path& trv : examples) {
        const std::string stem = trv.stem().string();
        // The correction code of each shipped report (examples/README.md).
        const std::string code = stem == "SIZERO" ? "5" : "2";
        TempDir dialogue;
        fs::copy(trv, dialogue.path() / trv.filename());
        const auto asked =
            testing_support::runBinary(COHENCELL_BINARY, dialogue.path(), stem + "\n" + stem + "\n" + code + "\n");
        ASSERT_EQ(0, asked.status) << stem << ": " << asked.err;
        const std::string dialogueReport = readFile(dialogue.path() / (stem + ".OUT"));

        TempDir work;
        fs::create_directory(work.path() / "data");
        fs::copy(trv, work.path() / "data" / trv.filename());
        const std::string input = "data/" + trv.filename().string();
        const auto run = runBinaryWithArguments(COHENCELL_BINARY, {input, "--code", code, "--json", "-"}, work.path(), "");
        ASSERT_EQ(0, run.status) << trv << ": " << run.err;
        EXPECT_EQ("", run.err) << trv;
        const std::string report = readFile(work.path() / "data" / (stem + ".OUT"));
        EXPECT_EQ(dialogueReport, report) << stem;
        const fs::path shipped = fs::path(trv).replace_extension(".OUT");
        if (fs::exists(shipped)) {
            EXPECT_EQ(readFile(shipped), report) << stem;
        }
        const json j = json::parse(run.out);
        EXPECT_EQ(input, j["input"]);
        expectJsonMatchesReport(j, report);
        EXPECT_EQ(std::stoi(code), j["correction"]["code"]);
        // n lines less the refined quantities: a (cubic), or a and c, and
        // the terms of code 5.
        EXPECT_EQ(j["lines"].size() - (j["crystal_system"]["code"] == 7 ? 1 : 2) - (code == "5" ? 2 : 0),
                  j["degrees_of_freedom"].get<std::size_t>());
    }
}

// A working directory with the quartz example under a long lower-case name.
struct QuartzDir {
    TempDir dir;
    QuartzDir() { fs::copy(fs::path(EXAMPLES_DIR) / "QUARTZ.TRV", dir.path() / "alpha_quartz_card.trv"); }
    testing_support::RunResult run(const std::vector<std::string>& args) const {
        return runBinaryWithArguments(COHENCELL_BINARY, args, dir.path(), "");
    }
    std::string shippedReport() const { return readFile(fs::path(EXAMPLES_DIR) / "QUARTZ.OUT"); }
};

TEST(CommandLine, NamesAreUsedWholeAndFoundIgnoringCase) {
    QuartzDir q;
    // No 8-character rule; the case-insensitive fallback of the dialogue.
    const auto run = q.run({"ALPHA_QUARTZ_CARD.TRV", "--code", "2"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_EQ(q.shippedReport(), readFile(q.dir.path() / "ALPHA_QUARTZ_CARD.OUT"));
    const auto lower = q.run({"alpha_quartz_card.trv", "--code=2"});
    ASSERT_EQ(0, lower.status) << lower.err;
    EXPECT_EQ(q.shippedReport(), readFile(q.dir.path() / "alpha_quartz_card.out"));
}

TEST(CommandLine, ReportAndCifOnStandardOutput) {
    QuartzDir q;
    const auto report = q.run({"alpha_quartz_card.trv", "--report", "-"});
    ASSERT_EQ(0, report.status) << report.err;
    EXPECT_EQ(q.shippedReport(), report.out);
    const auto cif = q.run({"alpha_quartz_card.trv", "--cif=-", "--report=q.OUT"});
    ASSERT_EQ(0, cif.status) << cif.err;
    EXPECT_EQ(0u, cif.out.rfind("#\\#CIF_1.1\n", 0));
    EXPECT_NE(std::string::npos, cif.out.find("\ndata_alpha_quartz_card\n"));
}

TEST(CommandLine, CodeOneConstantsAsTheDialogueReadsThem) {
    // 1.5d-2 and 0.015 are one number to the console's reader.
    QuartzDir q;
    const auto d = q.run({"alpha_quartz_card.trv", "--code", "1", "--zero", "1.5d-2", "--report", "d.OUT"});
    const auto e = q.run({"alpha_quartz_card.trv", "--code", "1", "--zero=0.015", "--report", "e.OUT"});
    ASSERT_EQ(0, d.status) << d.err;
    ASSERT_EQ(0, e.status) << e.err;
    EXPECT_EQ(readFile(q.dir.path() / "e.OUT"), readFile(q.dir.path() / "d.OUT"));
    EXPECT_NE(q.shippedReport(), readFile(q.dir.path() / "d.OUT"));
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
    QuartzDir q;
    const auto help = q.run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind("Usage: cohencell FILE.TRV", 0)) << help.out;
    EXPECT_EQ("", help.err);
    const auto version = q.run({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ("cohencell 1.0.0\n", version.out);
    const std::vector<std::vector<std::string>> bad{
        {"alpha_quartz_card.trv", "--frobnicate"}, {"alpha_quartz_card.trv", "--code"},
        {"alpha_quartz_card.trv", "--code", "x"},  {"alpha_quartz_card.trv", "--code", "1", "--mu", "1,5"},
    };
    for (const auto& args : bad) {
        const auto run = q.run(args);
        EXPECT_EQ(1, run.status) << args.back();
        EXPECT_EQ("", run.out) << args.back();
        EXPECT_NE(std::string::npos, run.err.find("\nUsage: cohencell FILE.TRV")) << run.err;
    }
    EXPECT_EQ(1u, std::distance(fs::directory_iterator(q.dir.path()), fs::directory_iterator{}))
        << "a refused command line writes no file";
}

TEST(CommandLine, FailedRunsWriteNoResults) {
    TempDir work;
    // Degenerate trial angles: a floating-point error after the header.
    testing_support::writeFile(work.path() / "BAD.TRV",
                               "bad\n1.54 173\n1\n5 5 5 200 200 200\n1 0 0 20 1\n0 1 0 21 1\n0 0 1 22 1\n"
                               "1 1 0 30 1\n1 0 1 31 1\n0 1 1 32 1\n1 1 1 40 1\n2 0 0 45 1\n");
    const auto run = runBinaryWithArguments(COHENCELL_BINARY, {"BAD.TRV", "--json", "r.json", "--cif", "r.cif"},
                                            work.path(), "");
    EXPECT_NE(0, run.status);
    EXPECT_NE("", run.err);
    EXPECT_FALSE(fs::exists(work.path() / "r.json"));
    EXPECT_FALSE(fs::exists(work.path() / "r.cif"));
    const auto missing = runBinaryWithArguments(COHENCELL_BINARY, {"NONE.TRV"}, work.path(), "");
    EXPECT_EQ(1, missing.status);
    EXPECT_EQ("", missing.out) << "no console message from the command line";
    EXPECT_NE(std::string::npos, missing.err.find("NONE.TRV")) << missing.err;
}

TEST(CommandLine, NeverWritesOverTheInput) {
    QuartzDir q;
    const std::string before = readFile(q.dir.path() / "alpha_quartz_card.trv");
    const auto run = q.run({"alpha_quartz_card.trv", "--report", "alpha_quartz_card.trv"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(before, readFile(q.dir.path() / "alpha_quartz_card.trv"));
    // The input found ignoring case is still the input.
    EXPECT_EQ(1, q.run({"ALPHA_QUARTZ_CARD.TRV", "--cif", "alpha_quartz_card.trv"}).status);
    EXPECT_EQ(before, readFile(q.dir.path() / "alpha_quartz_card.trv"));
    EXPECT_EQ(1, q.run({"alpha_quartz_card.trv", "--json", "x.out", "--report", "x.out"}).status);
}

// Two results for one file are refused before anything is written, however
// the names are spelled, and whether or not the file exists yet (a second run
// of the same command must not differ from the first).
TEST(CommandLine, TwoResultsForOneFileAreRefusedBeforeAnyWrite) {
    QuartzDir q;
    fs::create_directory(q.dir.path() / "d");
    const std::string here = q.dir.path().string();
    const std::vector<std::vector<std::string>> clashes = {
        {"--json", "res", "--cif", "./res"},
        {"--json", "res", "--cif", here + "/res"},
        {"--json", "d/res", "--cif", "d/../d/res"},
        {"--json", "./alpha_quartz_card.out"},  // the default report
        {"--report", "r.OUT", "--cif", here + "/r.OUT"},
        {"--json", "-", "--cif", "/dev/stdout"},  // standard output by another name
    };
    for (const auto& outputs : clashes) {
        std::vector<std::string> args{"alpha_quartz_card.trv"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const auto run = q.run(args);
        EXPECT_EQ(1, run.status) << outputs[1] << " " << outputs.back();
        EXPECT_NE(std::string::npos, run.err.find("two results would go to the same file")) << run.err;
        EXPECT_EQ("", run.out) << outputs.back();
        EXPECT_EQ(2u, std::distance(fs::directory_iterator(q.dir.path()), fs::directory_iterator{}))
            << "nothing written for " << outputs[1] << " " << outputs.back();
        EXPECT_TRUE(fs::is_empty(q.dir.path() / "d"));
    }
}

// A results file that cannot be opened ends the run before anything is
// written: the report and an old JSON stay as they were, and no new file is
// left behind.
TEST(CommandLine, AnOutputThatCannotBeOpenedStopsTheRunFirst) {
    QuartzDir q;
    fs::create_directory(q.dir.path() / "adir");
    testing_support::writeFile(q.dir.path() / "old.json", "old results\n");
    testing_support::writeFile(q.dir.path() / "alpha_quartz_card.out", "old report\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--json", "old.json", "--cif", "adir"},
        {"--json", "new.json", "--cif", "adir"},
        {"--cif", "new.cif", "--json", "missing/dir/x.json"},
    };
    for (const auto& outputs : cases) {
        std::vector<std::string> args{"alpha_quartz_card.trv"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const auto run = q.run(args);
        EXPECT_EQ(1, run.status) << outputs.back();
        EXPECT_NE(std::string::npos, run.err.find("cannot open " + outputs.back() + " for writing: ")) << run.err;
        EXPECT_EQ("old results\n", readFile(q.dir.path() / "old.json"));
        EXPECT_EQ("old report\n", readFile(q.dir.path() / "alpha_quartz_card.out"));
        EXPECT_FALSE(fs::exists(q.dir.path() / "new.json"));
        EXPECT_FALSE(fs::exists(q.dir.path() / "new.cif"));
    }
}

// A named pipe as a results file gets the text whole, and the run ends. (A
// trial open before the run would hand the reader an end of file and leave
// the real write waiting for a reader that is gone; how often this shows
// depends on when the reader runs.)
TEST(CommandLine, ResultsToANamedPipe) {
    QuartzDir q;
    const std::string script =
        "mkfifo pipe && { cat pipe > got & } && timeout 20 \"$0\" alpha_quartz_card.trv --json pipe; "
        "status=$?; wait; cat got; exit $status";
    const auto run = runBinaryWithArguments("/bin/sh", {"-c", script, COHENCELL_BINARY}, q.dir.path(), "");
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ("alpha_quartz_card.trv", json::parse(run.out)["input"]);
}

}  // namespace
