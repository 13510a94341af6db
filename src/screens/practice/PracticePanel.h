#pragma once
// Picking a passage to practise: the song drawn as a strip (WaveStrip) with its tiles; the player
// drags over the strip to choose A and B (both on the song's beats), sets the speed (50-100 %
// in 5 % steps) and starts the loop (PracticeLoop). Opened from the results screen and the song
// cards with Show(songId); the song's sound is fetched as a run fetches it. Main thread only.
#include <memory>
#include <vector>

#include "data/SongConfig.h"
#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class PracticePanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn, startBtn, slowerBtn, fasterBtn;   // "CloseBtn", "StartBtn", "SlowerBtn", "FasterBtn"
    engine::Handle<engine::Text> songNameText, rangeText, speedText;           // "SongName", "RangeText", "SpeedText"
    engine::Handle<engine::RawImage> waveImage;                                 // "Wave"
    engine::Handle<engine::RectTransform> selectionTrans;                       // "Selection"

    static constexpr int StripWidth = 240, StripHeight = 1024;   // pixels of the strip's picture

    void OnAwaken() override;
    void OnOpenPanel() override;

    // Opens the screen for a song.
    static void Show(int songId);

    void OnHandleStartBtn();
    void OnHandleCloseBtn();
    void ChangeSpeed(int steps);
    // A drag over the strip from song time `a` to `b` (either order), snapped to beats.
    void Select(double a, double b);
    // The song time under a screen point (pixels, lower-left origin) on the strip.
    double TimeAt(engine::Vector2 screen) const;

    int songId() const { return songId_; }
    double from() const { return from_; }
    double to() const { return to_; }
    float speed() const { return speed_; }
    bool ready() const { return length_ > 0; }

private:
    void OnSongReady();
    void Redraw();

    int songId_ = -1;
    double length_ = 0;       // seconds of the song (0 until its sound is there)
    double beat_ = 0.5, origin_ = 0;
    double from_ = 0, to_ = 0;
    double dragFrom_ = 0;
    float speed_ = 0.75f;
    std::vector<SongConfig> chart_;
};
