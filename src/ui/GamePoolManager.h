#pragma once
// Pools of scene objects made from the templates named in "Configs/PoolConfig": tiles and reward
// icons under the tile container, effects under the effect container. Objects never leave their
// pool: one counts as free while it is parked at Common::HidePos (tiles and icons by local
// position, effects by world position, within a distance of 2). Users take an object, move it
// away at once, and park it again when done. Main thread only.
#include <map>
#include <vector>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "ui/PoolConfigScriptObject.h"

namespace engine {
class SceneObject;
class RectTransform;
}  // namespace engine

class GamePoolManager : public Singleton<GamePoolManager> {
public:
    using Pool = std::vector<engine::Handle<engine::SceneObject>>;

    std::map<PoolType, Pool> poolDic;
    std::map<EffectPoolType, Pool> effectDic;
    PoolConfigScriptObject* poolConfig = nullptr;

    void Init() override;
    // A free object of the pool (made when none is free), or null when the type has no
    // configuration ("the poolClassConfig is null==========") or its template is missing.
    engine::SceneObject* GetObjByPoolType(PoolType poolType);
    engine::SceneObject* GetEffectObjByType(EffectPoolType effectType);
    // Always a new object of the pool, without looking for a free one: tiles are never reused
    // within a run, so building a chart's thousands of tiles scans nothing.
    engine::SceneObject* NewObjByPoolType(PoolType poolType);
    // Destroys every object of the pool at once and forgets the pool.
    void DestroyPool(PoolType poolType);
    void DestroyPool(EffectPoolType effectType);
    // Effects: drops the entries whose objects were destroyed elsewhere.
    void ClearDestroyObj(EffectPoolType effectType);
    // Tiles: the same as DestroyPool.
    void ClearDestroyObj(PoolType poolType);
    // Destroys every tile-family pool; the effect pools stay.
    void Dispose() override;

private:
    engine::SceneObject* Create(const std::string& templatePath, engine::RectTransform* parent);
};
