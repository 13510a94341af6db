/*
 * Presses the buttons of the common bar and checks which screens open or close, which tab is
 * marked and what totals the bar shows. Before each test the fixture opens the bar and then the
 * main panel on top of the home fixture's host. Balance changes go into the save and are read back
 * from the bar's labels, so the tests cover the link between the two as well as the buttons.
 */
#include <gtest/gtest.h>

#include "core/Common.h"
#include "screens/HomeTestSupport.h"
#include "screens/celebrate/CelebratePanel.h"
#include "screens/common/CommonPanel.h"
#include "screens/lack/LackPanel.h"

using namespace hometest;
using engine::LogType;

namespace {
class CommonPanelTest : public HomeFixture {
public:
    void SetUp() override {
        // The base goes first, since Open works on what it sets up. If the bar is missing, the
        // ASSERT below fails SetUp and the test body does not run, which is why the tests can use
        // bar() unchecked.
        HomeFixture::SetUp();
        Open(PanelType::CommonPanel);
        Open(PanelType::MainPanel);
        ASSERT_NE(bar(), nullptr);
    }
    CommonPanel* bar() { return PanelOf<CommonPanel>(PanelType::CommonPanel); }
    // The order matters: ExpectSelected counts into this list from 1, so 2 is the song tab and 4
    // the settings.
    std::vector<engine::Handle<engine::Button>> Tabs() {
        return {bar()->homeBtn, bar()->songBtn, bar()->shopBtn, bar()->settingBtn};
    }
    // Tab k (1-based) alone shows the selected sprite, and the marker sits in it.
    void ExpectSelected(int k) {
        auto tabs = Tabs();
        for (int i = 1; i <= 4; ++i)
            EXPECT_TRUE(ShowsSprite(ImageOf(tabs[size_t(i - 1)]), "Main", i == k ? "M_Btn_003a" : "M_Btn_003b")) << i;
        // The marker moves by changing its parent, so the same offset is right under whichever tab
        // holds it.
        EXPECT_EQ(bar()->pointTrans->gameObject()->parent(), tabs[size_t(k - 1)]->gameObject());
        EXPECT_EQ(bar()->pointTrans->anchoredPosition(), engine::Vector2(80, 52));
    }
};
}  // namespace

TEST_F(CommonPanelTest, TotalsFollowEveryChangeEvenWhileTheBarIsHidden) {
    EXPECT_EQ(bar()->goldText->text, "0");
    save().UpdateGold(1234);
    EXPECT_EQ(bar()->goldText->text, "1234");
    UIPanelManager::Instance().ClosePanel(PanelType::CommonPanel);
    save().UpdateDiamond(56);
    // 1234 - 1235 = -1: a total may fall below zero and is shown with its sign. The labels are
    // read while the bar is still closed, so they follow the save without a reopening.
    save().UpdateGold(-1235);
    EXPECT_EQ(bar()->diamondText->text, "56");
    EXPECT_EQ(bar()->goldText->text, "-1");
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

TEST_F(CommonPanelTest, TabsOpenTheirScreensAndHomeComesBackToTheFront) {
    bar()->songBtn->Press();
    ExpectSelected(2);
    ASSERT_TRUE(IsOpen(PanelType::SongPanel));
    auto* songScreen = UIPanelManager::Instance().GetLogic(PanelType::SongPanel)->uiPanel->panelObj.Get();
    auto* homeScreen = UIPanelManager::Instance().GetLogic(PanelType::MainPanel)->uiPanel->panelObj.Get();
    // A later sibling lies in front. Home returns by moving past the song screen, not by closing
    // it.
    EXPECT_GT(songScreen->GetSiblingIndex(), homeScreen->GetSiblingIndex());
    bar()->homeBtn->Press();
    ExpectSelected(1);
    EXPECT_TRUE(IsOpen(PanelType::SongPanel));   // still open underneath
    EXPECT_GT(homeScreen->GetSiblingIndex(), songScreen->GetSiblingIndex());
    EXPECT_EQ(Heard("Click_002"), 2);
    // The shop and settings tabs: their screen, or the notice that it is coming.
    bar()->settingBtn->Press();
    ExpectSelected(4);
    EXPECT_TRUE(IsOpen(PanelType::SettingPanel) || !tips.empty());
    // Gold and diamonds lead to the shortage offer.
    bar()->goldBtn->Press();
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    // Closed in between, so that the second check shows the diamond button opening the offer by
    // itself.
    UIPanelManager::Instance().ClosePanel(PanelType::LackPanel);
    bar()->diamondBtn->Press();
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
}

TEST_F(CommonPanelTest, ClosingTheBarClosesTheTabScreensButNotTheOffer) {
    bar()->songBtn->Press();
    bar()->goldBtn->Press();
    UIPanelManager::Instance().ClosePanel(PanelType::CommonPanel);
    EXPECT_FALSE(IsOpen(PanelType::CommonPanel));
    EXPECT_FALSE(IsOpen(PanelType::MainPanel));
    EXPECT_FALSE(IsOpen(PanelType::SongPanel));
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

TEST_F(CommonPanelTest, HomeAfterAGameKeepsTheTabThatWasSelected) {
    // The song tab is chosen because it is not the first: a bar that fell back to home on
    // reopening would fail the check for tab 2 below.
    bar()->songBtn->Press();
    Playable(1001);
    ctrl().GameReady(1001);
    ASSERT_TRUE(PlayToResults(1001));
    EXPECT_FALSE(IsOpen(PanelType::CommonPanel));
    auto* results = PanelOf<CelebratePanel>(PanelType::CelebratePanel);
    ASSERT_NE(results, nullptr);
    results->homeBtn->Press();
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
    EXPECT_TRUE(IsOpen(PanelType::CommonPanel));
    EXPECT_TRUE(IsOpen(PanelType::MainPanel));
    ExpectSelected(2);
    // The run's winnings are in the bar.
    EXPECT_EQ(bar()->goldText->text, std::to_string(save().TotalGold()));
    // A total above zero shows that the match before it is not just a label still at its starting
    // 0.
    EXPECT_GT(save().TotalGold(), 0);
}
