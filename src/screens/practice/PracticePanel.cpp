/*
 * Lets the player choose a section and speed of one song, then hands both to PracticeLoop. Show
 * leaves the song id in a file-level variable and opens the panel; OnOpenPanel picks it up, clears
 * the old state and asks for the sound. OnSongReady then sets length_, which is the switch for the
 * whole screen: while it is 0, Select and the start button do nothing and Redraw shows the loading
 * text. Drags on the strip go through TimeAt into Select, and changes to the section or speed end
 * in Redraw.
 */
#include "screens/practice/PracticePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Common.h"
#include "core/EventTriggerListener.h"
#include "data/SongConfigScriptObject.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/ui/Camera.h"
#include "gameplay/AudioManager.h"
#include "gameplay/PracticeLoop.h"
#include "screens/ScreenTools.h"
#include "screens/practice/WaveStrip.h"
#include "services/ConfigData.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// Carries the song id from Show to OnOpenPanel, because OpenPanel takes just a panel type.
int g_showSong = -1;
// A section of 16 beats to begin with, a third into the song.
constexpr int kFirstBeats = 16;
}  // namespace

void PracticePanel::Show(int songId) {
    // Must be set before OpenPanel, since OnOpenPanel reads it.
    g_showSong = songId;
    UIPanelManager::Instance().OpenPanel(PanelType::PracticePanel);
}

void PracticePanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    startBtn = Item<Button>("StartBtn");
    slowerBtn = Item<Button>("SlowerBtn");
    fasterBtn = Item<Button>("FasterBtn");
    songNameText = Item<Text>("SongName");
    rangeText = Item<Text>("RangeText");
    speedText = Item<Text>("SpeedText");
    waveImage = Item<RawImage>("Wave");
    selectionTrans = Item<RectTransform>("Selection");
    screens::Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    screens::Bind(startBtn, [this] { OnHandleStartBtn(); });
    screens::Bind(slowerBtn, [this] { ChangeSpeed(-1); });
    screens::Bind(fasterBtn, [this] { ChangeSpeed(1); });
    if (RawImage* wave = waveImage.Get()) {
        EventTriggerListener* drag = EventTriggerListener::Get(wave->gameObject());
        // The press fixes one end of the section and the drag moves the other. dragFrom_ keeps the
        // raw, unsnapped time, so repeated snapping cannot make the fixed end creep during a drag.
        drag->OnEventPointerDown = [this](PointerEventData& e) {
            dragFrom_ = TimeAt(e.position);
            Select(dragFrom_, dragFrom_);
        };
        drag->OnEventDrag = [this](PointerEventData& e) { Select(dragFrom_, TimeAt(e.position)); };
    }
}

void PracticePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    songId_ = g_showSong;
    // Zero marks the song as not loaded. It has to be reset before Redraw, or the previous song's
    // section would be shown under the new title.
    length_ = 0;
    chart_.clear();
    if (std::vector<SongConfig>* chart = SongConfigScriptObject::Instance().GetSongConfigArr(songId_)) chart_ = *chart;
    if (Text* t = songNameText.Get()) t->text = ConfigData::Instance().GetSongName(songId_) + " · 练习";
    if (RawImage* wave = waveImage.Get()) wave->texture = nullptr;
    Redraw();
    int id = songId_;
    // As a run fetches a song: the download screen shows it coming and closes on the answer.
    UIPanelManager::Instance().OpenPanel(PanelType::DownLoadPanel);
    // The id is captured by value and compared with songId_ when the answer comes, so a late
    // answer for an earlier song cannot fill the screen after it was opened for another one.
    AudioManager::Instance().LoadAudio(id, IntCallBack([this, id](int got) {
                                           if (got == id && id == songId_) OnSongReady();
                                       }),
                                       CallBack([this] { UIPanelManager::Instance().ClosePanel(PanelType::PracticePanel); }));
}

void PracticePanel::OnSongReady() {
    AudioSource* music = AudioManager::Instance().audioSource.Get();
    std::shared_ptr<AudioClip> clip = music ? music->clip() : nullptr;
    // On this return length_ stays 0, so ready() remains false and the start button has no effect.
    if (!clip || !clip->pcm() || chart_.empty()) {
        Log::Error("the passage cannot be practised: no sound or chart for song " + std::to_string(songId_));
        return;
    }
    length_ = clip->length();
    // The bpm field is used as the length of a beat in seconds, not as beats per minute. With 0.5,
    // the first section of 16 beats is 8 seconds long; a value of zero or less falls back to 0.5.
    beat_ = chart_.front().bpm > 0 ? chart_.front().bpm : 0.5;
    origin_ = chart_.front().time;
    if (RawImage* wave = waveImage.Get())
        wave->texture = Texture::FromRGBA(StripWidth, StripHeight,
                                          WaveStrip::Draw(*clip->pcm(), chart_, length_, StripWidth, StripHeight));
    // In a 180-second song with 0.5-second beats this asks for 60 to 68 seconds, before snapping.
    double a = length_ / 3;
    Select(a, a + kFirstBeats * beat_);
}

// Converts the screen point to the strip's local space and takes its height as a share of the
// song, bottom being the start. With a rect from y -400 and 800 high, local y 200 gives 600 / 800
// = 0.75, or 135 seconds of a 180-second song. Points outside the strip clamp to the start or end.
double PracticePanel::TimeAt(Vector2 screen) const {
    RawImage* wave = waveImage.Get();
    Camera* cam = Common::UICamera();
    if (!wave || !cam || length_ <= 0) return 0;
    RectTransform* rt = wave->gameObject()->transform();
    Vector2 local = rt->InverseTransformPoint(cam->ScreenToWorldPoint(screen));
    Rect r = rt->rect();
    double share = r.height > 0 ? (local.y - r.y) / r.height : 0;
    return std::clamp(share, 0.0, 1.0) * length_;
}

void PracticePanel::Select(double a, double b) {
    if (length_ <= 0) return;
    // Dragging downwards gives the ends in reverse, so they are ordered before snapping and the
    // length checks.
    if (a > b) std::swap(a, b);
    a = std::max(PracticeLoop::SnapToBeat(a, beat_, origin_), 0.0);
    b = PracticeLoop::SnapToBeat(b, beat_, origin_);
    // At least a bar, and inside the song.
    double bar = PracticeLoop::BeatsPerBar * beat_;
    // A plain press arrives with a equal to b, and this widens it to the shortest allowed section.
    if (b - a < std::max(bar, PracticeLoop::MinSection)) b = a + std::max(bar, PracticeLoop::MinSection);
    // A section running past the end is pinned there and its start moved back if it became too
    // short. With a 2-second minimum in a 180-second song, 179 to 181 becomes 178 to 180. These
    // ends need not lie on a beat, and a song shorter than the minimum is taken whole.
    if (b > length_) {
        b = length_;
        a = std::max(0.0, std::min(a, b - std::max(bar, PracticeLoop::MinSection)));
    }
    from_ = a;
    to_ = b;
    Redraw();
}

void PracticePanel::ChangeSpeed(int steps) {
    screens::Click();
    // OnOpenPanel does not reset speed_, so a chosen speed carries over to the next opening of
    // this panel.
    speed_ = PracticeLoop::SnapSpeed(speed_ + float(steps) * PracticeLoop::SpeedStep);
    Redraw();
}

void PracticePanel::Redraw() {
    char line[64];
    std::snprintf(line, sizeof line, "%d %%", int(std::lround(speed_ * 100)));
    if (Text* t = speedText.Get()) t->text = line;
    if (length_ > 0)
        std::snprintf(line, sizeof line, "A %.1f 秒 — B %.1f 秒", from_, to_);
    else
        std::snprintf(line, sizeof line, "正在载入歌曲…");
    if (Text* t = rangeText.Get()) t->text = line;
    if (RectTransform* sel = selectionTrans.Get()) {
        // The anchors are shares of the strip's height: 60 to 68 seconds of 180 gives about 0.33
        // to 0.38. With both offsets at zero the marker fills exactly that band, whatever size the
        // strip has on screen.
        float a = length_ > 0 ? float(from_ / length_) : 0, b = length_ > 0 ? float(to_ / length_) : 0;
        sel->SetAnchors({0, a}, {1, b});
        sel->SetOffsetMin({0, 0});
        sel->SetOffsetMax({0, 0});
        screens::SetActive(sel->gameObject(), length_ > 0);
    }
    // The small margin absorbs float rounding, so a speed that lands a hair off the limit still
    // disables its button.
    if (Button* b = slowerBtn.Get()) b->interactable = speed_ > PracticeLoop::MinSpeed + 1e-3f;
    if (Button* b = fasterBtn.Get()) b->interactable = speed_ < PracticeLoop::MaxSpeed - 1e-3f;
}

void PracticePanel::OnHandleStartBtn() {
    screens::Click();
    if (length_ <= 0) return;
    // The screens are closed before Begin, including the song list and home screen that may lie
    // behind this one.
    UIPanelManager::Instance().ClosePanel(PanelType::PracticePanel);
    UIPanelManager::Instance().ClosePanel(PanelType::SongPanel);
    UIPanelManager::Instance().ClosePanel(PanelType::MainPanel);
    PracticeLoop::Instance().Begin(songId_, {from_, to_, speed_});
}

void PracticePanel::OnHandleCloseBtn() {
    screens::Click();
    UIPanelManager::Instance().ClosePanel(PanelType::PracticePanel);
}
