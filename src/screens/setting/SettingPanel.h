#pragma once
// The settings tab: switches for music, sound effects and vibration, and the game's version.
// Each switch shows "on" only for a stored 1; any other value shows "off" and a press makes it 1
// from 0 and 0 from anything else. Every switch is stored the moment it is pressed. The click
// plays before the change, so turning sound off still clicks and turning it on is silent.
// Main thread only.
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class SettingPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;       // "CloseBtn"
    engine::Handle<engine::Button> soundBtn;       // "SoundBtn"
    engine::Handle<engine::Button> vibrationBtn;   // "VibrateBtn"
    engine::Handle<engine::Button> musicBtn;       // "MusicBtn"
    engine::Handle<engine::Text> versionText;      // "VersionText"

    static constexpr const char* AtlasName = "SettingPanel";
    static constexpr const char* OnSprite = "MT010_Btn_002a";
    static constexpr const char* OffSprite = "MT010_Btn_002b";

    void OnAwaken() override;
    void OnOpenPanel() override;

    void OnHandleMusicBtn();
    void OnHandleSoundBtn();
    void OnHandleVibrateBtn();
    void OnHandleCloseBtn();
    void Redraw();
};
