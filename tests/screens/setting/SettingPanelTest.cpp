/*
 * Drives the settings screen through its buttons and checks the player's record, the sprites shown
 * and the effect on audio, vibration, judging and scroll speed. Each test gets a fresh host with
 * the screen already open, and reads or plants values straight in the record. The in-game settings
 * sheet and the top bar are opened beside it to prove that they share the same switches and the
 * same screen. Export and import go through real files in the export folder.
 */
#include <gtest/gtest.h>

#include "core/VibrateTools.h"
#include "data/JsonDataTool.h"
#include "data/SaveTransfer.h"
#include "engine/FileUtil.h"
#include "screens/tip/TipPanel.h"
#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "gameplay/RunSettings.h"
#include "platform/Vibrator.h"
#include "screens/common/CommonPanel.h"
#include "screens/gamesetting/GameSettingPanel.h"
#include "screens/rate/RatePanel.h"
#include "screens/setting/SettingPanel.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
template <class P>
P* Open(PanelType type) {
    // Opening comes first because the logic is looked up afterwards. The result is null when there
    // is no logic or when its panel is of another type, so callers assert on it.
    UIPanelManager::Instance().OpenPanel(type);
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(type);
    return logic ? dynamic_cast<P*>(logic->uiPanel.get()) : nullptr;
}

// Gives an empty string when the button, its image or the sprite is absent, so a comparison with a
// real sprite name fails instead of crashing.
std::string SpriteOf(const Handle<Button>& button) {
    Image* image = button ? button->gameObject()->GetComponent<Image>() : nullptr;
    return image && image->sprite ? image->sprite->name : "";
}

class SettingPanelTest : public ::testing::Test {
protected:
    // One frame runs before the screen is opened. The fatal assertion keeps the test bodies from
    // using a null panel.
    void SetUp() override {
        host.Step();
        panel = Open<SettingPanel>(PanelType::SettingPanel);
        ASSERT_NE(panel, nullptr);
    }
    UserData& record() { return UserDataManager::Instance().Record(); }
    // Whether an effect started on either effect source since the last call.
    bool EffectPlayed() {
        AudioSource* a = AudioManager::Instance().clipSource.Get();
        AudioSource* b = AudioManager::Instance().soundSource.Get();
        // Both sources are read before either is stopped. Stopping them is what limits the next
        // call to effects started after this one, so a call also serves to discard earlier sounds.
        bool playing = (a && a->isPlaying()) || (b && b->isPlaying());
        if (a) a->Stop();
        if (b) b->Stop();
        return playing;
    }
    TestHost host;
    SettingPanel* panel = nullptr;
};
}  // namespace

TEST_F(SettingPanelTest, EachSwitchShowsOnOnlyForOneAndAPressGivesOneFromZeroAndZeroFromAnythingElse) {
    // Pointers to members let one loop cover three switches: each entry pairs the button on the
    // panel with the field it changes in the record.
    struct Flag {
        const char* name;
        Handle<Button> SettingPanel::*button;
        int32_t UserData::*field;
    };
    const Flag flags[] = {{"music", &SettingPanel::musicBtn, &UserData::music},
                          {"sound", &SettingPanel::soundBtn, &UserData::sound},
                          {"vibrate", &SettingPanel::vibrationBtn, &UserData::vibrate}};
    struct Case {
        int32_t stored;
        const char* shown;
        int32_t afterPress;
        const char* shownAfter;
    };
    // A press is not a plain flip. Stored 1 gives 0 and 0 gives 1, but 2 is shown as off and still
    // becomes 0, so its sprite stays the same and a second press would be needed to switch it on.
    const Case cases[] = {{1, "MT010_Btn_002a", 0, "MT010_Btn_002b"},
                          {0, "MT010_Btn_002b", 1, "MT010_Btn_002a"},
                          {2, "MT010_Btn_002b", 0, "MT010_Btn_002b"},   // a damaged value
                          {-1, "MT010_Btn_002b", 0, "MT010_Btn_002b"}};
    for (const Flag& f : flags)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " stored " + std::to_string(c.stored));
            record().*f.field = c.stored;
            // The field was written behind the screen's back, so the panel is opened again to
            // redraw from the record.
            UIPanelManager::Instance().OpenPanel(PanelType::SettingPanel);
            EXPECT_EQ(SpriteOf(panel->*f.button), c.shown);
            (panel->*f.button)->Press();
            EXPECT_EQ(record().*f.field, c.afterPress);
            EXPECT_EQ(SpriteOf(panel->*f.button), c.shownAfter);
            // The save is written at the end of a frame, so the dirty flag is checked only after a
            // step.
            host.Step();
            EXPECT_FALSE(UserDataManager::Instance().Dirty()) << "stored at the end of the frame";
        }
    EXPECT_EQ(panel->versionText->text, Application::version());
    panel->closeBtn->Press();
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::SettingPanel));
}

TEST_F(SettingPanelTest, SoundOffStillClicksThenEveryButtonAnywhereIsSilentUntilItIsOnAgain) {
    // Discards whatever sounded while the screen was opening, so the next check hears only the
    // press.
    EffectPlayed();
    panel->soundBtn->Press();
    EXPECT_TRUE(EffectPlayed()) << "the click comes before the change";
    EXPECT_EQ(UserDataManager::Instance().Sound(), 0);
    panel->closeBtn->Press();
    host.Step();
    // Reopening shows that the off state comes from the record and not from a sprite left by the
    // press.
    UIPanelManager::Instance().OpenPanel(PanelType::SettingPanel);
    EXPECT_EQ(SpriteOf(panel->soundBtn), "MT010_Btn_002b");

    // From here to the next check no effect is read, so a click from any one of these presses on
    // three different screens would make it fail.
    panel->musicBtn->Press();
    panel->vibrationBtn->Press();
    GameSettingPanel* sheet = Open<GameSettingPanel>(PanelType::GameSettingPanel);
    ASSERT_NE(sheet, nullptr);
    sheet->musicBtn->Press();
    sheet->okBtn->Press();
    RatePanel* rate = Open<RatePanel>(PanelType::RatePanel);
    ASSERT_NE(rate, nullptr);
    rate->btnArr[2]->Press();
    rate->closeBtn->Press();
    host.Step(5);
    EXPECT_FALSE(EffectPlayed()) << "sound off: no screen clicks";

    // This press stores sound on, yet it makes no click itself. With the click coming before the
    // change, it is still judged by the old, silent setting; the close button after it is the
    // first to be heard.
    panel->soundBtn->Press();
    EXPECT_FALSE(EffectPlayed()) << "switching sound on is silent";
    panel->closeBtn->Press();
    EXPECT_TRUE(EffectPlayed());
}

TEST_F(SettingPanelTest, MusicOffMutesTheRunAndThePreviewAndVibrationOffStopsTheVibrator) {
    AudioSource* music = AudioManager::Instance().audioSource.Get();
    AudioSource* preview = AudioManager::Instance().bgmAudioSource.Get();
    // Both sources are needed: one carries the run's music, the other the preview.
    ASSERT_TRUE(music && preview);
    panel->musicBtn->Press();
    EXPECT_TRUE(music->mute());
    EXPECT_TRUE(preview->mute()) << "a preview playing under the settings goes quiet at once";
    panel->musicBtn->Press();
    EXPECT_FALSE(music->mute() || preview->mute());

    platform::Vibrator& device = platform::PlayerActivity::DeviceVibrator();
    // Calls are counted from zero, so one accepted request gives a size of 1 and a refused one
    // leaves it there.
    device.calls.clear();
    VibrateTools::Instance().StartVibrate(20);
    EXPECT_EQ(device.calls.size(), 1u);
    panel->vibrationBtn->Press();
    VibrateTools::Instance().StartVibrate(20);
    EXPECT_EQ(device.calls.size(), 1u) << "vibration off";
    // Only 1 counts as on, for the vibrator as for the sprite. A test for non-zero would let this
    // value through.
    record().vibrate = 2;   // shown off, and obeyed so
    VibrateTools::Instance().StartVibrate(20);
    EXPECT_EQ(device.calls.size(), 1u);
}

TEST_F(SettingPanelTest, TheTopBarsSettingsTabBringsTheScreenBackAfterItWasClosed) {
    panel->closeBtn->Press();
    CommonPanel* bar = Open<CommonPanel>(PanelType::CommonPanel);
    ASSERT_NE(bar, nullptr);
    bar->settingBtn->Press();
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::SettingPanel));
    UIPanelManager::Instance().ClosePanel(PanelType::CommonPanel);
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::SettingPanel)) << "closing the bar closes its tabs";
}

TEST_F(SettingPanelTest, ExportAndImportCarryTheRecordThroughTheExportFolderAndSayHowItWent) {
    TipPanel* tip = Open<TipPanel>(PanelType::TipPanel);
    ASSERT_NE(tip, nullptr);
    // Reads the tip at the time of each call, since the same panel's text is replaced by each
    // action.
    auto tipText = [&] { return tip->tipText ? tip->tipText->text : std::string(); };
    ASSERT_TRUE(panel->importBtn && panel->exportBtn);
    // The export folder holds nothing yet, so the import has to report that before any file is
    // written.
    panel->OnHandleImportBtn();
    EXPECT_EQ(tipText(), SaveTransfer::NoFileTip);

    UserDataManager::Instance().UpdateGold(777);
    panel->OnHandleExportBtn();
    std::string file = SaveTransfer::NewestIn(SaveTransfer::ExportFolder());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(tipText(), std::string(SaveTransfer::ExportedTip) + "：" + std::filesystem::path(file).filename().string());
    // Moves the balance to 77, so that 777 after the import can only come from the file.
    UserDataManager::Instance().UpdateGold(-700);
    panel->OnHandleImportBtn();
    EXPECT_EQ(tipText(), SaveTransfer::ImportedTip);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 777);

    // A damaged file is refused and the balance stays.
    auto text = *ReadFile(file);
    // Cuts ten characters off the end, leaving a file that exists and is found but is incomplete.
    AtomicWriteFile(file, text.substr(0, text.size() - 10), nullptr, false);
    UserDataManager::Instance().UpdateGold(1);
    panel->OnHandleImportBtn();
    EXPECT_EQ(tipText(), SaveTransfer::DamagedTip);
    // 777 from the import plus the 1 just added. A refused import that still applied the file
    // would show 777.
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 778);
}

TEST_F(SettingPanelTest, BothScreensSwitchPreciseJudgingAndStepTheScrollSpeedWithinItsRange) {
    auto* sheet = Open<GameSettingPanel>(PanelType::GameSettingPanel);
    ASSERT_NE(sheet, nullptr);
    // Nothing has been pressed yet, so this pins the mode a fresh record gives.
    EXPECT_EQ(RunSettings::Mode(), JudgeMode::Casual) << "casual until the player chooses";
    panel->judgeBtn->onClick.Invoke();
    EXPECT_EQ(record().judgeMode, 1);
    EXPECT_EQ(RunSettings::Mode(), JudgeMode::Precise);
    // The music switch is still on here and serves as the reference for the on sprite.
    EXPECT_EQ(SpriteOf(panel->judgeBtn), SpriteOf(panel->musicBtn)) << "shown on like any switch that is on";
    sheet->judgeBtn->onClick.Invoke();
    EXPECT_EQ(record().judgeMode, 0) << "the in-game sheet presses the same switch";

    // More presses than the range needs, so the value has to stop at its upper end. The stored
    // number is in tenths: 20 is drawn as 2.0x.
    for (int i = 0; i < 15; ++i) sheet->scrollUpBtn->onClick.Invoke();
    EXPECT_EQ(record().scrollSpeed, 20);
    EXPECT_EQ(sheet->scrollText->text, "2.0x");
    // Pressed on the other screen, which must carry on from the same stored value. It stops at 5,
    // which is a scale of 0.5.
    for (int i = 0; i < 20; ++i) panel->scrollDownBtn->onClick.Invoke();
    EXPECT_EQ(record().scrollSpeed, 5);
    EXPECT_FLOAT_EQ(RunSettings::ScrollScale(), 0.5f);
    // Out of range is not clamped to 20: the scale falls back to 1.0 and not to 2.0.
    record().scrollSpeed = 99;   // a damaged value plays at the song's own speed
    EXPECT_FLOAT_EQ(RunSettings::ScrollScale(), 1.0f);
}
