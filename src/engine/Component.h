#pragma once
// A component lives on one scene object, which owns it. Lifecycle hooks run on the main thread:
// Awake (first time its object is active), OnEnable/OnDisable, Start (before its first Update),
// Update and LateUpdate every frame while active and enabled, OnDestroy once.
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

class SceneObject;
class RectTransform;
class DrawContext;

class Component : public Object {
public:
    ~Component() override = default;

    SceneObject* gameObject() const { return owner_; }
    RectTransform* transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // The class name used in messages ("Image", "Text", ...).
    virtual const char* TypeName() const { return "Component"; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The application went to the background (true) or came back (false).
    virtual void OnApplicationPause(bool) {}
    // Graphics add their geometry here; called in draw order while active and enabled.
    virtual void Draw(DrawContext&) {}
    // Which per-frame hooks the class has (Start counts until it has run): the frame walks only
    // the objects whose subtree holds a component with some. Classes made through ComponentOf
    // answer from their type; any other is taken to have all.
    enum FrameHooks : unsigned { kUpdateHook = 1, kLateUpdateHook = 2, kStartHook = 4 };
    virtual unsigned FrameWork() const { return kUpdateHook | kLateUpdateHook | kStartHook; }

    // Deep copy for templates and Instantiate: a fresh component with the same settings.
    // References to objects inside the copied tree are remapped by RemapReferences.
    virtual Component* CloneInto(SceneObject& target) const;
    virtual void RemapReferences(const class CloneMap&) {}

protected:
    Component() = default;
    // Copies the settings, not the place in a tree nor the lifecycle state.
    Component(const Component& o) : Object(o), enabled_(o.enabled_) {}

private:
    friend class SceneObject;
    friend class Scene;
    // Counts this component in its object's tally while it has work this frame could do
    // (enabled, alive, with a hook still to run); called wherever one of those changes.
    void RefreshWork();
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;   // OnEnable ran more recently than OnDisable
    bool destroyed_ = false;
    bool counted_ = false;         // in its object's work tally
    uint32_t walked_ = 0;          // the scene pass that last ran it
};

// Gives a component class its deep copy through its copy constructor.
template <class T, class Base = Component>
class ComponentOf : public Base {
public:
    using Base::Base;
    Component* CloneInto(SceneObject& target) const override;
    // A hook counts when T (or a class between it and Component) declares its own.
    unsigned FrameWork() const override {
        unsigned hooks = 0;
        if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) hooks |= Component::kUpdateHook;
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) hooks |= Component::kLateUpdateHook;
        if constexpr (!std::is_same_v<decltype(&T::Start), void (Component::*)()>) hooks |= Component::kStartHook;
        return hooks;
    }
};

}  // namespace engine

// ComponentOf's copy needs the full scene object; every user of a component sees it this way.
#include "engine/SceneObject.h"
