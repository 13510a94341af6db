#pragma once
// Tweens: a property of a UI object (scale, position, z rotation, alpha, fill) or a plain number
// animated over time. Stands in for the tweening library a phone engine would bring; ours, because
// the packaged one has no loops, yoyo or delays. No configuration.
//
//   tween::Scale(rt, 1.2f, 1).Loops(-1, tween::Loop::Yoyo);          // endless pulse
//   tween::AnchorPosY(box, 300, 1).From(0.f).OnComplete([] { ... });   // starts at 0 at once
//   tween::Fill(bar, 1, 5).From(0.f).OnUpdate([&] { label(bar->fillAmount); });
//
// A tween holds a weak handle to its target: when the target is destroyed the tween quietly ends
// (no callbacks). A `Tween` is a small handle (an id into a reused pool); a handle whose tween has
// ended is inert, every call on it does nothing. Tweens advance only in `Update`, which the main
// loop calls once a frame after the per-frame registry; tests call it by hand.
// Times are seconds; positions canvas units (world units for `Move`); rotation degrees.
// Main thread only.
#include <cstdint>
#include <cstddef>
#include <functional>

#include "engine/Math.h"
#include "platform/tween/Ease.h"

namespace engine {
class Object;
class RectTransform;
class Graphic;
class Image;
class CanvasGroup;
}  // namespace engine

namespace tween {

enum class Loop {
    Restart,   // every cycle runs start → end
    Yoyo,      // cycles alternate start → end, end → start
};

class Tween {
public:
    Tween() = default;   // no tween

    // Waits this long before starting (once, not per loop). Only before the tween has started.
    Tween Delay(float seconds) const;
    Tween Ease(tween::Ease ease) const;
    // `count` cycles in all (a yoyo of 6 is six half-cycles and ends where it began);
    // a negative count loops until killed; 0 counts as 1.
    Tween Loops(int count, Loop type = Loop::Restart) const;
    // Starts from `v` instead of the value at start; `v` is applied to the target at once.
    // A float sets every animated component (a uniform scale, one axis, an alpha).
    Tween From(float v) const;
    Tween From(engine::Vector2 v) const;
    Tween From(engine::Vector3 v) const;
    // Turns the tween round: it runs from the value given at creation (applied at once) back to
    // the target's current value.
    Tween ToCurrent() const;
    // The value given at creation is an offset from the start value.
    Tween Relative() const;
    // Runs on unscaled time (ignores the time scale and pauses of game time).
    Tween Unscaled(bool unscaled = true) const;
    // Once, when the delay is over and the first frame runs.
    Tween OnStart(std::function<void()> callBack) const;
    // After every frame that moved the target (also the last one).
    Tween OnUpdate(std::function<void()> callBack) const;
    // Once, after the last frame; not when killed (unless killed with completion).
    Tween OnComplete(std::function<void()> callBack) const;
    // A `Value` tween ends with this object too (property tweens are bound to their target).
    Tween BindTo(const engine::Object* object) const;

    void Pause() const;
    void Play() const;
    bool IsActive() const;    // running or paused, and its target still exists
    bool IsPlaying() const;   // active and not paused
    void Kill(bool complete = false) const;

    explicit operator bool() const { return IsActive(); }
    bool operator==(const Tween&) const = default;

private:
    friend struct Access;
    Tween(uint32_t index, uint32_t serial) : index_(index), serial_(serial) {}
    uint32_t index_ = 0;
    uint32_t serial_ = 0;   // 0: no tween
};

// Local scale of the rectangle (a float scales uniformly).
Tween Scale(engine::RectTransform* target, float to, float seconds);
Tween Scale(engine::RectTransform* target, engine::Vector3 to, float seconds);
// World position (world units).
Tween Move(engine::RectTransform* target, engine::Vector3 to, float seconds);
// Local position in the parent (canvas units).
Tween LocalMove(engine::RectTransform* target, engine::Vector3 to, float seconds);
// Anchored position, both axes or one.
Tween AnchorPos(engine::RectTransform* target, engine::Vector2 to, float seconds);
Tween AnchorPosX(engine::RectTransform* target, float to, float seconds);
Tween AnchorPosY(engine::RectTransform* target, float to, float seconds);
// Local z rotation in degrees (no wrapping: -135 → 0 turns 135 degrees).
Tween Rotate(engine::RectTransform* target, float degrees, float seconds);
// Colour alpha of an image, raw image or text; alpha of a canvas group.
Tween Fade(engine::Graphic* target, float alpha, float seconds);
Tween Fade(engine::CanvasGroup* target, float alpha, float seconds);
// Fill amount of a filled image.
Tween Fill(engine::Image* target, float amount, float seconds);
// A plain number: `setter` gets the current value every frame.
Tween Value(float from, float to, float seconds, std::function<void(float)> setter);

// Ends the tween; with `complete` it first jumps to its end value and calls its completion.
void Kill(Tween tween, bool complete = false);
// Ends every tween whose target (or bound object) is `target`; returns how many.
int KillTarget(const engine::Object* target, bool complete = false);
bool IsActive(Tween tween);

// Advances every tween: game-time tweens by `deltaSeconds`, unscaled ones by
// `unscaledDeltaSeconds`. Tweens created during this call start moving on the next one.
void Update(float deltaSeconds, float unscaledDeltaSeconds);
// Forgets every tween without calling anything (tests).
void Clear();
// Room for `count` tweens alive at once, so making them later allocates nothing (a run's load).
void Reserve(size_t count);
// Tweens not yet ended (including any whose target died since the last Update).
int ActiveCount();

}  // namespace tween
