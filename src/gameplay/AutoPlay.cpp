#include "gameplay/AutoPlay.h"

#include <algorithm>

#include "core/Common.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "gameplay/BlockManager.h"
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

void AutoPlay::Down(int32_t index, double eventTime) {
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
    Vector2 screen = SceneToScreen({tile.XValue(), GameCtrl::Instance().DeadLineY + 1});
    FeedTouchAt(finger, TouchPhase::Began, screen, eventTime);
    held_.push_back({index, finger, screen, !tile.IsLongHold()});
}

void AutoPlay::Feed() {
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
    while (cursor_ < order.size()) {
        int32_t index = order[cursor_];
        const BlockBase& tile = *blocks.blockList[size_t(index)];
        double meet = (double(tile.YValue()) - ctrl.DeadLineY) / speed;   // run clock of the meeting
        if (meet > r1) break;
        ++cursor_;
        if (tile.CheckState() != 0) continue;
        Down(index, frameStart + std::max(0.0, meet - r0) / rate);
    }
}
