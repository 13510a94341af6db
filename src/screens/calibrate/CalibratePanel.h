#pragma once
// The tap test screen: the sound test (clicks on the beat) and then the picture test (flashes,
// no sound), the beat count as it goes, the outcome of each round, a button to measure again and
// one to close. The test itself is gameplay/Calibration; this screen starts it as it opens and
// shows it every frame. Main thread only.
#include "core/Delegate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class CalibratePanel : public BasePanel {
public:
    ~CalibratePanel() override;

    engine::Handle<engine::Button> closeBtn;    // "CloseBtn"
    engine::Handle<engine::Button> againBtn;    // "AgainBtn"
    engine::Handle<engine::Text> titleText;     // "Title"
    engine::Handle<engine::Text> hintText;      // "Hint"
    engine::Handle<engine::Text> beatText;      // "Beat"
    engine::Handle<engine::Text> statusText;    // "Status"
    engine::Handle<engine::Image> flashImage;   // "Flash": the picture test's beat
    engine::Handle<engine::Image> pulseImage;   // "Pulse": the glow under the count

    void OnAwaken() override;
    void OnOpenPanel() override;
    void ClosePanel() override;
    void Dispose() override;
    void OnUpdaten();

private:
    void Follow(bool on);
    bool following_ = false;
};
