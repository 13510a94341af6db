/*
 * Hands out scene objects from pools kept per type and creates a new one from its template when
 * none is free. No flag marks an object as free: it is free while it lies near Common::HidePos, so
 * a user gives it back by moving it there. Init has to run before the first request, because it
 * sets the configuration that names the templates. Pools hold handles, so an object destroyed
 * elsewhere leaves an empty entry that later searches drop.
 */
#include "ui/GamePoolManager.h"

#include "core/Common.h"
#include "core/GameTools.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"

using namespace engine;

namespace {
constexpr size_t kPoolCapacity = 20;
constexpr size_t kEffectCapacity = 10;
constexpr float kEffectFreeBound = 4.0f;

// Compares squared lengths, so the bound is a squared distance: kEffectFreeBound of 4 means within
// 2 units.
bool NearHide(Vector3 p, float bound) { return (p - Common::HidePos).SqrLength() <= bound; }

// The first parked object in creation order. Entries whose objects were destroyed elsewhere
// (an icon that went down with the screen it flew from) are dropped on the way.
SceneObject* FirstFree(GamePoolManager::Pool& pool, bool world, float bound) {
    for (size_t i = 0; i < pool.size();) {
        SceneObject* obj = pool[i].Get();
        if (!obj) {
            // Erasing moves the next entry to index i, so i advances only past entries that stay.
            pool.erase(pool.begin() + std::ptrdiff_t(i));
            continue;
        }
        RectTransform* rt = obj->transform();
        if (NearHide(world ? rt->position() : rt->localPosition(), bound)) return obj;
        ++i;
    }
    return nullptr;
}

void DestroyAll(GamePoolManager::Pool& pool) {
    for (auto& h : pool)
        if (SceneObject* obj = h.Get()) DestroyImmediate(obj);
    pool.clear();
}
}  // namespace

void GamePoolManager::Init() { poolConfig = &PoolConfigScriptObject::Instance(); }

SceneObject* GamePoolManager::Create(const std::string& templatePath, RectTransform* parent) {
    SceneObject* obj = GameTools::ResourceLoad(templatePath, parent);
    if (!obj) return nullptr;
    RectTransform* rt = obj->transform();
    // A new object starts parked. The caller must move it away before asking for that type again,
    // or the next request can return the same object.
    rt->SetLocalPosition(Common::HidePos);
    rt->SetLocalRotation(rt->rotation());
    rt->SetLocalScale({1, 1, 1});
    return obj;
}

SceneObject* GamePoolManager::GetObjByPoolType(PoolType poolType) {
    const PoolClassConfig* config = poolConfig ? poolConfig->GetConfigByType(poolType) : nullptr;
    if (!config) {
        Log::Error("the poolClassConfig is null==========");
        return nullptr;
    }
    auto it = poolDic.find(poolType);
    if (it != poolDic.end())
        if (SceneObject* obj = FirstFree(it->second, false, Common::DisValue)) return obj;
    SceneObject* obj = Create(config->templatePath, Common::BlockTrans());
    if (!obj) return nullptr;
    if (it == poolDic.end()) {
        it = poolDic.emplace(poolType, Pool()).first;
        // Space reserved up front, not a limit: a 21st object is still added.
        it->second.reserve(kPoolCapacity);
    }
    it->second.push_back(obj);
    return obj;
}

// Creates an object even when a parked one is free. It joins the pool, so GetObjByPoolType can
// hand it out once it is parked.
SceneObject* GamePoolManager::NewObjByPoolType(PoolType poolType) {
    const PoolClassConfig* config = poolConfig ? poolConfig->GetConfigByType(poolType) : nullptr;
    if (!config) {
        Log::Error("the poolClassConfig is null==========");
        return nullptr;
    }
    SceneObject* obj = Create(config->templatePath, Common::BlockTrans());
    if (!obj) return nullptr;
    poolDic[poolType].push_back(obj);
    return obj;
}

// Works like GetObjByPoolType, but judges whether an object is parked by its world position
// instead of its local one, with a bound of its own.
SceneObject* GamePoolManager::GetEffectObjByType(EffectPoolType effectType) {
    const PoolEffectConfig* config = poolConfig ? poolConfig->GetConfigByType(effectType) : nullptr;
    if (!config) {
        Log::Error("the poolClassConfig is null==========");
        return nullptr;
    }
    auto it = effectDic.find(effectType);
    if (it != effectDic.end())
        if (SceneObject* obj = FirstFree(it->second, true, kEffectFreeBound)) return obj;
    SceneObject* obj = Create(config->templatePath, Common::EffectTrans());
    if (!obj) return nullptr;
    if (it == effectDic.end()) {
        it = effectDic.emplace(effectType, Pool()).first;
        it->second.reserve(kEffectCapacity);
    }
    it->second.push_back(obj);
    return obj;
}

void GamePoolManager::DestroyPool(PoolType poolType) {
    auto it = poolDic.find(poolType);
    if (it == poolDic.end()) return;
    DestroyAll(it->second);
    poolDic.erase(it);
}

void GamePoolManager::DestroyPool(EffectPoolType effectType) {
    auto it = effectDic.find(effectType);
    if (it == effectDic.end()) return;
    DestroyAll(it->second);
    effectDic.erase(it);
}

void GamePoolManager::ClearDestroyObj(EffectPoolType effectType) {
    auto it = effectDic.find(effectType);
    if (it == effectDic.end()) return;
    auto& pool = it->second;
    // Runs from the back, so an erase shifts only entries that were already checked.
    for (size_t i = pool.size(); i-- > 0;)
        if (!pool[i].Get()) pool.erase(pool.begin() + std::ptrdiff_t(i));
}

// Unlike the effect overload, this one destroys the whole pool, including objects still alive.
void GamePoolManager::ClearDestroyObj(PoolType poolType) { DestroyPool(poolType); }

void GamePoolManager::Dispose() {
    for (auto& [type, pool] : poolDic) DestroyAll(pool);
    poolDic.clear();
}
