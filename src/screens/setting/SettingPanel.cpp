/*
 * Shows the player's switches and run settings, and moves the save out to a file and back in.
 * Handlers change the state elsewhere, through PlayerSwitches, the shared run settings binding or
 * SaveTransfer, and then call Redraw, which reads the values again. The panel keeps no copy of
 * them, so a handler that changes a setting without a Redraw would leave the old picture on
 * screen.
 */
#include "screens/setting/SettingPanel.h"

#include <filesystem>

#include "data/SaveTransfer.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "screens/ScreenTools.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "gameplay/AudioRoutes.h"
#include "gameplay/PlayerSwitches.h"
#include "gameplay/RunSettings.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";

// A button absent from the layout is skipped, and the rest of the screen still works.
void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get()) b->onClick.AddListener(std::move(onClick));
}

// Exactly 1 shows as on; other values show as off.
void ShowSwitch(const Handle<Button>& button, int32_t value) {
    Button* b = button.Get();
    Image* image = b ? b->gameObject()->GetComponent<Image>() : nullptr;
    if (!image) return;
    image->sprite = AtlasManager::Instance().LoadSprite(SettingPanel::AtlasName,
                                                        value == 1 ? SettingPanel::OnSprite : SettingPanel::OffSprite);
}
}  // namespace

void SettingPanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    soundBtn = Item<Button>("SoundBtn");
    vibrationBtn = Item<Button>("VibrateBtn");
    musicBtn = Item<Button>("MusicBtn");
    versionText = Item<Text>("VersionText");
    Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    Bind(soundBtn, [this] { OnHandleSoundBtn(); });
    Bind(vibrationBtn, [this] { OnHandleVibrateBtn(); });
    Bind(musicBtn, [this] { OnHandleMusicBtn(); });
    judgeBtn = Item<Button>("JudgeBtn");
    scrollDownBtn = Item<Button>("ScrollDownBtn");
    scrollUpBtn = Item<Button>("ScrollUpBtn");
    scrollText = Item<Text>("ScrollText");
    // Redraw is passed along as the callback because these three buttons have no handlers in this
    // class.
    screens::BindRunSettings(judgeBtn, scrollDownBtn, scrollUpBtn, [this] { Redraw(); });
    exportBtn = Item<Button>("ExportBtn");
    importBtn = Item<Button>("ImportBtn");
    Bind(exportBtn, [this] { OnHandleExportBtn(); });
    Bind(importBtn, [this] { OnHandleImportBtn(); });
}

void SettingPanel::OnHandleExportBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    AudioRoutes::RegisterSavedParts();
    // The folder is made ready before Export writes into it.
    MakeDirectories(SaveTransfer::ExportFolder());
    SaveTransfer::Result r = SaveTransfer::Export(SaveTransfer::ExportFolder());
    if (r.ok) {
        Log::Info("export-save: " + r.detail);
        // The tip shows the bare file name, without the folder, to stay short.
        screens::ShowTip(r.tip + std::string("：") + std::filesystem::path(r.path).filename().string());
    } else {
        Log::Error("export-save: " + r.detail);
        screens::ShowTip(r.tip);
    }
}

void SettingPanel::OnHandleImportBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    AudioRoutes::RegisterSavedParts();
    // The player does not pick a file: the one NewestIn returns is imported, and an empty path
    // means there was none.
    std::string path = SaveTransfer::NewestIn(SaveTransfer::ExportFolder());
    if (path.empty()) {
        Log::Info("import-save: no velmora-save-*.json in " + SaveTransfer::ExportFolder());
        screens::ShowTip(SaveTransfer::NoFileTip);
        return;
    }
    SaveTransfer::Result r = SaveTransfer::Import(path);
    if (r.ok)
        Log::Info("import-save: " + r.detail);
    else
        Log::Error("import-save: refused " + r.path + ": " + r.detail);
    screens::ShowTip(r.tip);
    // An import can replace the values behind the switches, so they are drawn again. After a
    // refusal this just repaints the current state.
    Redraw();
}

void SettingPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    Redraw();
}

void SettingPanel::OnHandleMusicBtn() {
    // The press comes first, because Redraw takes the new value from the save.
    PlayerSwitches::PressMusic();
    Redraw();
}

void SettingPanel::OnHandleSoundBtn() {
    PlayerSwitches::PressSound();
    Redraw();
}

void SettingPanel::OnHandleVibrateBtn() {
    PlayerSwitches::PressVibrate();
    Redraw();
}

void SettingPanel::OnHandleCloseBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    UIPanelManager::Instance().ClosePanel(PanelType::SettingPanel);
}

void SettingPanel::Redraw() {
    if (Text* t = versionText.Get()) t->text = Application::version();
    UserDataManager& save = UserDataManager::Instance();
    ShowSwitch(musicBtn, save.Music());
    ShowSwitch(soundBtn, save.Sound());
    ShowSwitch(vibrationBtn, save.Vibrate());
    // The judge mode is not a 0 or 1 value like the switches above, so it is mapped: Precise shows
    // as on, any other mode as off.
    ShowSwitch(judgeBtn, RunSettings::Mode() == JudgeMode::Precise ? 1 : 0);
    if (Text* t = scrollText.Get()) t->text = screens::ScrollSpeedText();
}
