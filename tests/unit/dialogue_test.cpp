// File naming and the correction-code dialogue.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/dialogue.hpp"
#include "errors.hpp"
#include "test_support.hpp"

namespace cohencell {
namespace {

TEST(FileNaming, BuildsEightCharacterAnswersAndSixteenCharacterNames) {
    struct Case {
        const char* typed;
        const char* extension;
        const char* built;
        const char* path;
    };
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
    const int expected[] = {0, -1, 0, 1, 4, 2};
    for (int code = 1; code <= 5; ++code) EXPECT_EQ(expected[code], refinementMode(code)) << code;
}

int menusShown(const std::string& console) {
    int count = 0;
    for (std::size_t at = console.find(" Input Instrumental Correction Codes"); at != std::string::npos;
         at = console.find(" Input Instrumental Correction Codes", at + 1)) {
        ++count;
    }
    return count;
}

TEST(CorrectionCode, MenuRepeatsUntilACodeFromOneToFive) {
    struct Case {
        const char* answers;
        int menus;
        int code;
    };
    const Case cases[] = {
        {"3\n", 1, 3},        {"7\n0\n3\n", 3, 3}, {"\n\n4\n", 1, 4}, {"3 9 9\n", 1, 3},
        {"/\n2\n", 2, 2},     {"-1\n5\n", 2, 5},   {"2,\n", 1, 2},
    };
    for (const auto& c : cases) {
        testing_support::TextSource console(c.answers, "console input");
        std::ostringstream out;
        CorrectionChoice choice;
        askCorrectionCode(console.source(), out, choice);
        EXPECT_EQ(c.code, choice.code) << c.answers;
        EXPECT_EQ(c.menus, menusShown(out.str())) << c.answers;
    }
}

TEST(CorrectionCode, CodeOneAsksForTheConstants) {
    testing_support::TextSource console("1\n0.02 /\n", "console input");
    std::ostringstream out;
    CorrectionChoice choice;
    askCorrectionCode(console.source(), out, choice);
    EXPECT_EQ(-1, choice.mode);
    EXPECT_EQ(0.02, choice.constants.zeroError);
    EXPECT_EQ(0.0, choice.constants.ssd);
    EXPECT_EQ(0.0, choice.constants.mu);
    EXPECT_NE(out.str().find(" Correction data for obs. TwoTheta values:\n Input Zero Error, SSD (mm) & mu (1/mm)\n"),
              std::string::npos);
}

TEST(CorrectionCode, EndOfInputAndInvalidAnswersAreInputErrors) {
    struct Case {
        const char* answers;
        const char* messagePart;
    };
    const Case cases[] = {
        {"", "input ended at the correction-code prompt"},
        {"9\n", "input ended at the correction-code prompt"},
        {"x\n", "expected an integer for the correction code, found 'x'"},
        {"3.0\n", "found '3.0'"},
        {"1\n", "input ended at the zero-error, SSD and mu prompt"},
        {"1\n0.1 abc 1\n", "expected a real number for the SSD, found 'abc'"},
    };
    for (const auto& c : cases) {
        testing_support::TextSource console(c.answers, "console input");
        std::ostringstream out;
        CorrectionChoice choice;
        testing_support::expectErrorContaining<InputError>(
            [&] { askCorrectionCode(console.source(), out, choice); }, c.messagePart, c.answers);
    }
}

}  // namespace
}  // namespace cohencell
