#include <gtest/gtest.h>

#include "data/UserDataManager.h"
#include "gameplay/GameplayTestSupport.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "screens/celebrate/CelebratePanel.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace playtest;
using engine::LogType;

namespace {
class GameLinksTest : public RunFixture {
public:
    // The cast is unchecked, so the installed SDK must be a StandInAdvertSdk.
    ads::StandInAdvertSdk& adverts() { return static_cast<ads::StandInAdvertSdk&>(ads::Sdk()); }
    bool ResultsAsked() { return UIPanelManager::Instance().IsOpen(PanelType::CelebratePanel); }
    // A short run quit from the pause menu, after `finished` runs were already finished.
    void EndARun(int finished) {
        // Raises the stored count first: with 5, ending the run below makes it 6.
        for (int i = 0; i < finished; ++i) UserDataManager::Instance().UpdatePlayGameCount();
        // A failed assertion here leaves only this helper; the calling test still goes on.
        ASSERT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(2, 11, 1)}));
        Start();
        host->Step(60);
        ctrl().OnHandleGameState(GameState::GamePause);
        ctrl().OnHandleGameState(GameState::GameEnd);
    }
};
}  // namespace

TEST_F(GameLinksTest, TheSixthFinishedRunShowsAnInterstitialBeforeTheResults) {
    EndARun(5);
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 200, "the interstitial"));
    EXPECT_FALSE(ResultsAsked());
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::GamePanel));
    // The condition does the pressing itself, retried until PressClose reports success.
    ASSERT_TRUE(host->RunUntil([&] { return adverts().PressClose(); }, 1000, "the interstitial's close button"));
    host->Step(2);
    EXPECT_TRUE(ResultsAsked());
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::GamePanel));
    EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 6);
}

TEST_F(GameLinksTest, AFailingInterstitialStillReachesTheResultsOnce) {
    adverts().options().fillNone = true;
    // Dropped after fillNone is set, so an advert obtained earlier cannot be shown instead.
    ADManager::Instance()->interstitialAd.reset();
    EndARun(5);
    ASSERT_TRUE(host->RunUntil([&] { return ResultsAsked(); }, 200, "the results"));
    // Extra frames give a late card or waiting panel time to show up.
    host->Step(30);
    EXPECT_FALSE(adverts().CardShown());
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::WaitingPanel));
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::GamePanel));
    // The results banked this run, once.
    BaseLogic* results = UIPanelManager::Instance().GetLogic(PanelType::CelebratePanel);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(ctrl().BankedRun(), ctrl().RunID());
}

TEST_F(GameLinksTest, TheFirstRunNeverShowsOne) {
    EndARun(0);
    host->Step(60);
    EXPECT_FALSE(adverts().CardShown());
    EXPECT_TRUE(ResultsAsked());
}
