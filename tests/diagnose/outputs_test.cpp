// cohencell-diagnose's results files: never over the input or over each
// other, however the names are spelled; nothing written when one of them
// cannot be; and a diagnosis that cannot be written is a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../e2e/process.hpp"

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runBinaryWithArguments;
using testing_support::TempDir;
using testing_support::writeFile;

namespace {

// Runs cohencell-diagnose with output names that must be refused or cannot be written, and expects
// status 1 with a matching message. The refusal cases share one temporary directory, where this
// count of direct entries shows whether a run left a file behind. Failed writes are provoked
// separately, through a shell that redirects the output.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}));
}

TEST(DiagnoseOutputs, RefusedBeforeAnythingIsWritten) {
    TempDir dir;
    const std::string spoiled = readFile(fs::path(SOURCE_ROOT) / "examples" / "SPOILED.TRV");
    writeFile(dir.path() / "IN.TRV", spoiled);
    // The link's relative target resolves inside the temporary directory, so reading LINK.TRV
    // while writing IN.TRV hits one file under two unlike names.
    fs::create_symlink("IN.TRV", dir.path() / "LINK.TRV");
    const std::string here = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the missing/p.svg case new.json could be created, but the other output cannot, so neither
    // may remain.
    const Case cases[] = {
        {{"IN.TRV", "--json", "IN.TRV"}, "refusing to write IN.TRV over the input file IN.TRV"},
        {{"IN.TRV", "--svg", "./IN.TRV"}, "over the input file"},
        {{"IN.TRV", "--svg", here + "/IN.TRV"}, "over the input file"},
        {{"LINK.TRV", "--json", "IN.TRV"}, "over the input file"},
        {{"IN.TRV", "--svg", "x.out", "--json", "x.out"}, "two results would go to the same file x.out"},
        {{"IN.TRV", "--svg", "x.out", "--json", "./x.out"}, "two results would go to the same file"},
        {{"IN.TRV", "--svg", "/dev/stdout"}, "it is standard output"},
        {{"IN.TRV", "--json", "new.json", "--svg", "missing/p.svg"}, "cannot open missing/p.svg for writing: "},
        {{"IN.TRV", "--json", "--svg", "p.svg"}, "--json needs a value, got the option --svg"},
        {{"IN.TRV", "--svg", "-"}, "--svg needs a file name"},
        {{"IN.TRV", "--code", "2", "--code", "3"}, "--code is given more than once"},
    };
    for (const Case& c : cases) {
        const auto run = runBinaryWithArguments(DIAGNOSE_BINARY, c.args, dir.path(), "");
        const std::string shown = c.args.back();
        EXPECT_EQ(1, run.status) << shown;
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << shown << ": " << run.err;
        EXPECT_EQ("", run.out) << shown;
        // Overwriting the input would not change the entry count, so its content is compared too.
        EXPECT_EQ(spoiled, readFile(dir.path() / "IN.TRV")) << shown;
        // The two entries are IN.TRV and its link; a leftover file would also fail the cases after
        // it.
        EXPECT_EQ(2u, entries(dir.path())) << "nothing written for " << shown;
    }
}

TEST(DiagnoseOutputs, AFailedWriteIsAFailure) {
    TempDir dir;
    writeFile(dir.path() / "IN.TRV", readFile(fs::path(SOURCE_ROOT) / "examples" / "SPOILED.TRV"));
    // Opening /dev/full succeeds but writing to it fails for lack of space. The third script
    // discards standard output, leaving the SVG as the only write that can fail.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-c", "exec \"$0\" IN.TRV >/dev/full"},
          std::vector<std::string>{"-c", "exec \"$0\" IN.TRV --json - >/dev/full"},
          std::vector<std::string>{"-c", "exec \"$0\" IN.TRV --svg /dev/full >/dev/null"}}) {
        std::vector<std::string> withBinary = args;
        // With sh -c, the first argument after the script becomes $0, so the binary's path must
        // follow it directly.
        withBinary.push_back(DIAGNOSE_BINARY);
        const auto run = runBinaryWithArguments("/bin/sh", withBinary, dir.path(), "");
        EXPECT_EQ(1, run.status) << args[1];
        EXPECT_NE(std::string::npos, run.err.find("cohencell-diagnose: cannot write")) << run.err;
    }
}

}  // namespace
