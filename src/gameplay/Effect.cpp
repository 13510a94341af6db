/*
 * Plays, parks and replays one pooled particle object. The constructors and both PlayParticleState
 * forms lead into Play, which gathers the particle systems once, moves the object and restarts
 * them. Ending a play takes the same path with a false state and Common::HidePos, so playing and
 * parking share one routine. isPlaying_ is what EffectManager reads to decide whether the wrapper
 * can be reused.
 */
#include "gameplay/Effect.h"

#include "core/Common.h"
#include "engine/SceneObject.h"
#include "engine/ui/ParticleSystem.h"
#include "ui/GamePoolManager.h"

using namespace engine;

namespace {
RectTransform* TakeFromPool(EffectPoolType type) {
    SceneObject* obj = GamePoolManager::Instance().GetEffectObjByType(type);
    return obj ? obj->transform() : nullptr;
}
}  // namespace

Effect::Effect(EffectPoolType _effectPoolType, Vector3 _pos, float _durTime)
    : effectTrans(TakeFromPool(_effectPoolType)) {
    PlayParticleState(true, _pos, _durTime);
}

Effect::Effect(EffectPoolType _effectPoolType, Vector3 _pos, float _durTime, Color _color)
    : effectTrans(TakeFromPool(_effectPoolType)) {
    PlayParticleState(true, _pos, _durTime, _color);
}

// The pending callback is bound to this object, so it must not outlive it.
Effect::~Effect() { Timer::Cancel(timer); }

void Effect::PlayParticleState(bool _state, Vector3 _pos, float _durTime) {
    Play(_state, _pos, _durTime, nullptr, _durTime > 0);
}

void Effect::PlayParticleState(bool _state, Vector3 _pos, float _durTime, Color _color) {
    Play(_state, _pos, _durTime, &_color, true);
}

void Effect::CollectParticles() {
    collected_ = true;
    particles.clear();
    RectTransform* rt = effectTrans.Get();
    if (!rt) return;
    std::vector<ParticleSystem*> found;
    rt->gameObject()->GetComponentsInChildren<ParticleSystem>(found, true);
    for (ParticleSystem* p : found) particles.emplace_back(p);
}

void Effect::Play(bool state, Vector3 pos, float durTime, const Color* color, bool arrangeEnd) {
    if (!collected_) CollectParticles();
    RectTransform* rt = effectTrans.Get();
    if (rt) {
        rt->SetPosition(pos);
        rt->gameObject()->SetActive(true);
    }
    for (auto& h : particles) {
        ParticleSystem* p = h.Get();
        if (!p) continue;
        if (color) p->startColor = *color;
        p->Stop();
        p->Clear();
        if (state) p->Play();
    }
    // Parking returns before the timer is touched: an end still pending stays registered until it
    // fires or a new play replaces it.
    if (!state) return;
    isPlaying_ = true;
    // A replay replaces the end of the play before it.
    Timer::Cancel(timer);
    timer = {};
    if (arrangeEnd) timer = Timer::Register(durTime, CallBack(this, &Effect::OnTimeDone));
}

void Effect::OnTimeDone() {
    isPlaying_ = false;
    Timer::Cancel(timer);
    timer = {};
    if (effectTrans.Get()) PlayParticleState(false, Common::HidePos, -1);
}

void Effect::StopParticle() {
    if (!isPlaying_) return;
    isPlaying_ = false;
    PlayParticleState(false, Common::HidePos, -1);
}

void Effect::Dispose() {
    Timer::Cancel(timer);
    timer = {};
    particles.clear();
    // With the flag down, a later play would search the object for its particle systems again.
    collected_ = false;
    isPlaying_ = false;
}
