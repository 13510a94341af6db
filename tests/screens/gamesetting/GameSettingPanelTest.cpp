/*
 * Tests the settings sheet through the panel manager and the user record. The fixture opens the
 * sheet before each test and keeps a pointer to its panel; the tests then press its buttons or tap
 * the screen. Results show in the knob positions, the stored values and the number of writes to
 * the user data file. The last test comes in through the pause menu instead and records the
 * commands sent to the run.
 */
#include <gtest/gtest.h>

#include "data/JsonDataTool.h"
#include "data/UserDataManager.h"
#include "gameplay/RunLink.h"
#include "screens/game/GamePanel.h"
#include "screens/gamesetting/GameSettingPanel.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
class GameSettingPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Step();
        UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::GameSettingPanel);
        sheet = logic ? dynamic_cast<GameSettingPanel*>(logic->uiPanel.get()) : nullptr;
        ASSERT_NE(sheet, nullptr);
    }
    // The pause menu test stores a lambda that captures a local vector by reference; the reset
    // drops it so that no later call reaches the dead vector.
    void TearDown() override { RunLink::Reset(); }
    // A switch button's first child is its knob, at local x 46 for on and -46 for off. Tests
    // compare exactly and straight after a press, so a sliding knob would fail them.
    static float Knob(const Handle<Button>& button) {
        return button->gameObject()->GetChild(0)->transform()->localPosition().x;
    }
    bool Open() { return UIPanelManager::Instance().IsOpen(PanelType::GameSettingPanel); }
    static int64_t Writes() { return JsonDataTool::WriteCount(UserDataManager::FileName); }
    UserData& record() { return UserDataManager::Instance().Record(); }
    TestHost host;
    // Not owned. Tests go on using it after closing and reopening the sheet, which relies on the
    // same panel object being kept.
    GameSettingPanel* sheet = nullptr;
};
}  // namespace

TEST_F(GameSettingPanelTest, KnobsSitRightForOnAndLeftForOffWhenTheSheetOpens) {
    record().sound = 0;
    record().music = 1;
    record().vibrate = 1;
    // Already open from SetUp: opening again must make the knobs follow the values just put in the
    // record.
    UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
    EXPECT_EQ(Knob(sheet->soundBtn), -46);
    EXPECT_EQ(Knob(sheet->musicBtn), 46);
    EXPECT_EQ(Knob(sheet->vibrationBtn), 46);
    sheet->soundBtn->Press();
    EXPECT_EQ(Knob(sheet->soundBtn), 46);
    EXPECT_EQ(UserDataManager::Instance().Sound(), 1);
}

TEST_F(GameSettingPanelTest, TwoQuickVibrationPressesWriteTwiceAndEndWhereTheyBegan) {
    host.Step();
    int64_t before = Writes();
    sheet->vibrationBtn->Press();
    EXPECT_EQ(UserDataManager::Instance().Vibrate(), 0);
    EXPECT_EQ(Knob(sheet->vibrationBtn), -46);
    host.Step();
    sheet->vibrationBtn->Press();
    host.Step();
    EXPECT_EQ(UserDataManager::Instance().Vibrate(), 1);
    EXPECT_EQ(Knob(sheet->vibrationBtn), 46);
    // Two writes although vibration went 1, 0, 1 and ended unchanged: each press has to reach the
    // file.
    EXPECT_EQ(Writes(), before + 2);
}

TEST_F(GameSettingPanelTest, CloseOKAndAClickBesideTheSheetEachCloseItAndStoreNothing) {
    host.Step();
    int64_t before = Writes();
    sheet->closeBtn->Press();
    EXPECT_FALSE(Open());
    UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
    sheet->okBtn->Press();
    EXPECT_FALSE(Open());
    UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
    host.Step();
    host.Tap(540, 1800);   // the dimmed area under the sheet
    host.Step(2);
    EXPECT_FALSE(Open());
    UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
    host.Step();
    host.Tap(540, 700);    // the sheet itself (its title) is no way out
    host.Step(2);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Writes(), before);
}

TEST_F(GameSettingPanelTest, ThePauseMenuOpensTheSheetOverItAndTheRunStaysPausedBeneath) {
    // SetUp left the sheet open; it is closed here so that the later check proves the menu button
    // opened it.
    UIPanelManager::Instance().ClosePanel(PanelType::GameSettingPanel);
    std::vector<RunCommand> commands;
    RunLink::Reset();
    RunLink::command = [&](RunCommand c) { commands.push_back(c); };
    RunLink::showBanner = [](bool) {};
    UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
    auto* hud = dynamic_cast<GamePanel*>(UIPanelManager::Instance().GetLogic(PanelType::GamePanel)->uiPanel.get());
    ASSERT_NE(hud, nullptr);
    hud->SetBtnState(false);
    hud->OnHandlePauseBtn();
    host.Step();
    ASSERT_TRUE(host.TapObject("SettingBtn"));
    host.Step(2);
    EXPECT_TRUE(Open());
    sheet->musicBtn->Press();
    EXPECT_EQ(UserDataManager::Instance().Music(), 0);
    ASSERT_TRUE(host.TapObject("OKBtn"));
    host.Step(2);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(hud->pauseBGObj->activeInHierarchy()) << "back on the pause menu";
    // One Pause in total: opening the sheet, switching the music and pressing OK must send the run
    // nothing more.
    EXPECT_EQ(commands, std::vector<RunCommand>{RunCommand::Pause});
}
