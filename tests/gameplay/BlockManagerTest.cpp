#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/InputScript.h"
#include "engine/Time.h"
#include "gameplay/GameplayTestSupport.h"

using namespace playtest;
using engine::Vector2;

namespace {

class BlockManagerTest : public RunFixture {
protected:
    // Runs the field by hand from run clock 0 (no song): the clock and tiles move every frame.
    void RunField(const std::vector<SongConfig>& chart) {
        ASSERT_TRUE(blocks().LoadConfig(chart, 1));
        ctrl().GameState = GameState::GameRunning;
        ctrl().totalTime = 0;
    }
};

TEST_F(BlockManagerTest, AChartBecomesItsTilesInChartOrder) {
    std::vector<SongConfig> chart = {Note(1, 11, 1), Note(1.5f, 21, 2), Note(2, 31, -1), Note(2.5f, 11, -2),
                                     Note(3, 32, 0), Note(3.5f, 33, 1), Note(4.5f, 34, 0)};
    ASSERT_TRUE(blocks().LoadConfig(chart, 1));
    EXPECT_FLOAT_EQ(blocks().BlockTotal(), 7);
    EXPECT_FLOAT_EQ(Common::Speed, 960) << "factor 1 x 480 / a beat of 0.5 s";
    EXPECT_FLOAT_EQ(blocks().TotalTime, 4.5f);
    struct Want {
        float x;
        int type;
        float time, length;
    } want[] = {{135, 11, 1, 480},       {405, 21, 1.5f, 480},   {-135, 21, 1.5f, 480},  {-405, 11, 2.5f, 480},
                {-135, 31, 2, 960},      {135, 33, 3.5f, 960},   {-405, 33, 3.5f, 960}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(tile(i).XValue(), want[i].x);
        EXPECT_EQ(tile(i).BlockType(), want[i].type);
        EXPECT_FLOAT_EQ(tile(i).YValue(), (want[i].time + 1.2f) * 960);
        EXPECT_FLOAT_EQ(tile(i).YLength(), want[i].length);
        EXPECT_FLOAT_EQ(tile(i).BlockTrans()->localPosition().x, want[i].x);
        EXPECT_EQ(blocks().idDic.at(tile(i).ColliderInstanceID()), i);
    }
}

TEST_F(BlockManagerTest, TheBusiestStretchCountsTheTilesThatMeetTheLineWithinIt) {
    // Taps at 1, 1.5 and 1.9 s, two at 3 and 3.1 s, and a double tap (two tiles) at 5 s.
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 11, 1), Note(1.5f, 11, 2), Note(1.9f, 11, -1), Note(3, 11, 1),
                                     Note(3.1f, 11, -2), Note(5, 21, 1)},
                                    1));
    EXPECT_EQ(blocks().MostTilesWithin(1.0f), 3);
    EXPECT_EQ(blocks().MostTilesWithin(0.45f), 2);
    EXPECT_EQ(blocks().MostTilesWithin(5.0f), 7);
}

TEST_F(BlockManagerTest, AChartThatCannotBePlayedIsRefusedAndBuildsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<SongConfig> chart;
        float factor;
    } cases[] = {
        {"empty", {}, 1},
        {"an end without a start", {Note(1, 11, 1), Note(2, 32, 1)}, 1},
        {"a double end without a start", {Note(2, 34, 1)}, 1},
        {"a beat period of 0", {Note(1, 11, 1, 0)}, 1},
        {"a beat period that is not a number", {Note(1, 11, 1, nan)}, 1},
        {"a speed factor of 0", {Note(1, 11, 1)}, 0},
        {"a negative speed factor", {Note(1, 11, 1)}, -1},
        {"a long tile ending at its start", {Note(1, 31, 1), Note(1, 32, 1)}, 1},
        {"a long tile ending before its start", {Note(2, 33, 1), Note(1, 34, 1)}, 1},
    };
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 11, 1)}, 1));
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        host->log().Clear();
        EXPECT_FALSE(blocks().LoadConfig(c.chart, c.factor));
        EXPECT_TRUE(blocks().blockList.empty());
        EXPECT_TRUE(host->log().HasPrefix(engine::LogType::Error, "the chart cannot be played")) << host->log().Dump();
        EXPECT_TRUE(std::isfinite(Common::Speed));
    }
}

TEST_F(BlockManagerTest, TwoFingersInOneFrameJudgeTwoTiles) {
    RunField({Note(1, 21, 1)});
    ASSERT_TRUE(StepUntilD(0, 0));
    Down(OnTile(0), 1);
    Down(OnTile(1), 2);
    host->Step(1);
    EXPECT_EQ(tile(0).CheckState(), 1);
    EXPECT_EQ(tile(1).CheckState(), 1);
    EXPECT_EQ(blocks().Judgements().size(), 2u);
}

TEST_F(BlockManagerTest, ATapIsJudgedAtTheInstantOfItsEvent) {
    RunField({Note(1, 11, 1), Note(2, 11, -1)});
    // A frame before the tile meets the line, a finger comes down at that exact instant
    // (between two frames), and another one 5 ms later on the second tile.
    ASSERT_TRUE(StepUntilD(0, Common::Speed / 90 * 1.5f));
    double meet = (tile(0).YValue() - ctrl().DeadLineY) / Common::Speed;   // run clock
    double at = engine::Time::time + (meet - ctrl().totalTime);
    ASSERT_GT(at, engine::Time::time);
    engine::Input::FeedTouch(1, engine::TouchPhase::Began, OnTile(0, 60), at);
    host->Step(2);
    ASSERT_EQ(blocks().Judgements().size(), 1u);
    EXPECT_NEAR(blocks().Judgements()[0].error, 0, 1e-5) << "judged where the tile stood at the touch";

    // Half a frame from now, whatever that is against the meeting: late or early by that much.
    ASSERT_TRUE(StepUntilD(1, Common::Speed / 90));
    double meet1 = (tile(1).YValue() - ctrl().DeadLineY) / Common::Speed - ctrl().totalTime;   // from now
    double half = engine::Time::deltaTime / 2.0;
    engine::Input::FeedTouch(2, engine::TouchPhase::Began, OnTile(1, 60), engine::Time::time + half);
    host->Step(2);
    ASSERT_EQ(blocks().Judgements().size(), 2u);
    EXPECT_NEAR(blocks().Judgements()[1].error, half - meet1, 1e-5);
}

TEST_F(BlockManagerTest, ATapHandedOverFramesLateIsJudgedAtItsInstant) {
    // A page hands a touch over three frames after it happened, right at the meeting.
    RunField({Note(1, 11, 1)});
    ASSERT_TRUE(StepUntilD(0, 0));
    host->Step(3);
    double meet = (tile(0).YValue() - ctrl().DeadLineY) / Common::Speed;
    double at = engine::Time::time + (meet - ctrl().totalTime);
    ASSERT_LT(at, engine::Time::time - 2 * engine::Time::deltaTime);
    engine::Input::FeedTouch(1, engine::TouchPhase::Began, OnTile(0, 60), at);
    host->Step(1);
    ASSERT_EQ(blocks().Judgements().size(), 1u);
    EXPECT_NEAR(blocks().Judgements()[0].error, 0, 1e-5);
}

TEST_F(BlockManagerTest, AFingerThatSlidesOffAHeldTileDoesNotEndTheHold) {
    RunField({Note(1, 31, 1), Note(4, 32, 1), Note(6, 11, -2)});
    ASSERT_TRUE(StepUntilD(0, 0));
    Vector2 p = OnTile(0);
    Down(p);
    host->Step(1);
    ASSERT_TRUE(tile(0).IsHold);
    Vector2 away = BlockManager::FieldToScreen({-405, tile(0).YValue() + 10});
    Move(away);
    host->Step(1);
    Up(away);
    host->Step(1);
    EXPECT_TRUE(tile(0).IsHold);
    EXPECT_EQ(tile(0).CheckState(), 1);
}

TEST_F(BlockManagerTest, ReleasingOverAHeldTileEndsItsHold) {
    RunField({Note(1, 31, 1), Note(4, 32, 1), Note(6, 11, -2)});
    ASSERT_TRUE(StepUntilD(0, 0));
    Down(OnTile(0));
    host->Step(5);
    Up(BlockManager::FieldToScreen({135, ctrl().DeadLineY + 2 - blocks().ContainerY()}));
    host->Step(1);
    EXPECT_FALSE(tile(0).IsHold);
    EXPECT_EQ(tile(0).CheckState(), 2);
}

TEST_F(BlockManagerTest, PausingEndsAHoldAsLiftingTheFingerWould) {
    RunField({Note(1, 31, 1), Note(4, 32, 1), Note(6, 11, -2)});
    ASSERT_TRUE(StepUntilD(0, 0));
    Down(OnTile(0));
    host->Step(5);
    ASSERT_TRUE(tile(0).IsHold);
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameResume);
    host->Step(5);
    EXPECT_FALSE(tile(0).IsHold);
    EXPECT_EQ(tile(0).CheckState(), 2);
}

TEST_F(BlockManagerTest, UnderAFingerTheLowestUntouchedTileTakesTheTap) {
    // Two tiles in one lane back to back: the upper one's tap area reaches into the lower one.
    RunField({Note(1, 11, 1), Note(1.5f, 11, 1), Note(2, 11, 1)});
    ASSERT_TRUE(StepUntilD(0, 0));
    Vector2 top = OnTile(0, 480 - 2);   // inside tile 0 and inside tile 1's reach
    Down(top);
    host->Step(1);
    EXPECT_EQ(tile(0).CheckState(), 1);
    EXPECT_EQ(tile(1).CheckState(), 0);
    Up(top);
    host->Step(1);
    // Tile 0 is faded but still there: a second tap at the same spot goes to tile 1.
    Down(OnTile(0, 480 - 2));
    host->Step(1);
    EXPECT_EQ(tile(1).CheckState(), 1);
}

TEST_F(BlockManagerTest, ATapOnTheHudsPauseButtonIsTheButtonsNotTheTileUnderIt) {
    // A tile in the leftmost lane passes under the pause button at the top of the screen.
    ASSERT_TRUE(Ready(kSong, {Note(1, 11, -2), Note(6, 11, 2)}));
    ASSERT_TRUE(host->TapObject("StartBtn"));
    ASSERT_TRUE(StepUntil([&] { return ctrl().GameState == GameState::GameRunning; }));
    engine::SceneObject* button = engine::InputScript::FindActive("PauseBtn");
    ASSERT_NE(button, nullptr);
    auto underButton = [&] {
        Vector2 p;
        if (!engine::InputScript::ScreenCenter(*button, p)) return false;
        p.y = float(engine::Application::screenHeight()) - p.y;
        return tile(0).Collider()->ContainsWorldPoint(Common::UICamera()->ScreenToWorldPoint(p));
    };
    ASSERT_TRUE(host->RunUntil(underButton, 600, "the tile under the pause button"));
    ASSERT_TRUE(host->TapObject("PauseBtn"));
    host->Step(2);
    EXPECT_EQ(ctrl().GameState, GameState::GamePause);
    EXPECT_EQ(tile(0).CheckState(), 0) << "the tile is still to be played";
    EXPECT_TRUE(blocks().Judgements().empty());
}

TEST_F(BlockManagerTest, LaneKeysPressAFingerOnTheDeadLine) {
    RunField({Note(1, 11, -2), Note(1, 11, 2)});
    ASSERT_TRUE(StepUntilD(0, -10));
    engine::Input::FeedKey(engine::Key::D, true);
    host->Step(1);
    engine::Input::FeedKey(engine::Key::D, false);
    host->Step(1);
    EXPECT_EQ(tile(0).CheckState(), 1);
    EXPECT_EQ(tile(1).CheckState(), 0);
    engine::Input::FeedKey(engine::Key::K, true);
    host->Step(1);
    EXPECT_EQ(tile(1).CheckState(), 1);
    EXPECT_EQ(blocks().Judgements().at(0).judge, BlockJudge::Perfect);
}

TEST_F(BlockManagerTest, AnEarlyLaneKeyStillTakesItsTile) {
    RunField({Note(1, 11, -1)});
    ASSERT_TRUE(StepUntilD(0, 200));   // still wholly above the line
    engine::Input::FeedKey(engine::Key::F, true);
    host->Step(1);
    EXPECT_EQ(tile(0).CheckState(), 1);
    EXPECT_EQ(blocks().Judgements().at(0).judge, BlockJudge::Perfect);
}

TEST_F(BlockManagerTest, ATileHasLeftTheScreenOnceItsTopEdgeReachesTheBottom) {
    const std::pair<int, int> screens[] = {{720, 1280}, {1080, 1920}, {1440, 3200}};
    for (auto [w, h] : screens) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        MakeHost(TestHost::Options{true, w, h, ""});
        RunField({Note(1, 11, 1), Note(5, 11, 1)});
        // Until the top edge is at the bottom of the screen the tile is still playable.
        ASSERT_TRUE(host->RunUntil([&] { return tile(0).TopValue() + blocks().ContainerY() <= 12; }, 1000, "near the bottom"));
        EXPECT_EQ(ctrl().BloodValue(), 3);
        EXPECT_EQ(tile(0).CheckState(), 0);
        // The frame its top reaches the bottom takes a life.
        ASSERT_TRUE(host->RunUntil([&] { return tile(0).TopValue() + blocks().ContainerY() <= 0; }, 10, "at the bottom"));
        EXPECT_EQ(ctrl().BloodValue(), 2);
        EXPECT_EQ(tile(0).CheckState(), 2);
        // Seen by the player: the bottom of the field is the bottom of the screen.
        Vector2 bottom = BlockManager::FieldToScreen({0, -blocks().ContainerY()});
        EXPECT_NEAR(bottom.y, 0, 0.5);
    }
}

TEST_F(BlockManagerTest, TheRunEndsWhenTheLastTileInTimeHasLeftTheScreen) {
    // The chart opens with a long tile whose end is the last record: it is built last (tile 2)
    // but the tap at 6 s reaches higher. The long tile is released early, over itself.
    RunField({Note(1, 31, 1), Note(1.5f, 11, -2), Note(6, 11, 2), Note(6.2f, 32, 1)});
    ASSERT_TRUE(StepUntilD(2, 0));
    Down(OnTile(2), 3);
    host->Step(20);
    Up(OnTile(2, 300), 3);
    host->Step(1);
    ASSERT_EQ(tile(2).CheckState(), 2);
    ASSERT_TRUE(StepUntilD(0, 0));
    Down(OnTile(0), 1);
    ASSERT_TRUE(StepUntilD(1, 0));
    Down(OnTile(1), 2);
    host->Step(1);
    ASSERT_TRUE(host->RunUntil([&] { return tile(1).TopValue() + blocks().ContainerY() <= 12; }, 500, "near the end"));
    EXPECT_EQ(ctrl().GameState, GameState::GameRunning);
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().GameState == GameState::GameEnd; }, 3, "the end"));
    EXPECT_EQ(ctrl().RunsEnded(), 1);
    EXPECT_EQ(ctrl().BloodValue(), 3);
}

TEST_F(BlockManagerTest, OnlyTilesOnOrNearTheScreenAreActive) {
    std::vector<SongConfig> chart;
    for (int i = 0; i < 200; ++i) chart.push_back(Note(1 + i * 0.25f, 11, float(i % 2 ? 1 : -1)));
    RunField(chart);
    auto active = [&] {
        int n = 0;
        for (auto& t : blocks().blockList) n += t->BlockObj()->activeSelf();
        return n;
    };
    EXPECT_LT(active(), 20);
    host->Step(120);
    EXPECT_GT(active(), 0);
    EXPECT_LT(active(), 20);
    host->Step(600);
    EXPECT_LT(active(), 20);
    EXPECT_TRUE(tile(199).BlockObj()->activeSelf() == false);
}

}  // namespace
