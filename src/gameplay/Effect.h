#pragma once
// One played particle effect: a pooled effect object (from the effect pool of its kind) and its
// particle systems. A play puts the object at a world position, restarts its particles and, for
// a duration above 0, parks it again when the time is up; a parked object sits at the world hide
// position, which is what makes it free in its pool. Times are seconds of game time; positions
// world units. Main thread only.
#include <vector>

#include "core/Timer.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "ui/PoolType.h"

namespace engine {
class RectTransform;
class ParticleSystem;
}  // namespace engine

class Effect {
public:
    // Takes a free object of the kind's pool and plays it at `_pos` (tinted with `_color`).
    Effect(EffectPoolType _effectPoolType, engine::Vector3 _pos, float _durTime);
    Effect(EffectPoolType _effectPoolType, engine::Vector3 _pos, float _durTime, engine::Color _color);
    ~Effect();
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    engine::Handle<engine::RectTransform> effectTrans;             // null when the pool had none
    std::vector<engine::Handle<engine::ParticleSystem>> particles;  // collected on the first play
    Timer timer;                                                    // the pending end of this play

    bool IsPlaying() const { return isPlaying_; }

    // Moves the object to `_pos`, stops and clears its particles and, with `_state`, plays them.
    // The untinted form ends the play after `_durTime` only when it is above 0; the tinted one
    // always arranges the end.
    void PlayParticleState(bool _state, engine::Vector3 _pos, float _durTime);
    void PlayParticleState(bool _state, engine::Vector3 _pos, float _durTime, engine::Color _color);
    // Ends a running play at once and parks the object (its timer is left to run out).
    void StopParticle();
    // Forgets the timer and the particle systems; the pool owns the object.
    void Dispose();
    // The end of a play: parks the object, which frees it for the pool.
    void OnTimeDone();

private:
    void Play(bool state, engine::Vector3 pos, float durTime, const engine::Color* color, bool arrangeEnd);
    void CollectParticles();
    bool isPlaying_ = false;
    bool collected_ = false;
};
