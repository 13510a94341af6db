/*
 * Pins how a tap's timing error becomes a judgement, and how a run's judgements become combo,
 * score, accuracy and grade. Judge takes errors in milliseconds but RunScore takes them in
 * seconds. Tables and hand-made sequences go straight into the functions, with no game host
 * running.
 */
#include <gtest/gtest.h>

#include "gameplay/Judge.h"

namespace {

// Precise has fixed limits of 45, 90 and 135 ms either way, so 45 is Perfect and 46 Great. Taps
// from -136 to -180 are a Miss, and -181 is too early to touch the tile. Casual scales with the
// passing time: at 500 ms, Perfect reaches back to half of it, -250.
TEST(JudgeTest, EachModeJudgesAnErrorByItsOwnWindows) {
    using J = BlockJudge;
    struct Case {
        double errorMs;
        J casual;    // a tap tile taking 500 ms to pass (song 1045's speed)
        J precise;
    } cases[] = {
        {0, J::Perfect, J::Perfect},     {45, J::Perfect, J::Perfect},   {-45, J::Perfect, J::Perfect},
        {46, J::Perfect, J::Great},      {-90, J::Perfect, J::Great},    {91, J::Perfect, J::Cool},
        {135, J::Perfect, J::Cool},      {-135, J::Perfect, J::Cool},    {136, J::Perfect, J::Miss},
        {-136, J::Perfect, J::Miss},     {-180, J::Perfect, J::Miss},    {-181, J::Perfect, J::None},
        {-250, J::Perfect, J::None},     {-251, J::Great, J::None},      {-499, J::Great, J::None},
        {-500, J::None, J::None},        {500, J::Perfect, J::Miss},     {501, J::Cool, J::Miss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("error " + std::to_string(c.errorMs) + " ms");
        EXPECT_EQ(Judge(c.errorMs, JudgeMode::Casual, 500), c.casual);
        EXPECT_EQ(Judge(c.errorMs, JudgeMode::Precise, 500), c.precise);
        EXPECT_EQ(Judge(c.errorMs, JudgeMode::Precise, 5000), c.precise) << "precise ignores the tile's length";
    }
}

TEST(JudgeTest, TheRunScoreCountsCombosAccuracyAndErrorsPerMode) {
    RunScore casual, precise;
    casual.Reset(JudgeMode::Casual);
    precise.Reset(JudgeMode::Precise);
    const BlockJudge seq[] = {BlockJudge::Perfect, BlockJudge::Perfect, BlockJudge::Great, BlockJudge::Cool,
                              BlockJudge::Perfect, BlockJudge::Miss, BlockJudge::Perfect};
    // In seconds. The six played tiles sum to -20 ms, a mean of -3.33, and the miss at index 5 is
    // left out of the divisor.
    const double errors[] = {0.010, -0.010, 0.060, -0.100, 0.020, 0, 0.000};
    std::vector<int> payloads;
    for (int i = 0; i < 7; ++i) {
        payloads.push_back(casual.Add(i, seq[i], errors[i], i));
        precise.Add(i, seq[i], errors[i], i);
    }
    // Perfects count up, Great gives 0, Cool and Miss both give -1, and the next Perfect starts
    // again at 1.
    EXPECT_EQ(payloads, (std::vector<int>{1, 2, 0, -1, 1, -1, 1})) << "the HUD's word of each tap";
    EXPECT_EQ(casual.score, 3 + 3 + 2 + 1 + 3 + 3);
    EXPECT_EQ(casual.maxCombo, 2) << "casual: a streak of Perfects";
    EXPECT_EQ(precise.maxCombo, 5) << "precise: every tile played until the miss";
    EXPECT_EQ(precise.combo, 1);
    EXPECT_EQ(precise.Count(BlockJudge::Perfect), 4);
    EXPECT_NEAR(precise.Accuracy(), (4 * 3 + 2 + 1) / 21.0, 1e-12);
    EXPECT_NEAR(precise.MeanErrorMs(), (10 - 10 + 60 - 100 + 20 + 0) / 6.0, 1e-9) << "misses carry no error";

    // Tile 6 was a Perfect, so its broken hold moves one count from Perfect to Miss and ends the
    // combo it had begun.
    precise.BreakHold(6);
    EXPECT_EQ(precise.Count(BlockJudge::Perfect), 3);
    EXPECT_EQ(precise.Count(BlockJudge::Miss), 2) << "a broken hold's press no longer counts";
    EXPECT_EQ(precise.combo, 0);
    EXPECT_EQ(precise.holdsBroken, 1);

    RunScore none;
    EXPECT_EQ(none.Accuracy(), 0);
    EXPECT_EQ(none.SpreadMs(), 0);
}

TEST(JudgeTest, EachTileCountsOnceByItsLastJudgement) {
    using B = BlockJudge;
    struct Case {
        std::vector<std::pair<int, B>> judged;   // tile, judgement, in order
        int perfect, great, miss;
    } cases[] = {
        {{{0, B::Perfect}, {1, B::Great}}, 1, 1, 0},
        // The killing tile, missed at the death and hit after the revive.
        {{{0, B::Perfect}, {1, B::Miss}, {1, B::Perfect}, {2, B::Great}}, 2, 1, 0},
        // Missed again after the revive: one miss, not two.
        {{{0, B::Miss}, {1, B::Miss}, {1, B::Miss}}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        RunScore r;
        r.Reset(JudgeMode::Casual);
        r.Reserve(4);
        // A second Add for a tile takes back its earlier count: in the second case tile 1 goes
        // from Miss to Perfect, which leaves no miss among four history entries.
        for (auto [tile, judge] : c.judged) r.Add(tile, judge, 0, 0);
        EXPECT_EQ(r.Count(B::Perfect), c.perfect);
        EXPECT_EQ(r.Count(B::Great), c.great);
        EXPECT_EQ(r.Count(B::Miss), c.miss);
        EXPECT_EQ(r.judgements.size(), c.judged.size()) << "the history keeps every judgement";
    }
}

// Cut-offs are inclusive: 0.98 is still SS and 0.9799 drops to S; 0.8499 and 0.5999 probe the
// lower edges of A and C.
TEST(JudgeTest, GradesFollowTheAccuracyCutOffs) {
    struct Case {
        double accuracy;
        const char* grade;
    } cases[] = {{1.0, "SS"}, {0.98, "SS"}, {0.9799, "S"}, {0.93, "S"}, {0.85, "A"},
                 {0.8499, "B"}, {0.75, "B"}, {0.60, "C"}, {0.5999, "D"}, {0, "D"}};
    for (const Case& c : cases) EXPECT_STREQ(RunScore::Grade(c.accuracy), c.grade) << c.accuracy;
}

}  // namespace
