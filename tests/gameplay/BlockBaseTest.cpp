/*
 * Checks how a single tile answers taps, holds and releases by calling its handlers directly
 * instead of stepping the host. Each test loads a chart, which sets the scroll speed and builds
 * the tiles, then shifts the shared container so that one tile stands at a chosen distance from
 * the dead line. The outcome is read from the controller's score and combo, the judgement list and
 * the tile's own state. Every tile hangs on that one container, so a tile must be placed after its
 * chart is loaded and just before it is tapped.
 */
#include <gtest/gtest.h>

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "engine/ui/Image.h"
#include "platform/Vibrator.h"
#include "gameplay/GameplayTestSupport.h"

using namespace playtest;
using engine::Vector2;

namespace {

class BlockBaseTest : public RunFixture {
protected:
    // Puts the container so that tile `i`'s lower edge is `d` above the dead line.
    void PlaceAt(int i, float d) {
        // A tile's height on the field is its YValue() plus the container's y, so this solves for
        // the container. With YValue() 2112 and d = 200 the container goes to DeadLineY - 1912.
        // All the other tiles move along with it.
        Common::BlockTrans()->SetAnchoredPosition({0, ctrl().DeadLineY + d - tile(i).YValue()});
    }
};

TEST_F(BlockBaseTest, TapsAreJudgedByWhereTheLowerEdgeStandsAgainstTheDeadLine) {
    // Positive d means the tap came before the edge reached the line. The window is lopsided: 480
    // below the line still earns 3 points, while 480 above it earns none.
    struct Case {
        float d;
        BlockJudge judge;
        int points;
    } cases[] = {
        {200, BlockJudge::Perfect, 3}, {240, BlockJudge::Perfect, 3}, {300, BlockJudge::Great, 2},
        {-480, BlockJudge::Perfect, 3}, {-500, BlockJudge::Cool, 1},  {480, BlockJudge::None, 0},
        {700, BlockJudge::None, 0},
    };
    std::vector<SongConfig> chart;
    // One tile per case, because a tile that has been hit is not judged a second time.
    for (int i = 0; i < int(std::size(cases)); ++i) chart.push_back(Note(1.0f + i, SongNoteType::Tap, 1));
    ASSERT_TRUE(blocks().LoadConfig(chart, 1));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE("d = " + std::to_string(cases[i].d));
        PlaceAt(i, cases[i].d);
        int before = ctrl().Score();
        tile(i).OnEventPointerDown();
        EXPECT_EQ(ctrl().Score() - before, cases[i].points);
        // A tap worth no points still adds a judgement, so the list grows by one per case.
        // Stopping here keeps back() from reading an empty list or the previous case's entry.
        ASSERT_EQ(blocks().Judgements().size(), size_t(i + 1));
        EXPECT_EQ(blocks().Judgements().back().judge, cases[i].judge);
        EXPECT_EQ(tile(i).CheckState(), 1) << "hit even when too early to score";
    }
}

TEST_F(BlockBaseTest, ComboCountsPerfectsAndTheFirstTileOfAChartStartsItAfresh) {
    std::vector<SongConfig> chart = {Note(1, 11, 1), Note(2, 11, 1), Note(3, 11, 1)};
    ASSERT_TRUE(blocks().LoadConfig(chart, 1));
    for (int i = 0; i < 2; ++i) {
        PlaceAt(i, 0);
        tile(i).OnEventPointerDown();
    }
    EXPECT_EQ(ctrl().Run().combo, 2);
    PlaceAt(2, 300);   // a "Great" breaks the streak
    tile(2).OnEventPointerDown();
    EXPECT_EQ(ctrl().Run().combo, 0);
    EXPECT_EQ(ctrl().Run().maxCombo, 2);

    ASSERT_TRUE(blocks().LoadConfig(chart, 1));   // a streak left from an earlier chart
    // The streak above was already broken, so this hit builds a new one of 1. Without it the final
    // zero would not show that loading a chart clears the combo.
    PlaceAt(0, 0);
    tile(0).OnEventPointerDown();
    ASSERT_TRUE(blocks().LoadConfig(chart, 1));
    EXPECT_EQ(ctrl().Run().combo, 0);
}

TEST_F(BlockBaseTest, AHitTileIsNeverJudgedAgain) {
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 11, 1)}, 1));
    PlaceAt(0, 0);
    tile(0).OnEventPointerDown();
    int score = ctrl().Score();
    tile(0).OnEventPointerDown();
    EXPECT_EQ(ctrl().Score(), score);
    EXPECT_EQ(blocks().Judgements().size(), 1u);
    EXPECT_FALSE(tile(0).Collider()->enabled()) << "a hit tile no longer takes taps";
}

TEST_F(BlockBaseTest, ATapIsJudgedWhereTheTileWasWhenTheFingerCameDown) {
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 11, 1), Note(2, 11, 1)}, 1));
    // Now the tile stands 20 units below the line; 25 ms ago it was higher by 0.025 * speed.
    PlaceAt(0, -20);
    // The argument is the tap's age in seconds. At speed 960 the tile was 0.025 * 960 = 24 units
    // higher, so 4 above the line: the error is 20 / 960 - 0.025, about -0.004 s, and negative
    // means early.
    tile(0).OnEventPointerDown(0.025);
    EXPECT_NEAR(blocks().Judgements().back().error, 20.0 / Common::Speed - 0.025, 1e-6);
}

TEST_F(BlockBaseTest, HoldingALongTileFillsItsIndicatorAtTheScrollSpeed) {
    // Speed 800 (beat 0.6 s), 1.25 s long: 1000 units; the indicator starts at 200.
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 31, 1, 0.6f), Note(2.25f, 32, 1, 0.6f)}, 1));
    ASSERT_FLOAT_EQ(Common::Speed, 800);
    ASSERT_FLOAT_EQ(tile(0).YLength(), 1000);
    int pops = 0;
    Vector2 where;
    MessageManager::AddListener<Vector2>("OnHandleLongBlockPos", MessageManager::CallBack<Vector2>([&](Vector2 p) {
                                             ++pops;
                                             where = p;
                                         }));
    PlaceAt(0, 0);
    tile(0).OnEventPointerDown();
    ASSERT_TRUE(tile(0).IsHold);
    auto* mask = tile(0).maskImage.Get();
    ASSERT_NE(mask, nullptr);
    int frames = 0;
    float dt = 1.0f / 90;
    // The container stays put, so only the indicator moves: 800 units remain at 800 per second,
    // about 90 frames. The cap of 200 makes a hold that never ends fail instead of looping
    // forever.
    while (tile(0).IsHold && frames < 200) {
        tile(0).OnUpdaten(blocks().ContainerY(), dt);
        ++frames;
    }
    EXPECT_NEAR(frames * dt, (1000.0 - 200.0) / 800.0, dt) << "one second of holding";
    EXPECT_FLOAT_EQ(mask->transform()->sizeDelta().y, 1000);
    // Further updates after the indicator is full must neither send the message again nor change
    // the tile's state.
    for (int i = 0; i < 30; ++i) tile(0).OnUpdaten(blocks().ContainerY(), dt);
    EXPECT_EQ(pops, 1);
    // Lane 1 is centred on x = 135, and the message names a point 30 units to the left of it.
    EXPECT_FLOAT_EQ(where.x, 135 - 30);
    EXPECT_FLOAT_EQ(where.y, ctrl().DeadLineY + 1000) << "the tile's top";
    EXPECT_EQ(tile(0).CheckState(), 1) << "a full hold stays hit until released or gone";
}

TEST_F(BlockBaseTest, ALongTileShorterThanTheIndicatorStartsItAtItsOwnLength) {
    // 0.1 s at speed 960: 96 units, less than the indicator's usual 200.
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 31, 1), Note(1.1f, 32, 1)}, 1));
    // 1.1f - 1 is not exactly 0.1, so the length is only close to 96 and YLength() is the figure
    // to match.
    EXPECT_FLOAT_EQ(tile(0).MaskLength, tile(0).YLength());
    EXPECT_FLOAT_EQ(tile(0).maskImage.Get()->transform()->sizeDelta().y, tile(0).YLength());
}

TEST_F(BlockBaseTest, ALongTileIsTakenOnceAndOnlyAHeldOneEndsOnRelease) {
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 31, 1), Note(3, 32, 1)}, 1));
    tile(0).OnEventPointerUp();   // a finger lifted over it before any tap
    EXPECT_EQ(tile(0).CheckState(), 0);
    PlaceAt(0, 0);
    tile(0).OnEventPointerDown();
    tile(0).OnEventPointerDown();
    EXPECT_EQ(blocks().Judgements().size(), 1u);
    tile(0).OnEventPointerUp();
    // The state runs from 0, untouched, through 1, hit, to 2, finished. Only a release that
    // follows a tap makes the last step.
    EXPECT_EQ(tile(0).CheckState(), 2);
    EXPECT_FALSE(tile(0).IsHold);
}

}  // namespace

namespace {

TEST_F(BlockBaseTest, OnAPhoneATapVibratesWhenThePlayerWantsIt) {
    auto& device = platform::PlayerActivity::DeviceVibrator();
    ASSERT_TRUE(blocks().LoadConfig({Note(1, 11, 1), Note(2, 11, 1), Note(3, 11, 1)}, 1));
    // Clearing the calls first means the returned list belongs to this tap alone. Each use needs a
    // fresh tile index.
    auto tapOn = [&](int i) {
        device.calls.clear();
        PlaceAt(i, 0);
        tile(i).OnEventPointerDown();
        return device.calls;
    };
    EXPECT_TRUE(tapOn(0).empty()) << "the desktop has no vibrator";
    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    auto calls = tapOn(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].milliseconds, 20);
    UserDataManager::Instance().UpdateVibrate(0);
    EXPECT_TRUE(tapOn(2).empty()) << "switched off in the settings";
    // The platform is a global setting, and the first check of this test relies on the desktop
    // one, so it is put back for whatever runs next.
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
}

}  // namespace
