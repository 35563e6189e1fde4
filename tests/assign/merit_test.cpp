// Figures of merit worked by hand from their published definitions.
#include <gtest/gtest.h>

#include "merit.hpp"

namespace {

using cohencell::CalculatedLine;
using cohencell::assign::IndexedLine;

TEST(FiguresOfMerit, FollowDeWolffAndSmithSnyder) {
    // Four calculated lines, three of them indexed with |dQ| = 0.0002,
    // 0.0004, 0.0006 and |d2theta| = 0.01, 0.02, 0.03 degrees.
    std::vector<CalculatedLine> calculated(4);
    const double q[4] = {0.1, 0.2, 0.25, 0.3};
    for (int i = 0; i < 4; ++i) calculated[i].q = q[i];
    const std::vector<IndexedLine> indexed = {
        {0.3006, 0.3, 50.03, 50.0}, {0.1002, 0.1, 20.01, 20.0}, {0.2004, 0.2, 30.02, 30.0}};
    const auto f = cohencell::assign::figuresOfMerit(indexed, calculated);
    // M = Q_N / (2 <|dQ|> N_calc) = 0.3006 / (2 * 0.0004 * 4) = 93.9375.
    ASSERT_TRUE(f.m20.defined);
    EXPECT_EQ(3, f.m20.lines);
    EXPECT_EQ(4, f.m20.calculated);
    EXPECT_NEAR(93.9375, f.m20.value, 1e-9);
    // F = (1 / <|d2theta|>) (N / N_poss) = (1 / 0.02) (3 / 4) = 37.5.
    ASSERT_TRUE(f.fN.defined);
    EXPECT_EQ(4, f.fN.possible);
    EXPECT_NEAR(0.02, f.fN.meanDeltaTwoTheta, 1e-12);
    EXPECT_NEAR(37.5, f.fN.value, 1e-9);
}

TEST(FiguresOfMerit, CountOnlyTheFirstTwentyAndThirtyLines) {
    std::vector<CalculatedLine> calculated(40);
    std::vector<IndexedLine> indexed;
    for (int i = 0; i < 40; ++i) {
        calculated[i].q = 0.01 * (i + 1);
        // Lines beyond the 20th (30th) are far off: they must not count.
        const double off = i < 30 ? 0.0001 : 0.1;
        indexed.push_back({calculated[i].q + (i < 20 ? 0.0001 : off), calculated[i].q, 10.0 + i + (i < 30 ? 0.01 : 1.0), 10.0 + i});
    }
    const auto f = cohencell::assign::figuresOfMerit(indexed, calculated);
    EXPECT_EQ(20, f.m20.lines);
    EXPECT_EQ(20, f.m20.calculated);
    EXPECT_NEAR(0.2001 / (2 * 0.0001 * 20), f.m20.value, 1e-6);
    EXPECT_EQ(30, f.fN.lines);
    EXPECT_EQ(30, f.fN.possible);
    EXPECT_NEAR(100.0, f.fN.value, 1e-6);
    EXPECT_FALSE(cohencell::assign::figuresOfMerit({}, calculated).m20.defined);
}

}  // namespace
