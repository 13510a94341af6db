/*
 * Owns the live root objects, runs their per-frame hooks top down and takes objects apart at the
 * frame's end. Update and LateUpdate raise walkId_ to start a pass, then WalkObjects and
 * SceneObject's RunComponents call each other down the tree. Destroy only queues a handle;
 * ProcessDestroys sends due entries through DestroyNow, which runs the hooks and moves the remains
 * to a graveyard. The graveyards are emptied last, so raw pointers held by a walk stay readable.
 */
#include "engine/Scene.h"

#include "engine/GlobalResets.h"

#include <algorithm>

namespace engine {

Scene& Scene::Get() {
    static Scene scene;
    return scene;
}

// Roots may share a name: when the rest of the path is missing below one, the next root of that
// name is tried.
SceneObject* Scene::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->destroyed() || r->name() != first) continue;
        if (slash == std::string_view::npos) return r.get();
        if (SceneObject* found = r->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

SceneObject* Scene::AddRoot(std::unique_ptr<SceneObject> obj) {
    SceneObject* raw = obj.get();
    raw->parent_ = nullptr;
    raw->sceneRoot_ = true;
    roots_.push_back(std::move(obj));
    rootsGrewAt_ = walkId_;
    raw->Awaken();
    return raw;
}

std::unique_ptr<SceneObject> Scene::ReleaseRoot(SceneObject* root) {
    for (auto it = roots_.begin(); it != roots_.end(); ++it) {
        if (it->get() == root) {
            std::unique_ptr<SceneObject> out = std::move(*it);
            roots_.erase(it);
            out->sceneRoot_ = false;
            return out;
        }
    }
    return nullptr;
}

// The clone is detached, so none of its components wakes until it is complete and renamed; joining
// the parent or the roots wakes it.
SceneObject* Scene::Instantiate(const SceneObject& original, SceneObject* parent) {
    std::unique_ptr<SceneObject> copy = original.Clone();
    copy->SetName(original.name() + "(Clone)");
    if (parent) return parent->AddChild(std::move(copy));
    return AddRoot(std::move(copy));
}

void Scene::Destroy(Object* obj, float delaySeconds) {
    if (!obj) return;
    // A handle is kept, so an object destroyed before its time comes resolves to null and is
    // skipped. A negative delay counts as 0.
    pending_.push_back({Handle<Object>(obj), delaySeconds > 0 ? delaySeconds : 0});
}

void Scene::DestroyImmediate(Object* obj) {
    if (obj && obj->Registered()) DestroyNow(obj);
}

void Scene::DestroyNow(Object* obj) {
    if (auto* so = dynamic_cast<SceneObject*>(obj)) {
        if (so->destroyed()) return;
        // Marked while still attached: MarkDestroyed reads the active state through the parents,
        // and after a release it would find the tree inactive and skip OnDisable.
        so->MarkDestroyed();
        std::unique_ptr<SceneObject> owned;
        if (so->parent_)
            owned = so->parent_->Release(so);
        else
            owned = ReleaseRoot(so);
        if (owned) Bury(std::move(owned));
        return;
    }
    auto* c = dynamic_cast<Component*>(obj);
    if (!c || c->destroyed_ || dynamic_cast<RectTransform*>(c)) return;
    SceneObject* owner = c->gameObject();
    if (owner && owner->activeInHierarchy() && c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    c->destroyed_ = true;
    c->RefreshWork();
    if (c->awoken_) c->OnDestroy();
    c->Unregister();
    if (owner) owner->DetachComponent(c);
}

void Scene::WalkObjects(const std::vector<std::unique_ptr<SceneObject>>& list, const SceneObject* parent,
                        uint32_t& grewAt, bool late) {
    // Nested walks share this buffer as a stack, each above its own base. It is read by index
    // because a deeper walk can reallocate it.
    const size_t base = walkObjects_.size();
    // If A of {A, B} adds C while it runs, grewAt becomes walkId_ and a second round lists {A, B,
    // C}; A and B already carry the stamp, so only C runs.
    do {
        grewAt = 0;
        const size_t begin = walkObjects_.size();
        for (auto& o : list) walkObjects_.push_back(o.get());
        const size_t end = walkObjects_.size();
        for (size_t i = begin; i < end; ++i) {
            // Pointers stay valid through the pass: destroyed objects are freed at the frame's end.
            SceneObject* o = walkObjects_[i];
            if (o->walked_ == walkId_ || o->work_ == 0) continue;   // nothing below it runs per frame
            bool stayed = o->parent_ == parent && (parent || o->sceneRoot_);
            // One that moved away still runs this pass if its new place is live.
            if (!stayed && !o->activeInHierarchy()) continue;
            if (late)
                o->RunLateUpdate();
            else
                o->RunUpdate();
        }
        walkObjects_.resize(begin);
    } while (grewAt == walkId_);
    walkObjects_.resize(base);
}

void Scene::Update() {
    ++walkId_;
    WalkObjects(roots_, nullptr, rootsGrewAt_, false);
}

void Scene::LateUpdate() {
    ++walkId_;
    WalkObjects(roots_, nullptr, rootsGrewAt_, true);
}

void Scene::ProcessDestroys(float deltaTime) {
    // Timers drop once per call, ahead of the rounds below: with 0.05 left and steps of 0.02, the
    // third call makes the object due.
    for (auto& p : pending_)
        if (p.remaining > 0) p.remaining -= deltaTime;
    // Destroys requested by OnDestroy hooks are applied in the same pass.
    for (int guard = 0; guard < 64; ++guard) {
        bool any = false;
        for (size_t i = 0; i < pending_.size();) {
            if (pending_[i].remaining <= 0) {
                Object* target = pending_[i].target.Get();
                // The last entry fills the gap and i stays put, so that entry is looked at next.
                pending_[i] = pending_.back();
                pending_.pop_back();
                if (target) {
                    DestroyNow(target);
                    any = true;
                }
            } else {
                ++i;
            }
        }
        if (!any) break;
    }
    graveyard_.clear();
    componentGraveyard_.clear();
}

void Scene::Clear() {
    // Every tree is marked before any is freed, so an OnDestroy hook can still reach objects of
    // other roots.
    for (auto& r : roots_) r->MarkDestroyed();
    for (auto& r : roots_) graveyard_.push_back(std::move(r));
    roots_.clear();
    pending_.clear();
    graveyard_.clear();
    componentGraveyard_.clear();
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Scene, [] { engine::Scene::Get().Clear(); }};
}  // namespace
