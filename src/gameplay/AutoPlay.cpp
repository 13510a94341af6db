#include "gameplay/AutoPlay.h"

#include <algorithm>

#include "core/Common.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/audio/Audio.h"
#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "gameplay/BlockManager.h"
#include "gameplay/Calibration.h"
#include "gameplay/GameCtrl.h"

using namespace engine;

namespace {
void FeedTouchAt(int finger, TouchPhase phase, Vector2 screen, double time) {
    Input::FeedTouch(finger, phase, screen, time);
}

// Screen pixels (lower-left origin) of a point of the field's fixed frame (the scene root).
Vector2 SceneToScreen(Vector2 p) {
    RectTransform* scene = Common::SceneTrans();
    Camera* cam = Common::UICamera();
    if (!scene || !cam) return p;
    return cam->WorldToScreenPoint(scene->TransformPoint(p));
}

int FingerOfLane(float x) { return 100 + int((x + 540) / 270); }
}  // namespace

void AutoPlay::FeedIfOn() {
    if (Exists() && Instance().enabled) Instance().Feed();
}

void AutoPlay::Down(int32_t index, double eventTime, double early) {
    BlockBase& tile = *BlockManager::Instance().blockList[size_t(index)];
    int finger = FingerOfLane(tile.XValue());
    // A finger still down in this lane lifts first.
    for (auto it = held_.begin(); it != held_.end();)
        if (it->finger == finger) {
            FeedTouchAt(it->finger, TouchPhase::Ended, it->screen, eventTime);
            it = held_.erase(it);
        } else {
            ++it;
        }
    // On the tile: an early finger lands where its lower edge still is, above the line.
    Vector2 screen = SceneToScreen({tile.XValue(), GameCtrl::Instance().DeadLineY + 1 + float(std::max(0.0, early)) * Common::Speed});
    FeedTouchAt(finger, TouchPhase::Began, screen, eventTime);
    held_.push_back({index, finger, screen, !tile.IsLongHold()});
}

void AutoPlay::FeedCalibration() {
    Calibration& test = Calibration::Instance();
    if (test.Round() != calibrationRound_) {
        calibrationRound_ = test.Round();
        calibrationBeat_ = 0;
    }
    double dt = Time::deltaTime;
    double c0 = test.Clock(), c1 = c0 + dt, frameStart = Time::time - dt;
    // A click is heard the device's delay after it is played; a flash is seen when drawn.
    double late = offsetSeconds + (test.kind == Calibration::Kind::Audio ? engine::Audio::simulatedLatency() : 0);
    while (calibrationBeat_ < Calibration::Beats) {
        double at = test.BeatTime(calibrationBeat_) + late;
        if (at > c1) break;
        ++calibrationBeat_;
        Vector2 screen{Application::screenWidth() * 0.5f, Application::screenHeight() * 0.3f};
        FeedTouchAt(99, TouchPhase::Began, screen, frameStart + std::max(0.0, at - c0));
        FeedTouchAt(99, TouchPhase::Ended, screen, frameStart + std::max(0.0, at - c0));
    }
}

void AutoPlay::Feed() {
    if (Calibration::Exists() && Calibration::Instance().Running()) {
        FeedCalibration();
        return;
    }
    GameCtrl& ctrl = GameCtrl::Instance();
    BlockManager& blocks = BlockManager::Instance();
    if (blocks.Generation() != generation_) {
        generation_ = blocks.Generation();
        cursor_ = 0;
        held_.clear();
    }
    // Lift what is done: taps a frame after their down, holds once the indicator is full.
    for (auto it = held_.begin(); it != held_.end();) {
        bool lift = it->tapOnly;
        if (!lift && size_t(it->index) < blocks.blockList.size()) {
            const BlockBase& tile = *blocks.blockList[size_t(it->index)];
            lift = !tile.IsHold;
        }
        if (lift) {
            FeedTouchAt(it->finger, TouchPhase::Ended, it->screen, Time::time);
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
    if (ctrl.GameState != GameState::GameRunning) return;
    double dt = Time::deltaTime;
    if (dt > GameCtrl::LongGap) return;
    const double rate = ctrl.clockRate > 0 ? ctrl.clockRate : 1;
    double r0 = ctrl.totalTime, r1 = r0 + dt * rate;
    if (r0 < lastClock_) cursor_ = 0;   // the field was rewound
    lastClock_ = r0;
    double frameStart = Time::time - dt;
    const auto& order = blocks.TilesByBottom();
    float speed = Common::Speed;
    // Heard late by the device's delay, less what the run plays its music ahead by.
    double shift = offsetSeconds + engine::Audio::simulatedLatency() - ctrl.audioOffset;
    while (cursor_ < order.size()) {
        int32_t index = order[cursor_];
        const BlockBase& tile = *blocks.blockList[size_t(index)];
        double meet = (double(tile.YValue()) - ctrl.DeadLineY) / speed;   // run clock of the meeting
        double at = meet + shift * rate;   // real seconds on the run clock
        if (at > r1) break;
        ++cursor_;
        if (tile.CheckState() != 0) continue;
        double t = std::max(at, r0);
        Down(index, frameStart + (t - r0) / rate, meet - t);
    }
}
