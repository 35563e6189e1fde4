// Opening the input data file: the exact name first, then a unique match
// ignoring case in the same directory, a directory part included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
    const InputOpening opened = openInputFile((dir.path() / "data" / "QUARTZ.TRV").string());
    ASSERT_TRUE(opened.file);
    EXPECT_EQ("lower\n", firstLine(opened.file.stream()));
}

TEST(InputLookup, TheExactNameWinsOverOtherCases) {
    TempDir dir;
    writeFile(dir.path() / "Quartz.TRV", "exact\n");
    writeFile(dir.path() / "quartz.trv", "other\n");
    const InputOpening opened = openInputFile((dir.path() / "Quartz.TRV").string());
    EXPECT_EQ("exact\n", firstLine(opened.file.stream()));
}

TEST(InputLookup, NoneOrSeveralMatchesAreNotOpened) {
    TempDir dir;
    writeFile(dir.path() / "mgo.trv", "a\n");
    writeFile(dir.path() / "Mgo.TRV", "b\n");
    const std::string wanted = (dir.path() / "MGO.TRV").string();
    const InputOpening two = openInputFile(wanted);
    ASSERT_TRUE(two.failure) << "two matches ignoring case must not be opened";
    EXPECT_FALSE(two.file);
    EXPECT_EQ(FailureKind::FileOpen, two.failure->kind);
    EXPECT_EQ(0u, two.failure->message.find("cannot open input file " + wanted)) << two.failure->message;
    const InputOpening none = openInputFile((dir.path() / "NONE.TRV").string());
    ASSERT_TRUE(none.failure);
    EXPECT_EQ(FailureKind::FileOpen, none.failure->kind);
}

TEST(InputLookup, TheTestReadRefusesAnEmptyFile) {
    TempDir dir;
    writeFile(dir.path() / "EMPTY.TRV", "");
    const std::string path = (dir.path() / "EMPTY.TRV").string();
    const InputOpening opened = openAndTestInput(path);
    ASSERT_TRUE(opened.failure) << "an empty file must be refused";
    EXPECT_EQ("cannot read input file " + path + ": the file is empty", opened.failure->message);
}

// A file tested and then read gives the problem its bytes give, named as
// the read names it, whether it fits the first block read or not: blank
// lines between the records (passed over by the reader) move the last
// reflection, written with a decimal comma, across the end of the block.
TEST(InputLookup, TheFileTestedIsReadWholeFromItsFirstLine) {
    const std::string header = "Quartz\r\n1.5405929 173.0\n7\n4.91 4.91 5.40 90 90 120\n";
    const std::string reflections = "1 0 0 20.86 1.0\n1 0 1 26.64 1.0\n";
    const std::string comma = "1 1 0 36,54 1.0\n";
    constexpr std::size_t kBlock = 64 * 1024;
    const std::size_t straddling = kBlock - header.size() - reflections.size() - 8;  // "1 1 0 36" | ",54 1.0"
    TempDir dir;
    for (const std::size_t padding : {std::size_t{0}, straddling, 3 * kBlock}) {
        const std::string bytes = header + reflections + std::string(padding, '\n') + comma;
        writeFile(dir.path() / "quartz.trv", bytes);
        InputOpening opened = openAndTestInput((dir.path() / "QUARTZ.TRV").string());
        ASSERT_FALSE(opened.failure);
        CorrectionChoice choice;
        choice.code = CorrectionCode::ZeroAndDisplacement;
        const ReadOutcome read = readInputFile(opened.file, "QUARTZ.TRV", choice);
        ASSERT_FALSE(read.failure) << padding;
        EXPECT_EQ("QUARTZ.TRV", read.problem.source);
        EXPECT_EQ(5, codeOf(read.problem.correction.code));
        EXPECT_EQ(0u, read.problem.title.find("Quartz  "));
        EXPECT_EQ(1.5405929, read.problem.wavelength);
        ASSERT_EQ(3u, read.problem.lines.size()) << padding;
        EXPECT_EQ(26.64, read.problem.lines[1].twoThetaObs);
        EXPECT_EQ(36.0, read.problem.lines[2].twoThetaObs);  // the comma separates: 54 is the weight
        EXPECT_EQ(54.0, read.problem.lines[2].weight);
        EXPECT_EQ(static_cast<int>(6 + padding + 1), read.problem.lines[2].sourceLine);
        ASSERT_EQ(1u, read.warnings.size()) << padding;
        EXPECT_NE(std::string::npos, read.warnings[0].find("so 36,54 is read as 36 and 54")) << read.warnings[0];
        EXPECT_EQ(readProblem(bytes, "QUARTZ.TRV", choice).warnings, read.warnings);
    }
}

}  // namespace
}  // namespace cohencell
