/*
 * Follows one practice run from picking a passage to leaving through the pause menu. The panel
 * snaps the picked times to the song's beats, PracticeLoop takes over the passage and speed on
 * start, and GameCtrl plays it at that clock rate. Waiting is done in wall time because songs are
 * decoded on another thread, so a fixed number of frames would not do. At the end the clock rate
 * must be back at 1, with gold and the count of games untouched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/SongConfigScriptObject.h"
#include "data/UserDataManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/PracticeLoop.h"
#include "screens/celebrate/CelebratePanel.h"
#include "screens/practice/PracticePanel.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// Steps in wall time (the song decodes on a worker) until `done`.
bool StepUntil(TestHost& host, const std::function<bool()>& done, double seconds = 20) {
    // A steady clock is not moved by changes of the system time, so the limit stays the given
    // number of seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        host.Step();
        // Gives the decoding thread time to work; without the pause the loop would spin through
        // frames at full load.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

PracticePanel* Panel() {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::PracticePanel);
    return logic ? dynamic_cast<PracticePanel*>(logic->uiPanel.get()) : nullptr;
}
}  // namespace

TEST(PracticePanel, ThePickedPassageIsOnBeatsAndStartsALoopThatLeavesNothingInTheSave) {
    TestHost host;
    ASSERT_TRUE(StepUntil(host, [] { return ConfigData::Instance().Loaded(); }));
    PracticePanel::Show(1045);
    PracticePanel* panel = Panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(StepUntil(host, [&] { return panel->ready(); })) << host.log().Dump();
    ASSERT_TRUE(panel->waveImage && panel->waveImage->texture);

    // A drag from 29.9 s down to 20.2 s: the section runs from beat to beat, in order.
    panel->Select(29.9, 20.2);
    // The beat grid runs through the chart's first tile, 0.5 s apart for 1045.
    const auto& chart = *SongConfigScriptObject::Instance().GetSongConfigArr(1045);
    // The bpm field is used as the length of a beat in seconds, 0.5 here, and not as beats per
    // minute.
    const double beat = chart.front().bpm, origin = chart.front().time;
    // remainder gives the signed distance to the nearest beat, so a time a hair before a beat
    // reads as almost 0. With fmod it would read as almost a whole beat.
    EXPECT_NEAR(std::remainder(panel->from() - origin, beat), 0, 1e-6);
    EXPECT_NEAR(std::remainder(panel->to() - origin, beat), 0, 1e-6);
    // Snapping to the nearest beat moves an end by at most half a beat, here 0.25 s.
    EXPECT_NEAR(panel->from(), 20.0, beat / 2 + 1e-6);
    EXPECT_NEAR(panel->to(), 30.0, beat / 2 + 1e-6);
    // A tap is at least a bar.
    panel->Select(10, 10);
    EXPECT_NEAR(panel->to() - panel->from(), PracticeLoop::BeatsPerBar * beat, 1e-6);
    panel->Select(20.2, 29.9);

    // More presses than are needed to reach the lower limit of 0.5. Three steps of 0.05 up then
    // give 0.65, so presses made at the limit are not carried over.
    for (int i = 0; i < 12; ++i) panel->ChangeSpeed(-1);
    EXPECT_FLOAT_EQ(panel->speed(), 0.5f);
    for (int i = 0; i < 3; ++i) panel->ChangeSpeed(1);
    EXPECT_FLOAT_EQ(panel->speed(), 0.65f);

    const int gold = UserDataManager::Instance().TotalGold();
    panel->OnHandleStartBtn();
    ASSERT_TRUE(StepUntil(host, [] { return GameCtrl::Instance().IsReadyToStart(); })) << host.log().Dump();
    EXPECT_TRUE(PracticeLoop::Instance().Active());
    EXPECT_FLOAT_EQ(PracticeLoop::Instance().section().speed, 0.65f);
    GameCtrl::Instance().OnHandleGameState(GameState::GameStart);
    // 60 steps of 1/90 s at rate 0.65 play about 0.43 s of song, far less than the ten-second
    // passage, hence the 0 passes in the log below.
    host.Step(60);
    EXPECT_NEAR(GameCtrl::Instance().clockRate, 0.65, 1e-6);
    // Leaving through the pause menu: back to the song list, nothing scored or saved.
    GameCtrl::Instance().OnHandleGameState(GameState::GamePause);
    GameCtrl::Instance().OnHandleGameState(GameState::GameEnd);
    EXPECT_FALSE(PracticeLoop::Instance().Active());
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::SongPanel));
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::CelebratePanel));
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), gold);
    EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 0);
    EXPECT_EQ(GameCtrl::Instance().clockRate, 1);
    EXPECT_TRUE(host.log().HasPrefix(LogType::Log, "practice end: song 1045, 0 passes")) << host.log().Dump();
}
