#include <gtest/gtest.h>

#include <cmath>

#include "data/UserDataManager.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/AudioManager.h"
#include "gameplay/AutoPlay.h"
#include "gameplay/GameplayTestSupport.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "ui/UIPanelManager.h"

using namespace playtest;
using engine::LogType;

namespace {

class GameCtrlTest : public RunFixture {
public:
    engine::AudioSource* music() { return AudioManager::Instance().audioSource.Get(); }
    bool Until(GameState s, int frames = 3000) {
        return host->RunUntil([&] { return ctrl().GameState == s; }, frames, "state " + EnumName(s));
    }
    // Taps at the given chart times at a beat of 0.5 s (speed 960), all in one lane.
    static std::vector<SongConfig> Taps(std::initializer_list<float> times, float posx = 1) {
        std::vector<SongConfig> chart;
        for (float t : times) chart.push_back(Note(t, 11, posx));
        return chart;
    }
    void Tap(int i) {
        Down(OnTile(i), 7);
        host->Step(1);
        Up(OnTile(i), 7);
    }
};

TEST_F(GameCtrlTest, TheMusicSoundsEachNoteAsItsTileMeetsTheDeadLine) {
    // Scroll speeds from a slow song (whose lead-in is negative) to a fast one.
    for (float speed : {240.f, 480.f, 960.f, 1443.f, 2000.f}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        MakeHost(TestHost::Options{});
        // What the frame sees once the run's work is done, before the sound moves on.
        double musicAt = -1, dAt = 0, clockAt = 0;
        bool playingAt = false;
        engine::Engine::AddHook(engine::Engine::Stage::AfterUpdate, [&](float) {
            if (blocks().blockList.empty() || !music()) return;
            musicAt = music()->time();
            playingAt = music()->isPlaying();
            dAt = D(0);
            clockAt = ctrl().totalTime;
        });
        float beat = 480 / speed;
        ASSERT_TRUE(Ready(kSong, {Note(2, 11, 1, beat), Note(3, 11, -1, beat)}));
        ASSERT_FLOAT_EQ(Common::Speed, speed);
        EXPECT_NEAR(ctrl().delayTime, 1.2 - ctrl().DeadLineY / speed, 1e-6);
        Start();
        EXPECT_FALSE(music()->isPlaying()) << "the start button alone starts no music";
        if (ctrl().delayTime > 0) {
            ASSERT_TRUE(host->RunUntil([&] { return playingAt; }, 400, "the music starts"));
            EXPECT_GE(clockAt, ctrl().delayTime);
            EXPECT_LT(clockAt - engine::Time::deltaTime, ctrl().delayTime) << "in the first frame past the lead-in";
        } else {
            host->Step(2);
            EXPECT_TRUE(playingAt) << "a slow song starts at once, part-way in";
            EXPECT_NEAR(musicAt, clockAt - ctrl().delayTime, 0.001);
        }
        ASSERT_TRUE(host->RunUntil([&] { return dAt <= 0; }, 2000, "the note meets the line"));
        // The music is at the note's time less the distance the tile has still to go (or plus what it is past).
        EXPECT_NEAR(musicAt, 2.0 - dAt / speed, 0.001);
    }
}

TEST_F(GameCtrlTest, PausingInTheLeadInLetsTheClockStartTheMusic) {
    ASSERT_TRUE(Ready(kSong, Taps({2, 3})));
    Start();
    host->Step(10);
    ASSERT_LT(ctrl().totalTime, ctrl().delayTime);
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameResume);
    host->Step(1);
    EXPECT_FALSE(music()->isPlaying()) << "still in the lead-in";
    ASSERT_TRUE(host->RunUntil([&] { return music()->isPlaying(); }, 400, "the music starts"));
    // The sound device plays up to each frame's time before the frame's update, so the music
    // read in a frame is where it is at that frame's time.
    EXPECT_NEAR(music()->time(), ctrl().totalTime - ctrl().delayTime, 0.001);
}

TEST_F(GameCtrlTest, AResumeIsTakenOnlyFromPaused) {
    ASSERT_TRUE(Ready(kSong, Taps({2, 8})));
    Start();
    host->Step(150);
    ctrl().OnHandleGameState(GameState::GamePause);
    host->Step(5);
    double paused = ctrl().totalTime;
    EXPECT_FALSE(music()->isPlaying());
    EXPECT_EQ(ctrl().totalTime, paused) << "the clock stands while paused";
    ctrl().OnHandleGameState(GameState::GameEnd);   // quit during the countdown
    ctrl().OnHandleGameState(GameState::GameResume);
    EXPECT_EQ(ctrl().GameState, GameState::GameEnd);
    host->Step(3);
    EXPECT_FALSE(music()->isPlaying()) << "no music over the results";
}

TEST_F(GameCtrlTest, QuittingAtSeventyPercentPaysTwoStars) {
    ASSERT_TRUE(Ready(kSong, Taps({1, 9})));
    Start();
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().starProgress >= 0.7f; }, 2000, "70 %"));
    ctrl().OnHandleDiamond(3);   // long tiles held to the end earlier in the run
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameEnd);
    EXPECT_EQ(ctrl().StarCount(), 2);
    EXPECT_EQ(ctrl().Gold(), 120);
    EXPECT_EQ(ctrl().Diamond(), 103);
    EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 1);
    EXPECT_EQ(UserDataManager::Instance().LastSongID(), kSong);
    EXPECT_TRUE(blocks().blockList.empty()) << "tiles torn down";
    EXPECT_FLOAT_EQ(Common::BlockTrans()->anchoredPosition().y, 0);
}

TEST_F(GameCtrlTest, EveryWayOutEndsTheRunOncePaysOnceAndCountsOnce) {
    struct Case {
        const char* name;
        std::function<void(GameCtrlTest&)> play;
        const char* tally = nullptr;   // of the run-end line, where every tile is finished
    } cases[] = {
        {"quit from the pause menu, then quit again",
         [](GameCtrlTest& t) {
             t.host->Step(200);
             t.ctrl().OnHandleGameState(GameState::GamePause);
             t.ctrl().OnHandleGameState(GameState::GameEnd);
             t.ctrl().OnHandleGameState(GameState::GameEnd);
         }},
        {"a double tile kills with its first half and its second half is the last tile",
         [](GameCtrlTest& t) {
             ASSERT_TRUE(t.Until(GameState::GameDie));
             t.host->Step(200);   // the rewind, and the revive offer asked for
             t.ctrl().OnHandleGameState(GameState::GameEnd);   // giving up
             t.ctrl().OnHandleGameState(GameState::GameEnd);
             t.host->Step(200);
         }},
        {"revived, then played to the end",
         [](GameCtrlTest& t) {
             ASSERT_TRUE(t.Until(GameState::GameDie));
             t.host->Step(100);
             t.ctrl().OnHandleGameState(GameState::GameRevive);
             t.ctrl().FullBlood();
             t.ctrl().OnHandleGameState(GameState::GameStart);
             ASSERT_TRUE(t.Until(GameState::GameEnd));
             t.host->Step(200);
         },
         // Five tiles, each counted once: the killing tile missed again after the revive.
         "perfect 0, great 0, cool 0, miss 5,"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeHost(TestHost::Options{});
        // Three taps that are missed, then a double tile as the last one.
        ASSERT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(1.5f, 11, 1), Note(2, 11, 1), Note(3, 21, 1)}));
        Start();
        c.play(*this);
        EXPECT_EQ(ctrl().GameState, GameState::GameEnd);
        EXPECT_EQ(ctrl().RunsEnded(), 1);
        EXPECT_EQ(host->log().CountText(ctrl().LastRunLine()), 1);
        if (c.tally) {
            EXPECT_NE(ctrl().LastRunLine().find(c.tally), std::string::npos) << ctrl().LastRunLine();
        }
        EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 1);
        EXPECT_EQ(ctrl().Gold(), 60 * ctrl().StarCount());
    }
}

TEST_F(GameCtrlTest, TheFourthMissRewindsAndTheKillingTileCanBeHitAfterTheRevive) {
    // Three misses leave no life; then both halves of a double tile fall in one frame.
    ASSERT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(1.5f, 11, 1), Note(2, 11, 1), Note(2.5f, 21, 1), Note(6, 11, -1)}));
    Start();
    ASSERT_TRUE(Until(GameState::GameDie));
    EXPECT_TRUE(host->log().HasPrefix(LogType::Log, "run died: song 1003 at "));
    EXPECT_EQ(ctrl().BloodValue(), -1) << "one death, however many tiles fell with it";
    double rewound = ctrl().totalTime;
    EXPECT_EQ(tile(3).CheckState(), 0);
    host->Step(100);   // the 1-second rewind animation
    EXPECT_NEAR(blocks().ContainerY(), -rewound * Common::Speed, 0.5);
    // The pair's top edge left the screen at 2.5 + 1.2 + 0.5 s of run clock; rewound once, by 2 s.
    EXPECT_NEAR(rewound, 4.2 - 2.0, 0.012);
    EXPECT_DOUBLE_EQ(ctrl().totalTime, rewound);
    EXPECT_GT(tile(3).TopValue() + blocks().ContainerY(), 0) << "the killing tile is back on screen";
    // So are the tiles missed before it, drawn where they stood and out of play.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tile(i).CheckState(), 2);
        EXPECT_GT(tile(i).TopValue() + blocks().ContainerY(), 0);
        EXPECT_TRUE(tile(i).BlockObj()->activeInHierarchy());
    }

    ctrl().OnHandleGameState(GameState::GameRevive);
    ctrl().FullBlood();
    ctrl().OnHandleGameState(GameState::GameStart);
    ASSERT_TRUE(StepUntilD(3, 0));
    Down(OnTile(3), 7);
    Down(OnTile(4), 8);
    host->Step(1);
    EXPECT_EQ(tile(3).CheckState(), 1);
    EXPECT_EQ(tile(4).CheckState(), 1);
    EXPECT_EQ(blocks().Judgements().back().judge, BlockJudge::Perfect);
    // The tiles missed before the death stay finished and out of play.
    EXPECT_EQ(tile(0).CheckState(), 2);
    EXPECT_FALSE(tile(0).BlockObj()->activeSelf());
}

TEST_F(GameCtrlTest, AStaleSongAnswerBuildsNothing) {
    SetChart(kOtherSong, Taps({1, 2, 3}));
    WriteSongClip(kOtherSong, 5);
    ctrl().GameReady(kOtherSong);
    ASSERT_TRUE(Ready(kSong, Taps({1})));   // chosen before the first answer came
    host->Step(30);
    EXPECT_EQ(ctrl().PlayingID(), kSong);
    EXPECT_FLOAT_EQ(blocks().BlockTotal(), 1);
}

TEST_F(GameCtrlTest, ARunThatCannotStartLeavesNoEmptyField) {
    int failed = 0;
    ctrl().GameReady(1006, CallBack([&] { ++failed; }));   // no device copy and no song server
    ASSERT_TRUE(StepUntil([&] { return failed > 0; }));
    EXPECT_EQ(ctrl().GameState, GameState::None);
    EXPECT_TRUE(host->log().Has(LogType::Log, "the run of song 1006 could not start; back to the main screen"));
    auto& ui = UIPanelManager::Instance();
    EXPECT_TRUE(ui.IsOpen(PanelType::CommonPanel));
    EXPECT_TRUE(ui.IsOpen(PanelType::MainPanel));

    // A chart that cannot be played fails the same way.
    SetChart(kSong, {Note(1, 11, 1, 0)});
    WriteSongClip(kSong, 2);
    failed = 0;
    ctrl().GameReady(kSong, CallBack([&] { ++failed; }));
    ASSERT_TRUE(StepUntil([&] { return failed > 0; }));
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ctrl().GameState, GameState::None);
    EXPECT_TRUE(blocks().blockList.empty());
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::DownLoadPanel));
}

TEST_F(GameCtrlTest, AFailedRunFromAMenuLeavesThePlayerThere) {
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::SongPanel);
    ASSERT_TRUE(ui.IsOpen(PanelType::SongPanel));
    int failed = 0;
    ctrl().GameReady(1006, CallBack([&] { ++failed; }));
    ASSERT_TRUE(StepUntil([&] { return failed > 0; }));
    EXPECT_TRUE(ui.IsOpen(PanelType::SongPanel));
    EXPECT_FALSE(ui.IsOpen(PanelType::MainPanel));
    EXPECT_FALSE(host->log().HasPrefix(LogType::Log, "the run of song 1006 could not start"));
}

TEST_F(GameCtrlTest, AStallMovesTheFieldByItsLengthAndALongGapPauses) {
    ASSERT_TRUE(Ready(kSong, Taps({3, 9})));
    Start();
    host->Step(120);
    double before = ctrl().totalTime;
    double musicBefore = music()->time();
    engine::Engine::Step(0.5f);
    EXPECT_NEAR(ctrl().totalTime - before, 0.5, 1e-6);
    EXPECT_NEAR(music()->time() - musicBefore, 0.5, 0.001) << "as far as the music moved";
    engine::Engine::Step(3.0f);   // back from the background
    EXPECT_EQ(ctrl().GameState, GameState::GamePause);
    EXPECT_NEAR(ctrl().totalTime - before, 0.5, 1e-6);
}

TEST_F(GameCtrlTest, TheBotPlaysEveryKindOfTilePerfectly) {
    ASSERT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(1.5f, 21, 2), Note(2, 31, -1), Note(2.5f, 11, -2), Note(3.5f, 32, 0),
                              Note(4, 33, 1), Note(5, 34, 0), Note(5.5f, 11, 2)}));
    AutoPlay::Instance().enabled = true;
    Start();
    ASSERT_TRUE(Until(GameState::GameEnd));
    int perfect = 0;
    for (auto& j : blocks().Judgements()) perfect += j.judge == BlockJudge::Perfect;
    EXPECT_EQ(perfect, 8);
    EXPECT_EQ(blocks().Judgements().size(), 8u);
    EXPECT_EQ(ctrl().StarCount(), 3);
    EXPECT_EQ(ctrl().Diamond(), 150 + 1) << "three stars and the held long tile";
    EXPECT_TRUE(host->log().HasPrefix(LogType::Log, "run end: song 1003, score 24, stars 3, perfect 8, great 0, cool 0, miss 0"))
        << host->log().Dump();
    EXPECT_TRUE(host->log().HasPrefix(LogType::Log, "sync: worst "));
    EXPECT_EQ(UserDataManager::Instance().LastSongID(), kSong);
    EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 1);
}

TEST_F(GameCtrlTest, TheSameChartAndTouchesGiveTheSameRun) {
    auto play = [&] {
        MakeHost(TestHost::Options{});
        EXPECT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(1.4f, 11, -1), Note(1.8f, 21, 2), Note(2.6f, 11, -2)}));
        Start();
        // Touches at fixed frames: some early, some late, one on nothing.
        const std::pair<int, engine::Vector2> script[] = {
            {118, {675, 600}}, {150, {405, 560}}, {160, {100, 1500}}, {196, {945, 500}}, {197, {135, 520}}, {260, {135, 450}}};
        int frame = 0;
        for (auto& [at, p] : script) {
            host->Step(at - frame);
            frame = at;
            Down(p, frame);
            Up(p, frame);
        }
        host->Step(400);
        return std::make_pair(blocks().Judgements(), ctrl().Score());
    };
    auto first = play();
    auto second = play();
    EXPECT_FALSE(first.first.empty());
    EXPECT_EQ(first.first, second.first);
    EXPECT_EQ(first.second, second.second);
}

}  // namespace

namespace {

TEST_F(GameCtrlTest, AfterEveryFifthFinishedRunAnAdvertComesBeforeTheResults) {
    for (int finished : {0, 5}) {
        SCOPED_TRACE(std::to_string(finished) + " runs finished before");
        ads::StandInAdvertSdk* sdk = nullptr;
        MakeHost(TestHost::Options{}, [&] {
            ads::StandInOptions quick;
            quick.videoSeconds = 0.5f;
            auto owned = std::make_unique<ads::StandInAdvertSdk>(quick);
            sdk = owned.get();
            ads::Install(std::move(owned));
        });
        for (int i = 0; i < finished; ++i) UserDataManager::Instance().UpdatePlayGameCount();
        ASSERT_TRUE(Ready(kSong, Taps({1, 5})));
        Start();
        host->Step(100);
        ctrl().OnHandleGameState(GameState::GamePause);
        ctrl().OnHandleGameState(GameState::GameEnd);
        EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), finished + 1);
        auto& ui = UIPanelManager::Instance();
        if (finished == 0) {
            EXPECT_FALSE(ui.IsOpen(PanelType::GamePanel)) << "the results at once";
            EXPECT_EQ(UserDataManager::Instance().NewPlayer(), 1);
        } else {
            EXPECT_TRUE(ui.IsOpen(PanelType::GamePanel)) << "the advert first";
            ASSERT_TRUE(host->RunUntil([&] { return sdk->CardShown(); }, 300, "the advert card"));
            ASSERT_TRUE(host->RunUntil([&] { return sdk->CardSecondsLeft() <= 0; }, 300, "the countdown"));
            EXPECT_TRUE(ui.IsOpen(PanelType::GamePanel));
            ASSERT_TRUE(sdk->PressClose());
            host->Step(2);
            EXPECT_FALSE(ui.IsOpen(PanelType::GamePanel)) << "the results once the advert closed";
        }
    }
}

}  // namespace

namespace {

// Previews and runs share the request cache's clips: whatever came before, a run's music plays.
TEST_F(GameCtrlTest, ARunAfterPreviewsOfOtherSongsPlaysItsMusic) {
    const int x = kSong, y = kOtherSong;
    SetChart(x, Taps({1, 3}));
    SetChart(y, Taps({1, 3}));
    WriteSongClip(x, 6);
    WriteSongClip(y, 6);
    auto preview = [&](int id) {
        bool started = false;
        AudioManager::Instance().PlayAuditionMusic(id, {}, CallBack([&] { started = true; }));
        ASSERT_TRUE(StepUntil([&] { return started; })) << "preview " << id;
    };
    auto run = [&](int id) {
        ctrl().GameReady(id);
        ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); })) << "run " << id;
        Start();
        ASSERT_TRUE(host->RunUntil([&] { return ctrl().PlayMusic; }, 300, "the lead-in"));
        host->Step(3);
        ASSERT_TRUE(music()->clip() && music()->clip()->loaded());
        EXPECT_TRUE(music()->isPlaying()) << "run " << id;
        EXPECT_NEAR(music()->clip()->length(), 6, 0.01);
    };
    preview(x);
    preview(y);
    run(x);   // preview X, preview Y, play X
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameEnd);
    preview(y);
    run(x);   // run X, preview Y, replay X
}

// A preview belongs to the home screens: one still on its way when a run is chosen never starts
// (not while the song loads, not on the HUD before start, not in the run), and none is fetched
// while the run is being prepared.
TEST_F(GameCtrlTest, APreviewStillOnItsWayWhenARunIsChosenNeverStarts) {
    SetChart(kSong, Taps({1, 3}));
    SetChart(kOtherSong, Taps({1, 3}));
    WriteSongClip(kSong, 6);
    WriteSongClip(kOtherSong, 6);
    AudioManager& audio = AudioManager::Instance();
    engine::AudioSource* preview = audio.bgmAudioSource.Get();
    ASSERT_NE(preview, nullptr);
    int started = 0;
    audio.PlayAuditionMusic(kOtherSong, {}, CallBack([&] { ++started; }));
    ctrl().GameReady(kSong);
    ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
    audio.PlayAuditionMusic(kOtherSong, {}, CallBack([&] { ++started; }));   // a row pressed on the HUD's way in
    host->Step(60);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(preview->isPlaying());
    Start();
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().PlayMusic; }, 300, "the lead-in"));
    host->Step(30);
    EXPECT_EQ(started, 0);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_TRUE(music()->isPlaying());
    // Back home, previews play again.
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameEnd);
    audio.PlayAuditionMusic(kOtherSong, {}, CallBack([&] { ++started; }));
    ASSERT_TRUE(StepUntil([&] { return started == 1; }));
    EXPECT_TRUE(preview->isPlaying());
}

}  // namespace
