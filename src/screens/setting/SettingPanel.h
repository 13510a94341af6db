#pragma once
// The settings tab: switches for music, sound effects and vibration, and the game's version.
// Each switch shows "on" only for a stored 1; any other value shows "off" and a press makes it 1
// from 0 and 0 from anything else. Every switch is stored the moment it is pressed. The click
// plays before the change, so turning sound off still clicks and turning it on is silent.
// Export writes the player's whole record to "velmora-save-<date>.json" in the export folder;
// import takes the newest such file back, replacing the record only once the file is checked.
// Main thread only.
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class SettingPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;       // "CloseBtn"
    engine::Handle<engine::Button> soundBtn;       // "SoundBtn"
    engine::Handle<engine::Button> judgeBtn;        // "JudgeBtn": precise judging for the next run
    engine::Handle<engine::Button> scrollDownBtn;   // "ScrollDownBtn" / "ScrollUpBtn": tile spacing in tenths
    engine::Handle<engine::Button> scrollUpBtn;
    engine::Handle<engine::Text> scrollText;        // "ScrollText": "1.0x"
    engine::Handle<engine::Button> vibrationBtn;   // "VibrateBtn"
    engine::Handle<engine::Button> musicBtn;       // "MusicBtn"
    engine::Handle<engine::Text> versionText;      // "VersionText"
    engine::Handle<engine::Button> exportBtn;      // "ExportBtn": the whole record to a file
    engine::Handle<engine::Button> importBtn;      // "ImportBtn": the newest exported file back

    static constexpr const char* AtlasName = "SettingPanel";
    static constexpr const char* OnSprite = "MT010_Btn_002a";
    static constexpr const char* OffSprite = "MT010_Btn_002b";

    void OnAwaken() override;
    void OnOpenPanel() override;

    void OnHandleMusicBtn();
    void OnHandleSoundBtn();
    void OnHandleVibrateBtn();
    void OnHandleCloseBtn();
    // The record goes to (or comes from) the export folder; the player is told how it went.
    void OnHandleExportBtn();
    void OnHandleImportBtn();
    void Redraw();
};
