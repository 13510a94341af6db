/*
 * Shows the state of the shared Calibration test and passes the player's button presses on to it.
 * Opening the panel begins the sound test and subscribes OnUpdaten to the frame updates, which
 * then copies the test's state into the texts and the flash. Follow is the one place that
 * subscribes or unsubscribes, and closing, disposal and destruction all go through it.
 */
#include "screens/calibrate/CalibratePanel.h"

#include <cstdio>

#include "core/MonoUpdateManager.h"
#include "gameplay/AudioManager.h"
#include "gameplay/Calibration.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";
}  // namespace

// The update callback holds this panel's pointer, so it must be gone before the object is.
CalibratePanel::~CalibratePanel() { Follow(false); }

void CalibratePanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    againBtn = Item<Button>("AgainBtn");
    titleText = Item<Text>("Title");
    hintText = Item<Text>("Hint");
    beatText = Item<Text>("Beat");
    statusText = Item<Text>("Status");
    flashImage = Item<Image>("Flash");
    pulseImage = Item<Image>("Pulse");
    if (Button* b = closeBtn.Get())
        b->onClick.AddListener([] {
            AudioManager::Instance().PlayAudio(kClick);
            // Stops the measurement before the screen showing it goes away.
            Calibration::Instance().Cancel();
            UIPanelManager::Instance().ClosePanel(PanelType::CalibratePanel);
        });
    if (Button* b = againBtn.Get())
        b->onClick.AddListener([] {
            AudioManager::Instance().PlayAudio(kClick);
            Calibration::Instance().Begin(Calibration::Kind::Audio);
        });
}

void CalibratePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    // The player came here to measure: the sound test starts at once.
    Calibration::Instance().Begin(Calibration::Kind::Audio);
    Follow(true);
    // Draws once now, so the first view doesn't show stale text until the next update.
    OnUpdaten();
}

void CalibratePanel::Follow(bool on) {
    // Makes repeated calls harmless: ClosePanel, Dispose and the destructor may all ask to stop,
    // yet the callback is removed once.
    if (on == following_) return;
    following_ = on;
    if (on) MonoUpdateManager::RegisterUpdate(CallBack(this, &CalibratePanel::OnUpdaten));
    else MonoUpdateManager::RemoveUpdate(CallBack(this, &CalibratePanel::OnUpdaten));
}

void CalibratePanel::OnUpdaten() {
    const Calibration& test = Calibration::Instance();
    bool audio = test.kind == Calibration::Kind::Audio;
    // Finished is tested first, since kind still names a round after the test is over.
    if (Text* t = hintText.Get())
        t->text = test.Finished() ? "校准已保存，游戏将按此对齐音乐与画面"
                  : audio         ? "听着节拍，在每一拍时点击屏幕"
                                  : "看着闪光，在每次闪光时点击屏幕";
    if (Text* t = beatText.Get()) {
        char line[32];
        if (test.Running())
            std::snprintf(line, sizeof line, "%d / %d", test.BeatsPlayed(), Calibration::Beats);
        else
            line[0] = 0;
        t->text = line;
    }
    if (Text* t = statusText.Get()) t->text = test.Status();
    bool flash = test.FlashOn();
    // Only the alpha changes; the tint set on the image stays.
    if (Image* img = flashImage.Get()) img->color.a = flash ? 0.85f : 0;
}

void CalibratePanel::ClosePanel() {
    Follow(false);
    BasePanel::ClosePanel();
}

void CalibratePanel::Dispose() {
    Follow(false);
    BasePanel::Dispose();
}
