/*
 * Plays Precise mode on small hand-made charts without waiting for real time. Load sets the mode
 * and the chart, At moves the tile container to the position it would have at a chosen timing
 * error, and TouchLane or OnUpdaten then makes the game judge that instant. Results are read from
 * the run's judgements, the lives and each tile's state. A last test checks the tap calibration on
 * plain lists of errors.
 */
#include <gtest/gtest.h>

#include "core/MessageManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "gameplay/Calibration.h"
#include "gameplay/GameplayTestSupport.h"

using namespace playtest;
using engine::Vector2;

namespace {

// Precise runs on charts of the test's own (beat 0.5 s: 960 units a second).
class PreciseRunTest : public RunFixture {
protected:
    void Load(std::vector<SongConfig> chart) {
        ctrl().judgeMode = JudgeMode::Precise;
        ASSERT_TRUE(blocks().LoadConfig(chart, 1));
        ctrl().GameState = GameState::GameRunning;
    }
    // Puts the container so that tile `i` is `ms` away from its instant (positive: late).
    void At(int i, double ms) {
        // Distance is time times speed: at 960 units a second, 500 ms late gives -480, so the
        // container sits 480 units below the point where tile `i` meets the dead line.
        float d = float(-ms / 1000 * Common::Speed);
        Common::BlockTrans()->SetAnchoredPosition({0, ctrl().DeadLineY + d - tile(i).YValue()});
        // The container was moved by hand, so the set of visible tiles has to be brought up to
        // date before a touch or an update.
        blocks().RefreshVisible();
    }
    // A finger anywhere in a lane of the lower screen: well below the tile, not on it.
    bool TouchLane(int i, int pointType = 0) {
        // Subtracting the container's own offset keeps the touch at the same height however far
        // the chart has scrolled.
        Vector2 p = BlockManager::FieldToScreen({tile(i).XValue(), 100 - blocks().ContainerY()});
        return blocks().OnHandlePointDown(p, pointType, 0);
    }
};

TEST_F(PreciseRunTest, ALaneTouchIsJudgedByItsTimeAndAnEarlyMashLosesTheTile) {
    struct Case {
        double ms;
        BlockJudge judge;   // None: the tap was not the tile's
        int lives;
    } cases[] = {
        {-300, BlockJudge::None, 3}, {-170, BlockJudge::Miss, 2}, {-100, BlockJudge::Cool, 3},
        {-60, BlockJudge::Great, 3}, {-20, BlockJudge::Perfect, 3}, {40, BlockJudge::Perfect, 3},
        {80, BlockJudge::Great, 3},  {130, BlockJudge::Cool, 3},
    };
    std::vector<SongConfig> chart;
    // Notes are a whole second apart, far wider than any Precise window, and neighbours alternate
    // lanes, so a touch meant for one tile is not within another's reach.
    for (int i = 0; i < int(std::size(cases)); ++i) chart.push_back(Note(1.0f + i, SongNoteType::Tap, i % 2 ? 2 : -1));
    Load(chart);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].ms) + " ms");
        // The -170 case costs a life; refilling makes each row's expected lives independent of the
        // rows before it.
        ctrl().FullBlood();
        size_t before = ctrl().Run().judgements.size();
        At(i, cases[i].ms);
        bool taken = TouchLane(i);
        EXPECT_EQ(taken, cases[i].judge != BlockJudge::None);
        EXPECT_EQ(ctrl().BloodValue(), cases[i].lives);
        // At -300 ms the touch comes before the 180 ms reach of an early miss, so it leaves no
        // judgement, costs no life and does not use up the tile.
        if (cases[i].judge == BlockJudge::None) {
            EXPECT_EQ(ctrl().Run().judgements.size(), before);
            EXPECT_EQ(tile(i).CheckState(), 0) << "still there to be played";
            continue;
        }
        ASSERT_EQ(ctrl().Run().judgements.size(), before + 1);
        EXPECT_EQ(ctrl().Run().judgements.back().judge, cases[i].judge);
        EXPECT_NEAR(ctrl().Run().judgements.back().error * 1000, cases[i].judge == BlockJudge::Miss ? -170 : cases[i].ms, 0.5);
        EXPECT_NE(tile(i).CheckState(), 0);
    }
}

TEST_F(PreciseRunTest, ATileIsMissedOnceItsCoolWindowHasPassedAndATapWithNoTileOnlyFlashesItsLane) {
    Load({Note(1, 11, 1), Note(3, 11, 1)});
    At(0, 130);
    // OnUpdaten turns a tile that was never touched into a miss. Cool ends at 135 ms, so 130
    // leaves it alone and 140 takes it, along with one life.
    blocks().OnUpdaten();
    EXPECT_EQ(tile(0).CheckState(), 0) << "still inside Cool";
    At(0, 140);
    blocks().OnUpdaten();
    EXPECT_EQ(tile(0).CheckState(), 2);
    EXPECT_EQ(ctrl().BloodValue(), 2);
    EXPECT_EQ(ctrl().Run().Count(BlockJudge::Miss), 1);
    EXPECT_TRUE(tile(0).BlockObj()->activeSelf()) << "a missed tile stays in view, dimmed";

    // A full second early, the remaining tile is out of reach, so the tap is refused and leaves
    // only the flash.
    At(1, -1000);
    EXPECT_FALSE(TouchLane(1));
    EXPECT_EQ(tile(1).CheckState(), 0);
    engine::SceneObject* flash = Common::SceneTrans()->gameObject()->Find("LaneFlash2");
    ASSERT_NE(flash, nullptr);
    EXPECT_GT(flash->GetComponent<engine::Image>()->color.a, 0);
}

TEST_F(PreciseRunTest, ALongTileShrinksWhileHeldAndReleasedEarlyItsHoldIsBroken) {
    // Two tiles of 1 s each (960 units).
    Load({Note(1, 31, 1), Note(2, 32, 1), Note(4, 31, -1), Note(5, 32, -1)});
    int diamonds = 0;
    // Counts the messages sent for a hold; the checks below expect none for the broken hold and
    // one for the completed one.
    MessageManager::AddListener<Vector2>("OnHandleLongBlockPos",
                                         MessageManager::CallBack<Vector2>([&](Vector2) { ++diamonds; }));
    At(0, 0);
    ASSERT_TRUE(TouchLane(0));
    ASSERT_TRUE(tile(0).IsHold);
    At(0, 500);
    blocks().OnUpdaten();
    // 500 ms at 960 units a second uses up 480 of the tile's 960 units.
    EXPECT_NEAR(tile(0).BlockTrans()->sizeDelta().y, 480, 1) << "half held: half left to hold";
    TouchLane(0, 1);   // let go half way
    EXPECT_EQ(ctrl().Run().holdsBroken, 1);
    // The press had been judged Perfect; breaking the hold turns that same judgement into a Miss
    // instead of adding a second one.
    EXPECT_EQ(ctrl().Run().Count(BlockJudge::Perfect), 0);
    EXPECT_EQ(ctrl().Run().Count(BlockJudge::Miss), 1);
    EXPECT_EQ(diamonds, 0);

    At(1, 0);
    ASSERT_TRUE(TouchLane(1));
    // 1 ms past the end of the one-second tile: the update completes the hold by itself, with no
    // release needed.
    At(1, 1001);
    blocks().OnUpdaten();
    EXPECT_FALSE(tile(1).IsHold) << "held to its end";
    EXPECT_EQ(diamonds, 1);
    EXPECT_EQ(ctrl().Run().Count(BlockJudge::Perfect), 1);
    EXPECT_EQ(ctrl().Run().holdsBroken, 1);
}

// The outlier case drops 400 and averages the eleven taps from 60 to 80 to 70. Taps alternating
// between -40 and 40 also have a clean mean, 0, but are refused for their spread, with all 12
// still counted as used. An empty list gives 0 instead of dividing by zero.
TEST(CalibrationTest, TheOffsetIsTheMeanOfTheSteadyTapsAndAWideSpreadIsAskedAgain) {
    struct Case {
        std::vector<double> errors;
        bool accepted;
        double offset;
        int used;
    } cases[] = {
        {std::vector<double>(12, 70.0), true, 70, 12},
        // One tap far off is dropped, not averaged in.
        {{60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 400}, true, 70, 11},
        {{-40, 40, -40, 40, -40, 40, -40, 40, -40, 40, -40, 40}, false, 0, 12},
        {{70, 70, 70, 70, 70}, false, 70, 5},   // too few taps to trust
        {{}, false, 0, 0},
    };
    for (const Case& c : cases) {
        auto r = Calibration::Evaluate(c.errors);
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_NEAR(r.offsetMs, c.offset, 1e-9);
        EXPECT_EQ(r.used, c.used);
    }
}

}  // namespace
