/*
 * Checks ScoreOnsets on small lists of times in seconds with a 0.05 s window: how many pair up,
 * their mean error in milliseconds, and the F score, recomputed here from the expected count.
 */
#include "platform/OnsetScore.h"

#include <gtest/gtest.h>

using platform::ScoreOnsets;

namespace {

TEST(OnsetScoreTest, PairsOneToOneWithinTheTolerance) {
    struct Case {
        const char* name;
        std::vector<double> truth, found;
        int matched;
        double meanMs;
    };
    // The mean error is signed: in "late and early", +10 ms and -10 ms cancel to 0.
    const std::vector<Case> cases{
        {"exact", {1, 2, 3}, {1, 2, 3}, 3, 0},
        {"late and early", {1, 2}, {1.01, 1.99}, 2, 0},
        {"one found for two true", {1.0, 1.03}, {1.02}, 1, 20},
        {"outside the window", {1.0}, {1.06}, 0, 0},
        {"extra found", {1, 2}, {0.5, 1.004, 1.5, 2.004}, 2, 4},
        {"nothing found", {1, 2}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = ScoreOnsets(c.truth, c.found, 0.05);
        EXPECT_EQ(s.matched, c.matched);
        EXPECT_NEAR(s.meanErrorMs, c.meanMs, 1e-6);
        // With nothing found, precision counts as 0 to avoid dividing by zero.
        double p = c.found.empty() ? 0 : double(c.matched) / double(c.found.size());
        double r = double(c.matched) / double(c.truth.size());
        EXPECT_NEAR(s.f, p + r > 0 ? 2 * p * r / (p + r) : 0, 1e-12);
    }
}

}  // namespace
