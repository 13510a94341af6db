#include "screens/setting/SettingPanel.h"

#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "gameplay/PlayerSwitches.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";

void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get()) b->onClick.AddListener(std::move(onClick));
}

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
}

void SettingPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    Redraw();
}

void SettingPanel::OnHandleMusicBtn() {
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
}
