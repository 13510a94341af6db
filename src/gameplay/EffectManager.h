#pragma once
// Pooled particle effects (the burst on a hit tile) and the flights of reward icons that the
// paying screens use. Effects of one kind share a list of wrappers: a play reuses the first one
// that has finished, or makes another when all of them are busy. Everything is dropped at the end
// of a run (Dispose), and the next play builds it anew. Times are seconds; positions world units.
// Main thread only.
#include <map>
#include <memory>
#include <vector>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "engine/Math.h"
#include "gameplay/Effect.h"
#include "ui/PoolType.h"

namespace engine {
class RectTransform;
}

class EffectManager : public Singleton<EffectManager> {
public:
    std::map<EffectPoolType, std::vector<std::unique_ptr<Effect>>> effectDic;

    // A tinted effect at world position `pos` for `durTime` seconds.
    void PlayEffect(EffectPoolType effectType, engine::Vector3 pos, float durTime, engine::Color color);
    // The same without tint; a `durTime` of 0 or less plays until stopped.
    void PlayEffect(EffectPoolType effectType, engine::Vector3 pos, float durTime);
    // The untinted play, `delayTime` seconds of real time from now.
    void PlayEffect(EffectPoolType effectType, engine::Vector3 pos, float durTime, float delayTime);
    // Makes sure at least `count` idle wrappers of the kind wait, parked and with their particle
    // room grown, so the bursts of a run that follows build nothing. At a run's load.
    void Prepare(EffectPoolType effectType, size_t count);
    // Stops every effect of the kind.
    void StopEffect(EffectPoolType effectType);

    // Flies `flyNum` reward icons (−1: 1 to 4 at random) of the pool `poolType` (UIDiamond or
    // UIGold) from `startTransform` to the world position `tarPos`, then calls `doneCallBack`
    // after flyNum × 0.2 + 0.5 seconds. The call comes even when the screen that started the
    // flight has gone by then, so a reward is always credited: `doneCallBack` must credit without
    // needing that screen (no member of a panel that may be destroyed). Landed icons go back
    // under their pool's container.
    void PlayDiamondEffect(engine::RectTransform* startTransform, engine::Vector3 tarPos, int flyNum,
                           CallBack doneCallBack, PoolType poolType);

    // Stops and forgets all effects and destroys their pools.
    void Dispose() override;

private:
    Effect* Add(EffectPoolType effectType, std::unique_ptr<Effect> effect);
};
