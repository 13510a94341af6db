#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/UserDataManager.h"
#include "engine/Time.h"
#include "engine/InputScript.h"
#include "gameplay/AutoPlay.h"
#include "gameplay/GameCtrl.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using engine::LogType;

namespace {
// Steps, sleeping a little (the song decodes on a worker), until `done` or `seconds` of wall time.
bool StepUntil(TestHost& t, const std::function<bool()>& done, const std::string& what, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << what << " did not happen\nlog:\n" << t.log().Dump();
            return false;
        }
        t.Step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool Shown(const char* name) { return engine::InputScript::FindActive(name) != nullptr; }

// Taps an object by name the way a finger does, once it shows.
bool TapWhenShown(TestHost& t, const char* name) {
    if (!StepUntil(t, [&] { return Shown(name); }, std::string(name) + " showing")) return false;
    t.Step(2);
    EXPECT_TRUE(t.TapObject(name)) << name;
    t.Step(2);
    return true;
}
}  // namespace

TEST(StartUpTest, AFirstLaunchGoesFromSignInThroughADeathAndAnAdvertReviveToTheResults) {
    TestHost::Options o;
    o.loadingScreen = true;
    o.settingsText = R"({"adVideoSeconds": 2})";
    TestHost t(o);
    auto& ui = UIPanelManager::Instance();
    GameCtrl& ctrl = GameCtrl::Instance();

    // The loading screen opens at launch; a fresh device has no account.
    ASSERT_TRUE(TapWhenShown(t, "LoginBtn"));
    ASSERT_TRUE(TapWhenShown(t, "SdkLoginBtn"));
    // The compliance check passes (500) and the five-second bar runs.
    ASSERT_TRUE(StepUntil(t, [] { return Shown("ProgressBar"); }, "the loading bar"));
    int barFrom = engine::Time::frameCount;
    ASSERT_TRUE(StepUntil(t, [&] { return !ui.IsOpen(PanelType::LoadingPanel); }, "the end of the bar"));
    EXPECT_NEAR(engine::Time::frameCount - barFrom, 5 * 90, 3);
    // A new player goes straight into the last song, 1045.
    ASSERT_TRUE(StepUntil(t, [&] { return ctrl.IsReadyToStart(); }, "song 1045 ready"));
    EXPECT_EQ(ctrl.PlayingID(), 1045);
    ASSERT_TRUE(TapWhenShown(t, "StartBtn"));

    // Nobody taps: the lives run out and the revive offer opens.
    ASSERT_TRUE(StepUntil(t, [&] { return ui.IsOpen(PanelType::DiePanel); }, "the revive offer"));
    EXPECT_EQ(ctrl.GameState, GameState::GameDie);
    ASSERT_TRUE(TapWhenShown(t, "ADBtn"));
    ASSERT_TRUE(TapWhenShown(t, "AdCloseBtn"));   // after the advert's countdown
    ASSERT_TRUE(StepUntil(t, [&] { return ctrl.GameState == GameState::GameRevive; }, "the advert revive"));
    EXPECT_EQ(ctrl.BloodValue(), 3);
    EXPECT_FALSE(ui.IsOpen(PanelType::DiePanel));

    // From here the bot plays through the touch input to the song's end.
    AutoPlay::Instance().enabled = true;
    ASSERT_TRUE(TapWhenShown(t, "StartBtn"));
    ASSERT_TRUE(StepUntil(t, [&] { return ctrl.GameState == GameState::GameEnd; }, "the song's end", 90));
    EXPECT_TRUE(t.log().HasPrefix(LogType::Log, "run end: song 1045"));
    EXPECT_EQ(ctrl.StarCount(), 3);
    // The first finished run shows no interstitial: the results are asked for at once.
    t.Step(5);
    EXPECT_FALSE(ui.IsOpen(PanelType::GamePanel));
    EXPECT_TRUE(t.log().Has(LogType::Error, "the config is not in dic: CelebratePanel") ||
                ui.IsOpen(PanelType::CelebratePanel));
    EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 1);
    EXPECT_EQ(UserDataManager::Instance().NewPlayer(), 1);
}
