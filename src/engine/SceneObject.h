#pragma once
// A scene object: name, active flag, layer, ordered children and components, all owned here.
// Destroys are applied at the end of the frame; the update walks see each list as it stood when
// they reached it, so changes made from inside an update disturb no sibling. Each object keeps a
// tally of the components below it (itself included) that have per-frame work; the walks step
// into an object only when its tally is above 0, so a field of ten thousand idle tiles costs
// them one look at its container.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/RectTransform.h"

namespace engine {

// Original → copy, filled while a tree is cloned, so components can point into their own copy.
class CloneMap {
public:
    void Add(const Object* original, Object* copy) { map_[original->GetInstanceID()] = copy; }
    template <class T>
    T* Map(T* original) const {
        if (!original) return nullptr;
        auto it = map_.find(static_cast<const Object*>(original)->GetInstanceID());
        return it == map_.end() ? original : dynamic_cast<T*>(it->second);
    }

private:
    std::unordered_map<uint64_t, Object*> map_;
};

class SceneObject : public Object {
public:
    explicit SceneObject(std::string name = "GameObject");
    ~SceneObject() override;

    // A new object at the scene root, or as the last child of `parent`.
    static SceneObject* Create(std::string name, SceneObject* parent = nullptr);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }
    bool destroyed() const { return destroyed_; }

    RectTransform* transform() const { return transform_; }
    SceneObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    int childCount() const { return int(children_.size()); }
    SceneObject* GetChild(int index) const;
    // Moves this object under `parent` (null: to the scene root) as its last child. Local values
    // are kept unless `worldPositionStays`.
    void SetParent(SceneObject* parent, bool worldPositionStays = false);
    // Takes ownership of a detached tree (from Clone) as the last child.
    SceneObject* AddChild(std::unique_ptr<SceneObject> child);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    void SetAsFirstSibling();
    bool IsChildOf(const SceneObject* ancestor) const;

    // "A/B/C" below this object; null when any step is missing.
    SceneObject* Find(std::string_view path) const;
    std::string Path() const;   // from the scene root, "Game/UIRoot/..."

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (auto& ch : children_) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* Attach(std::unique_ptr<Component> component);

    // Deep copy of this tree (components included), not yet parented anywhere.
    std::unique_ptr<SceneObject> Clone() const;

    // Components with per-frame work in this subtree (this object included).
    int frameWork() const { return work_; }

    // Lifecycle plumbing used by the scene.
    void Awaken();                        // Awake (+OnEnable) for components of an active tree
    void RunUpdate();                     // Start if needed, then Update, for the active tree
    void RunLateUpdate();
    void MarkDestroyed();                 // OnDestroy for the tree, unregisters handles
    void DetachComponent(Component* c);   // removes a destroyed component now

private:
    friend class Scene;
    friend class Component;
    void AddWork(int delta);   // this object and every one above it
    void CloneTree(SceneObject& into, CloneMap& map) const;
    void PropagateActive(bool nowActive);
    void RunComponents(bool late);
    std::unique_ptr<SceneObject> Release(SceneObject* child);

    std::string name_;
    bool active_ = true;
    bool destroyed_ = false;
    bool sceneRoot_ = false;   // a root of the live scene (detached copies are not)
    int layer_ = 0;
    SceneObject* parent_ = nullptr;
    RectTransform* transform_ = nullptr;   // owned by components_[0]
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    uint32_t walked_ = 0;              // the scene pass that last ran it
    uint32_t childrenGrewAt_ = 0;      // the scene pass in which a child joined
    uint32_t componentsGrewAt_ = 0;    // the scene pass in which a component joined
    int work_ = 0;                     // see frameWork()
};

template <class T, class Base>
Component* ComponentOf<T, Base>::CloneInto(SceneObject& target) const {
    return target.Attach(std::make_unique<T>(static_cast<const T&>(*this)));
}

}  // namespace engine
