// Reading the input data file: title, header records and the reflection list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "errors.hpp"
#include "input/correction.hpp"
#include "input/input_file.hpp"
#include "test_support.hpp"

namespace cohencell {
namespace {

using testing_support::TextSource;

const char* const kHeader = "TITLE\n1.5406 173.0\n7\n5.43 5.43 5.43 90 90 90\n";

// Reads a whole file as cohencell does (header, reflections, then the
// corrected 2-theta of each line); returns N and fills `table` from 1.
int readAll(const std::string& text, LineTable<Reflection>& table, InputHeader& header) {
    TextSource source(text);
    readHeader(source.source(), header);
    std::vector<ObservedLine> lines;
    readReflections(source.source(), lines);
    Problem problem;
    problem.source = "TORVA.TRV";
    problem.correction.code = CorrectionCode::None;
    problem.lines = lines;
    Result corrected;
    // The correction returns its failure as a value; throwing it as InputError lets the tests
    // catch it just like a reading error.
    if (const std::optional<Failure> f = correctObservations(problem, corrected)) throw InputError(*f);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The vector counts from 0 and the table from 1, so lines[0] goes to table[1]. Too long a
        // list has thrown before this loop starts.
        Reflection& r = table[i + 1];
        r.h = lines[i].h;
        r.k = lines[i].k;
        r.l = lines[i].l;
        r.twoThetaObs = lines[i].twoThetaObs;
        r.weight = lines[i].weight;
        r.twoThetaCor = corrected.lines[i].twoThetaCor;
        r.theta = r.twoThetaCor / 2.0;
        r.sourceLine = lines[i].sourceLine;
    }
    return static_cast<int>(lines.size());
}

TEST(InputFile, ReadsHeaderRecordsAndReflections) {
    LineTable<Reflection> table{};
    InputHeader header;
    // The second reflection mixes commas and blanks: " ," counts as one separator, so 2 is the
    // weight and no empty value comes before it.
    const int n = readAll(std::string(kHeader) + "1 1 1 28.44 1.0\n2,2,0, 47.30 ,2\n", table, header);
    EXPECT_EQ(std::string("TITLE") + std::string(75, ' '), header.title);
    // Exact comparison is intended: the reader must give the same double as the compiler does for
    // the literal.
    EXPECT_EQ(1.5406, header.wavelength);
    EXPECT_EQ(173.0, header.radius);
    EXPECT_EQ(7, header.crystalSystem);
    EXPECT_EQ(90.0, header.trialCell.gamma);
    ASSERT_EQ(2, n);
    EXPECT_EQ(2, table[2].h);
    EXPECT_EQ(47.30, table[2].twoThetaObs);
    EXPECT_EQ(2.0, table[2].weight);
    EXPECT_EQ(47.30, table[2].twoThetaCor);
    EXPECT_EQ(47.30 / 2.0, table[2].theta);
    EXPECT_EQ(6, table[2].sourceLine);
}

TEST(InputFile, RecordLayoutFollowsTheReadingRules) {
    struct Case {
        std::string text;
        int lines;
        double lastWeight;
    };
    // In the case of four values, the 3 on the next line completes the first reflection and the
    // rest of that line is discarded. Those remaining five values would otherwise make a second
    // reflection and the count would be 2.
    const Case cases[] = {
        // a third number on the radius line is discarded; the code is on the next line
        {"T\n1.5406 173.0 3\n7\n5.43 5.43 5.43 90 90 90\n1 1 1 28.44 1\n", 1, 1.0},
        // the trial cell over two lines
        {"T\n1.5406 173\n7\n5 6 7\n90 100 90\n1 1 1 28.44 1\n", 1, 1.0},
        // a slash after the 2-theta gives weight 0
        {std::string(kHeader) + "1 1 0 28.44 /\n", 1, 0.0},
        // a last line with fewer than five values is dropped
        {std::string(kHeader) + "1 1 1 28.44 1\n2 2 0 47.3\n", 1, 1.0},
        // a line of four values takes its weight from the next line
        {std::string(kHeader) + "1 1 1 28.44\n3 2 2 0 47.3 1\n", 1, 3.0},
        // blank lines, CR LF, a last line without LF, a trailing end-of-file mark
        {"T\r\n1.5406 173\r\n7\r\n5.43 5.43 5.43 90 90 90\r\n\r\n1 1 1 28.44 1\r\n\r\n2 2 0 47.3 2", 2, 2.0},
        {std::string(kHeader) + "1 1 1 28.44 1\n\x1a", 1, 1.0},
        {std::string(kHeader) + "1 1 1 28.44 1\x1a", 1, 1.0},
        {std::string(kHeader) + "1 1 1 28.44 1\n", 1, 1.0},
        {std::string(kHeader), 0, 0.0},
    };
    for (const auto& c : cases) {
        LineTable<Reflection> table{};
        InputHeader header;
        ASSERT_EQ(c.lines, readAll(c.text, table, header)) << c.text;
        // The table starts at 1, so the count is also the index of the last reflection; with a
        // count of 0 there is none to look at.
        if (c.lines > 0) {
            EXPECT_EQ(c.lastWeight, table[c.lines].weight) << c.text;
        }
    }
}

TEST(InputFile, TitleIsCutOrPaddedToEightyCharacters) {
    InputHeader header;
    TextSource longTitle(std::string(100, 'x') + "\n1 1\n7\n1 1 1 90 90 90\n");
    readHeader(longTitle.source(), header);
    EXPECT_EQ(std::string(80, 'x'), header.title);
    // Shows that the 20 characters cut from the title do not spill into the next record.
    EXPECT_EQ(1.0, header.wavelength);
}

TEST(InputFile, HeaderErrorsNameTheProblem) {
    struct Case {
        std::string text;
        const char* messagePart;
    };
    // The texts with code 0 and code 7.0 end before the trial cell, yet the code is what gets
    // reported: it is checked before the cell is read.
    const Case cases[] = {
        {"TITLE ONLY\n", "ends inside the header"},
        {"T\n1.5406 173\n", "crystal-system code should follow"},
        {"T\n1.5406 173\n7\n5 5 5 90 90\n", "six trial cell dimensions"},
        {"T\n1.5406 173\n9\n5 5 5 90 90 90\n", "line 3: crystal-system code must be 1 to 8, got 9"},
        {"T\n1.5406 173\n0\n", "must be 1 to 8, got 0"},
        {"T\n1.5406 173\n7\n9x.0 5 5 90 90 90\n", "line 4: expected a real number for a of the trial cell, found '9x.0'"},
        {"T\n1.5406 173\n7.0\n", "expected an integer for the crystal-system code, found '7.0'"},
    };
    for (const auto& c : cases) {
        InputHeader header;
        TextSource source(c.text);
        testing_support::expectErrorContaining<InputError>([&] { readHeader(source.source(), header); },
                                                           c.messagePart, c.text);
    }
}

TEST(InputFile, ReflectionErrors) {
    std::string hundredAndOne = kHeader;
    for (int i = 0; i < 101; ++i) hundredAndOne += "1 1 1 28.44 1\n";
    // A full list followed by an incomplete line is no error, since that line is dropped and not
    // counted as number 101.
    std::string hundredAndIncomplete = kHeader;
    for (int i = 0; i < 100; ++i) hundredAndIncomplete += "1 1 1 28.44 1\n";
    struct Case {
        std::string text;
        const char* messagePart;  // nullptr: no error
    };
    // The index limit holds for both signs. 46340 squared is 2147395600, which fits a signed
    // 32-bit integer; 46341 squared is 2147488281, which does not.
    const Case cases[] = {
        {hundredAndOne, "line 105: more than 100 reflection lines"},
        {hundredAndIncomplete + "1 1 1\n", nullptr},
        {std::string(kHeader) + "46341 0 0 28.44 1\n", "line 5: Miller index 46341 of reflection 1 is too large"},
        {std::string(kHeader) + "0 -46341 0 28.44 1\n", "Miller index -46341"},
        {std::string(kHeader) + "46340 -46340 46340 28.44 1\n", nullptr},
        {std::string(kHeader) + "1 1 1 0.0 1\n", "line 5: the corrected 2-theta of reflection 1 is 0"},
        {std::string(kHeader) + "1 1 1.0 28.44 1\n", "expected an integer for l of reflection 1"},
    };
    for (const auto& c : cases) {
        LineTable<Reflection> table{};
        InputHeader header;
        try {
            readAll(c.text, table, header);
            // The streamed text is evaluated only on failure, when messagePart is not null.
            EXPECT_EQ(nullptr, c.messagePart) << "no error, expected: " << c.messagePart;
        } catch (const InputError& e) {
            // Must stop the test here, because find must not be given a null pointer.
            ASSERT_NE(nullptr, c.messagePart) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST(KnownCorrection, RemovesZeroErrorDisplacementAndAbsorption) {
    // Worked by hand: t = 15 deg, B = -36/(pi 173) = -0.0662383, C = 180/(pi 5 173 2) = 0.0331191;
    // 30 + 0.02 + B cos 15 + C sin 30 = 29.972579.
    KnownCorrection k;
    k.apply = true;
    // In order: zero error, displacement and mu. The displacement enters B as 360 x 0.1 = 36.
    k.constants = {0.02, 0.1, 5.0};
    k.radius = 173.0;
    k.pi = 4.0 * std::atan(1.0);
    Reflection r;
    r.twoThetaObs = r.twoThetaCor = 30.0;
    InstrumentCoefficients c;
    correctTwoTheta(k, r, c);
    EXPECT_NEAR(0.02, c.a, 1e-15);
    // The expected values are rounded to six decimals, hence a tolerance of half a unit in the
    // last one.
    EXPECT_NEAR(-0.066238, c.b, 5e-7);
    EXPECT_NEAR(0.033119, c.c, 5e-7);
    EXPECT_NEAR(29.972579, r.twoThetaCor, 5e-7);

    // No SSD, no mu: B is the negation of a zero quotient, C stays 0.
    k.constants = {0.05, 0.0, -1.0};
    // Reset before each call, since the result is written to this same field.
    r.twoThetaCor = 30.0;
    correctTwoTheta(k, r, c);
    // An equality test cannot tell -0.0 from 0.0, so the sign bit is checked.
    EXPECT_TRUE(std::signbit(c.b));
    // c still held 0.033119 from the first call, so this also shows that C is set anew.
    EXPECT_EQ(0.0, c.c);
    EXPECT_EQ(30.05, r.twoThetaCor);

    // The zero error of 0.05 is still set, so an unchanged 30.0 shows that the switch alone turns
    // the correction off.
    k.apply = false;
    r.twoThetaCor = 30.0;
    correctTwoTheta(k, r, c);
    EXPECT_EQ(30.0, r.twoThetaCor);
}

}  // namespace
}  // namespace cohencell
