/*
 * Wires the sheet's buttons to stored settings and draws the switches from those settings.
 * OnAwaken looks the items up and attaches the handlers; each switch handler passes its press to
 * PlayerSwitches and then calls RefreshBtnState, which reads the values back. The panel keeps no
 * copy of a setting, so a new switch needs both a handler and a line in the refresh.
 */
#include "screens/gamesetting/GameSettingPanel.h"

#include "core/EventTriggerListener.h"
#include "data/UserDataManager.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "gameplay/PlayerSwitches.h"
#include "gameplay/RunSettings.h"
#include "screens/ScreenTools.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";

// An item that was not found leaves its handle empty and is skipped. No sound is added here.
void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get()) b->onClick.AddListener(std::move(onClick));
}

// The knob (first child) to its side; the track takes the matching colour. Only a stored 1 is
// on, as on the settings tab and wherever the flags are obeyed.
void ShowSwitch(const Handle<Button>& button, int32_t value, float moveValue) {
    Button* b = button.Get();
    if (!b) return;
    bool on = value == 1;
    SceneObject* obj = b->gameObject();
    // With moveValue 46, a value of 1 puts the knob at x = 46, while 0 or 2 puts it at -46; y and
    // z are set to 0 either way.
    if (SceneObject* knob = obj->GetChild(0)) knob->transform()->SetLocalPosition({on ? moveValue : -moveValue, 0, 0});
    if (Image* track = obj->GetComponent<Image>())
        track->sprite = AtlasManager::Instance().LoadSprite("SettingPanel", on ? "MT010_Track_On" : "MT010_Track_Off");
}
}  // namespace

void GameSettingPanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    okBtn = Item<Button>("OKBtn");
    musicBtn = Item<Button>("MusicBtn");
    soundBtn = Item<Button>("SoundBtn");
    vibrationBtn = Item<Button>("VibrationBtn");
    maskObj = Item<SceneObject>("MaskObj");
    Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    Bind(okBtn, [this] { OnHandleOKBtn(); });
    Bind(musicBtn, [this] { OnHandleMusicBtn(); });
    Bind(soundBtn, [this] { OnHandleSoundBtn(); });
    Bind(vibrationBtn, [this] { OnHandleVibrateBtn(); });
    judgeBtn = Item<Button>("JudgeBtn");
    scrollDownBtn = Item<Button>("ScrollDownBtn");
    scrollUpBtn = Item<Button>("ScrollUpBtn");
    scrollText = Item<Text>("ScrollText");
    // These handles must be filled before this call. The callback is RefreshBtnState because the
    // judge switch and the scroll text are drawn there.
    screens::BindRunSettings(judgeBtn, scrollDownBtn, scrollUpBtn, [this] { RefreshBtnState(); });
    if (SceneObject* mask = maskObj.Get())
        EventTriggerListener::Get(mask)->OnEventPointerClick = [this](PointerEventData&) { OnHandlePointClick(); };
}

void GameSettingPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    // The values may have changed while the sheet was closed, so each opening draws them afresh.
    RefreshBtnState();
}

void GameSettingPanel::OnHandleMusicBtn() {
    PlayerSwitches::PressMusic();
    RefreshBtnState();
}

void GameSettingPanel::OnHandleSoundBtn() {
    PlayerSwitches::PressSound();
    RefreshBtnState();
}

void GameSettingPanel::OnHandleVibrateBtn() {
    PlayerSwitches::PressVibrate();
    RefreshBtnState();
}

void GameSettingPanel::OnHandleCloseBtn() { Close(); }
void GameSettingPanel::OnHandleOKBtn() { Close(); }
void GameSettingPanel::OnHandlePointClick() { Close(); }

// All three ways out end here, so they share one sound and one closing path.
void GameSettingPanel::Close() {
    AudioManager::Instance().PlayAudio(kClick);
    UIPanelManager::Instance().ClosePanel(PanelType::GameSettingPanel);
}

void GameSettingPanel::RefreshBtnState() {
    UserDataManager& save = UserDataManager::Instance();
    ShowSwitch(musicBtn, save.Music(), moveValue);
    ShowSwitch(soundBtn, save.Sound(), moveValue);
    ShowSwitch(vibrationBtn, save.Vibrate(), moveValue);
    // The mode is not a stored 0 or 1, so it is mapped to the 1 that ShowSwitch takes as on.
    ShowSwitch(judgeBtn, RunSettings::Mode() == JudgeMode::Precise ? 1 : 0, moveValue);
    if (Text* t = scrollText.Get()) t->text = screens::ScrollSpeedText();
}
