/*
 * Hands out particle effects by kind and flies reward icons across the screen. A play looks
 * through the kind's list in effectDic for a wrapper that is not playing and makes a new one only
 * when that search fails. Icon flights keep no state here: they live entirely in chained tweens
 * and in the icon pool. Dispose empties the lists along with the effect pools behind them, so raw
 * Effect pointers must not be kept across it.
 */
#include "gameplay/EffectManager.h"

#include "core/Common.h"
#include "core/GameRandom.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "gameplay/AudioManager.h"
#include "platform/tween/Tween.h"
#include "ui/GamePoolManager.h"

using namespace engine;

namespace {
constexpr float kIconStagger = 0.1f;   // between the icons' departures
constexpr float kScatterTime = 0.2f;
constexpr float kScatterPause = 0.1f;
constexpr float kFlyTime = 0.5f;
constexpr float kDonePerIcon = 0.2f;
constexpr float kDoneTail = 0.5f;
}  // namespace

Effect* EffectManager::Add(EffectPoolType effectType, std::unique_ptr<Effect> effect) {
    Effect* raw = effect.get();
    effectDic[effectType].push_back(std::move(effect));
    return raw;
}

void EffectManager::PlayEffect(EffectPoolType effectType, Vector3 pos, float durTime, Color color) {
    // Indexing the map creates an empty list on the first use of a kind. The Effect constructor
    // already starts the play, so a new wrapper needs no second call after Add.
    auto& list = effectDic[effectType];
    for (auto& e : list)
        if (!e->IsPlaying()) {
            e->PlayParticleState(true, pos, durTime, color);
            return;
        }
    Add(effectType, std::make_unique<Effect>(effectType, pos, durTime, color));
}

void EffectManager::PlayEffect(EffectPoolType effectType, Vector3 pos, float durTime) {
    auto& list = effectDic[effectType];
    for (auto& e : list)
        if (!e->IsPlaying()) {
            e->PlayParticleState(true, pos, durTime);
            return;
        }
    Add(effectType, std::make_unique<Effect>(effectType, pos, durTime));
}

void EffectManager::PlayEffect(EffectPoolType effectType, Vector3 pos, float durTime, float delayTime) {
    // The wrapper is chosen when the delay is over, not when the play is asked for, so one that
    // finishes in the meantime can still be reused.
    Timer::Register(delayTime, CallBack([this, effectType, pos, durTime] { PlayEffect(effectType, pos, durTime); }),
                    {}, false, true);
}

void EffectManager::Prepare(EffectPoolType effectType, size_t count) {
    auto& list = effectDic[effectType];
    list.reserve(count);
    while (list.size() < count) {
        // Played once where nobody sees it (without an end), then parked: idle and ready.
        Effect* e = Add(effectType, std::make_unique<Effect>(effectType, Common::HidePos, -1.0f));
        if (!e->effectTrans.Get()) break;   // no pool object to be had: plays will say so
        e->StopParticle();
    }
}

void EffectManager::StopEffect(EffectPoolType effectType) {
    // Looked up with find, so stopping a kind that was never played adds no empty list for it.
    auto it = effectDic.find(effectType);
    if (it == effectDic.end()) return;
    for (auto& e : it->second) e->StopParticle();
}

void EffectManager::PlayDiamondEffect(RectTransform* startTransform, Vector3 tarPos, int flyNum,
                                      CallBack doneCallBack, PoolType poolType) {
    AudioManager::Instance().PlayAudio("coin");
    if (flyNum == -1) flyNum = GameRandom::Range(1, 5);
    if (startTransform) {
        Vector3 s = startTransform->position();
        for (int i = 0; i < flyNum; ++i) {
            SceneObject* icon = GamePoolManager::Instance().GetObjByPoolType(poolType);
            // An empty pool ends the launches early, but the wait for doneCallBack below still
            // uses the full flyNum.
            if (!icon) break;
            RectTransform* rt = icon->transform();
            icon->SetActive(true);
            icon->SetParent(startTransform->gameObject());
            rt->SetLocalPosition({1, 1, 1});
            rt->SetLocalScale({1, 1, 1});
            float a = GameRandom::Range(-0.5f, 0.5f), b = GameRandom::Range(-1.f, 1.f);
            Vector3 scatter = s + Vector3(a, b, 0);
            // The landing step checks this handle, so an icon destroyed during its flight is left
            // alone.
            Handle<SceneObject> iconHandle(icon);
            // Each icon scatters first and starts its second leg from that tween's completion.
            // Icon i lands at i × 0.1 + 0.2 + 0.1 + 0.5 seconds, so the fourth (i = 3) lands at
            // 1.1.
            tween::Move(rt, scatter, kScatterTime).Delay(float(i) * kIconStagger).OnComplete([rt, tarPos, iconHandle] {
                tween::Move(rt, tarPos, kFlyTime).Delay(kScatterPause).OnComplete([rt, iconHandle] {
                    // Back under the pool's container: a landed icon must outlive the screen it
                    // flew from, or the pool would hand out a destroyed object.
                    if (SceneObject* obj = iconHandle.Get()) {
                        obj->SetParent(Common::BlockTrans() ? Common::BlockTrans()->gameObject() : nullptr);
                        rt->SetLocalPosition(Common::HidePos);
                        obj->SetActive(false);
                    }
                });
            });
        }
    }
    // This runs even without a startTransform, when no icon flies at all. Four icons give 4 × 0.2
    // + 0.5 = 1.3 seconds, after the last landing at 1.1; a single icon gives 0.7, slightly before
    // its landing at 0.8, so the callback must not count on the icons having arrived.
    if (doneCallBack) {
        // Bound to nothing: the screen that asked may be closed before the flight ends.
        tween::Value(0, 1, kDoneTail, [](float) {})
            .Delay(float(flyNum) * kDonePerIcon)
            .OnComplete([doneCallBack] { doneCallBack(); });
    }
}

void EffectManager::Dispose() {
    // Kinds without an entry in the map keep their pools. Clearing a list destroys its wrappers,
    // so the whole map can be dropped once the loop is over.
    for (auto& [type, list] : effectDic) {
        GamePoolManager::Instance().DestroyPool(type);
        for (auto& e : list) e->Dispose();
        list.clear();
    }
    effectDic.clear();
}
