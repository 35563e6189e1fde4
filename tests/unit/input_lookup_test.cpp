// Opening the input data file: the exact name first, then a unique match
// ignoring case in the same directory, a directory part included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../e2e/process.hpp"
#include "errors.hpp"
#include "files/input_lookup.hpp"

namespace cohencell {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;

std::string firstLine(std::FILE* file) {
    char buffer[64] = {};
    return std::fgets(buffer, sizeof buffer, file) != nullptr ? buffer : "";
}

TEST(InputLookup, FindsAFileOfAnotherCaseInTheDirectoryGiven) {
    TempDir dir;
    fs::create_directory(dir.path() / "data");
    writeFile(dir.path() / "data" / "quartz.trv", "lower\n");
    writeFile(dir.path() / "QUARTZ.TRV", "other directory\n");
    const InputFile file = openInputFile((dir.path() / "data" / "QUARTZ.TRV").string());
    ASSERT_TRUE(file);
    EXPECT_EQ("lower\n", firstLine(file.get()));
}

TEST(InputLookup, TheExactNameWinsOverOtherCases) {
    TempDir dir;
    writeFile(dir.path() / "Quartz.TRV", "exact\n");
    writeFile(dir.path() / "quartz.trv", "other\n");
    const InputFile file = openInputFile((dir.path() / "Quartz.TRV").string());
    EXPECT_EQ("exact\n", firstLine(file.get()));
}

TEST(InputLookup, NoneOrSeveralMatchesAreNotOpened) {
    TempDir dir;
    writeFile(dir.path() / "mgo.trv", "a\n");
    writeFile(dir.path() / "Mgo.TRV", "b\n");
    const std::string wanted = (dir.path() / "MGO.TRV").string();
    try {
        openInputFile(wanted);
        ADD_FAILURE() << "two matches ignoring case must not be opened";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(0u, std::string(e.what()).find("cannot open input file " + wanted)) << e.what();
    }
    EXPECT_THROW(openInputFile((dir.path() / "NONE.TRV").string()), FileOpenError);
}

TEST(InputLookup, TheTestReadRefusesAnEmptyFile) {
    TempDir dir;
    writeFile(dir.path() / "EMPTY.TRV", "");
    const std::string path = (dir.path() / "EMPTY.TRV").string();
    try {
        openAndTestInput(path);
        ADD_FAILURE() << "an empty file must be refused";
    } catch (const FileOpenError& e) {
        EXPECT_EQ("cannot read input file " + path + ": the file is empty", std::string(e.what()));
    }
}

}  // namespace
}  // namespace cohencell
