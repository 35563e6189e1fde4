// File naming and the correction-code dialogue.
#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <string>

#include "../e2e/process.hpp"
#include "cohencell/console.hpp"

namespace cohencell {
namespace {

// Checks how typed answers become file names, how correction codes map to refinement modes, and
// how the console dialogue treats good, repeated and bad answers. The dialogue tests go through
// runDialogue, which runs the program on a small silicon file and hands back its exit status,
// console text, error text and report. They then count menus or search those texts for expected
// lines.
TEST(FileNaming, BuildsEightCharacterAnswersAndSixteenCharacterNames) {
    struct Case {
        const char* typed;
        const char* extension;
        const char* built;
        const char* path;
    };
    // The answer is cut or padded to eight characters and the extension padded to eight more.
    // Leading blanks stay in the built name but not in the path, an inner blank stays in both, and
    // an extension typed by the user counts as part of the name.
    const Case cases[] = {
        {"", ".TRV", "TORVA   .TRV    ", "TORVA.TRV"},
        {"        ", ".OUT", "TORVA   .OUT    ", "TORVA.OUT"},
        {"ABC", ".OUT", "ABC     .OUT    ", "ABC.OUT"},
        {"VERYLONGNAME", ".TRV", "VERYLONG.TRV    ", "VERYLONG.TRV"},
        {"  ABC", ".TRV", "  ABC   .TRV    ", "ABC.TRV"},
        {"A B", ".TRV", "A B     .TRV    ", "A B.TRV"},
        {"ABC.TRV", ".TRV", "ABC.TRV .TRV    ", "ABC.TRV.TRV"},
        {"abc", ".TRV", "abc     .TRV    ", "abc.TRV"},
    };
    for (const auto& c : cases) {
        const FileName name = buildFileName(c.typed, c.extension);
        EXPECT_EQ(c.built, name.built) << '"' << c.typed << '"';
        EXPECT_EQ(c.path, name.path) << '"' << c.typed << '"';
        EXPECT_EQ(8u, name.answer.size());
    }
}

TEST(CorrectionCode, ModesFollowTheCode) {
    // Indexed by the code itself; entry 0 is a filler, as codes start at 1.
    const int expected[] = {0, -1, 0, 1, 4, 2};
    for (int code = 1; code <= 5; ++code) EXPECT_EQ(expected[code], refinementMode(CorrectionCode{code})) << code;
}

int menusShown(const std::string& console) {
    int count = 0;
    // Each search starts one past the last hit, so the loop moves on and ends at npos.
    for (std::size_t at = console.find(" Input Instrumental Correction Codes"); at != std::string::npos;
         at = console.find(" Input Instrumental Correction Codes", at + 1)) {
        ++count;
    }
    return count;
}

// The whole dialogue in-process on a silicon file in a fresh directory; the
// answers after the two file names are `codeAnswers`.
struct DialogueRun {
    int status = 0;
    std::string out, err, report;
};

// The two leading newlines in the input leave both file names blank, which selects TORVA.TRV and
// TORVA.OUT in the working directory. That directory belongs to the whole process, so it is
// switched to the fresh one for the run and put back before the assertions.
DialogueRun runDialogue(const std::string& codeAnswers) {
    testing_support::TempDir dir;
    testing_support::writeFile(dir.path() / "TORVA.TRV",
                               "Si\n1.540598 173.0\n7\n5.43 5.43 5.43 90 90 90\n1 1 1 28.441 1\n2 2 0 47.300 1\n"
                               "3 1 1 56.120 1\n4 0 0 69.126 1\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::istringstream in("\n\n" + codeAnswers);
    std::ostringstream out, err;
    DialogueRun run;
    run.status = runProgram(in, out, err);
    std::filesystem::current_path(before);
    run.out = out.str();
    run.err = err.str();
    // Without an output file the report stays empty, which the tests of failing input rely on.
    if (std::filesystem::exists(dir.path() / "TORVA.OUT")) run.report = testing_support::readFile(dir.path() / "TORVA.OUT");
    return run;
}

TEST(CorrectionCode, MenuRepeatsUntilACodeFromOneToFive) {
    struct Case {
        const char* answers;
        int menus;
        const char* reportCode;  // the refinement-code line of the report
    };
    // A code out of range, or a lone slash, brings the menu back: 7, 0, 3 shows it three times.
    // Blank lines are passed over without a new menu, and whatever follows the first value on a
    // line is ignored.
    const Case cases[] = {
        {"3\n", 1, "   3: Zero error refined"},      {"7\n0\n3\n", 3, "   3: Zero error refined"},
        {"\n\n4\n", 1, "   4: SSD refined"},           {"3 9 9\n", 1, "   3: Zero error refined"},
        {"/\n2\n", 2, "   2: No correction to 2Theta"}, {"-1\n5\n", 2, "   5: Zero + SSD refined"},
        {"2,\n", 1, "   2: No correction to 2Theta"},
    };
    for (const auto& c : cases) {
        const DialogueRun run = runDialogue(c.answers);
        EXPECT_EQ(0, run.status) << c.answers << run.err;
        EXPECT_EQ(c.menus, menusShown(run.out)) << c.answers;
        // Report lines end in CR LF, unlike the console text; including the ending also proves
        // that nothing follows the code's description.
        EXPECT_NE(run.report.find(std::string(c.reportCode) + "\r\n"), std::string::npos) << c.answers;
    }
}

TEST(CorrectionCode, CodeOneAsksForTheConstants) {
    // The slash ends the list early, so the SSD keeps its zero and the report shows .000 mm.
    const DialogueRun run = runDialogue("1\n0.02 /\n");
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(-1, refinementMode(CorrectionCode::KnownConstants));
    EXPECT_NE(run.report.find(" Zero =   .020 Deg 2Th, S.D. Zero =   .000 Deg 2Th\r\n SSD  =   .000 mm,"),
              std::string::npos);
    EXPECT_NE(run.out.find(" Correction data for obs. TwoTheta values:\n Input Zero Error, SSD (mm) & mu (1/mm)\n"),
              std::string::npos);
}

TEST(CorrectionCode, EndOfInputAndInvalidAnswersAreInputErrors) {
    struct Case {
        const char* answers;
        const char* messagePart;
    };
    // An integer out of range only repeats the prompt, so 9 fails when the input then ends,
    // whereas text or 3.0 is refused at once. After code 1 the errors name the prompt or the
    // constant being read.
    const Case cases[] = {
        {"", "input ended at the correction-code prompt"},
        {"9\n", "input ended at the correction-code prompt"},
        {"x\n", "expected an integer for the correction code, found 'x'"},
        {"3.0\n", "found '3.0'"},
        {"1\n", "input ended at the zero-error, SSD and mu prompt"},
        {"1\n0.1 abc 1\n", "expected a real number for the SSD, found 'abc'"},
    };
    for (const auto& c : cases) {
        const DialogueRun run = runDialogue(c.answers);
        EXPECT_EQ(1, run.status) << c.answers;
        EXPECT_NE(run.err.find(c.messagePart), std::string::npos) << run.err;
        EXPECT_TRUE(run.report.empty()) << "nothing is written before the code is known: " << c.answers;
    }
}

}  // namespace
}  // namespace cohencell
