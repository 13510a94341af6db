#pragma once
// The scene: root objects, path lookup and the deferred destroys. One scene per process.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/SceneObject.h"

namespace engine {

class Scene {
public:
    static Scene& Get();

    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    // "Game/UIRoot/FirstLayer" from the roots; null when missing.
    SceneObject* Find(std::string_view path) const;
    SceneObject* AddRoot(std::unique_ptr<SceneObject> obj);

    // A deep copy of `original` under `parent` (root when null), named "<name>(Clone)",
    // awoken when active. Returns the copy.
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);

    // At the end of the frame (or after `delaySeconds` of game time).
    void Destroy(Object* obj, float delaySeconds = 0);
    // Now: OnDestroy runs, handles resolve to null, the memory is freed at the end of the frame.
    void DestroyImmediate(Object* obj);

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (auto& r : roots_)
            if (!r->destroyed())
                if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }

    // Frame plumbing, called by the main loop.
    void Update();
    void LateUpdate();
    void ProcessDestroys(float deltaTime);   // timed and end-of-frame destroys, then frees

    // Removes every object (tests start from an empty scene).
    void Clear();

private:
    friend class SceneObject;
    std::unique_ptr<SceneObject> ReleaseRoot(SceneObject* root);
    // Runs the update (or late update) of every object of `list` as it stood when the walk began,
    // so an object that leaves or joins the list during the walk (destroyed, re-parented) makes no
    // sibling skip a frame or run twice. Objects added meanwhile run in the same pass.
    void WalkObjects(const std::vector<std::unique_ptr<SceneObject>>& list, const SceneObject* parent,
                     uint32_t& grewAt, bool late);
    void Bury(std::unique_ptr<SceneObject> obj) { graveyard_.push_back(std::move(obj)); }
    void DestroyNow(Object* obj);

    struct Pending {
        Handle<Object> target;
        float remaining;
    };
    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<Pending> pending_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    // One id per update or late-update pass; objects and components stamp it when they run, and
    // lists stamp it when they grow. The walk buffers are kept so a frame allocates nothing.
    uint32_t walkId_ = 0;
    uint32_t rootsGrewAt_ = 0;
    std::vector<SceneObject*> walkObjects_;
    std::vector<Component*> walkComponents_;
};

// Shorthands in the engine's usual spelling.
inline void Destroy(Object* obj, float delaySeconds = 0) { Scene::Get().Destroy(obj, delaySeconds); }
inline void DestroyImmediate(Object* obj) { Scene::Get().DestroyImmediate(obj); }

}  // namespace engine
