/*
 * Builds, moves, switches, runs, copies and dismantles trees of scene objects. A tree is live only
 * when its top is a root of the scene; a detached tree wakes no component, which lets Clone build
 * a whole copy before AddChild or Scene::AddRoot wakes it. Flags on each component keep its hooks
 * in order and in pairs. A change of parent must also move the subtree's work_ along the chain of
 * parents and stamp the list that grew, since the scene's walks rely on both.
 */
#include "engine/SceneObject.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {
    auto t = std::make_unique<RectTransform>();
    t->owner_ = this;
    transform_ = t.get();
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children first, so that nothing below points at a freed parent while it goes.
    children_.clear();
    components_.clear();
}

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(std::move(name));
    if (parent) return parent->AddChild(std::move(obj));
    return Scene::Get().AddRoot(std::move(obj));
}

// Each step up must be active and not destroyed, and the climb must end at a scene root; a
// detached tree therefore answers false even with all its flags on.
bool SceneObject::activeInHierarchy() const {
    const SceneObject* o = this;
    for (; o; o = o->parent_) {
        if (!o->active_ || o->destroyed_) return false;
        if (!o->parent_) return o->sceneRoot_;
    }
    return false;
}

// Below an inactive parent only the flag changes; the hooks wait until PropagateActive reaches
// this object from above.
void SceneObject::SetActive(bool active) {
    if (active_ == active) return;
    bool before = activeInHierarchy();
    active_ = active;
    bool after = activeInHierarchy();
    if (before != after) PropagateActive(after);
}

void SceneObject::PropagateActive(bool nowActive) {
    // The size is read anew each turn because a hook may attach components; Attach has already
    // woken those, and the flags stop a second call.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (nowActive) {
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            if (c->enabled_ && !c->enabledCalled_ && !c->destroyed_ && activeInHierarchy()) {
                c->enabledCalled_ = true;
                c->OnEnable();
            }
        } else if (c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        if (nowActive && !activeInHierarchy()) return;   // a hook switched us off again
    }
    // A snapshot, as a hook may re-parent children; small trees (a tile and its parts, switched on
    // and off as it scrolls past) keep it on the stack.
    constexpr size_t kInline = 8;
    SceneObject* inlineKids[kInline];
    std::vector<SceneObject*> heapKids;
    SceneObject** kids = inlineKids;
    const size_t n = children_.size();
    if (n > kInline) {
        heapKids.resize(n);
        kids = heapKids.data();
    }
    for (size_t i = 0; i < n; ++i) kids[i] = children_[i].get();
    for (size_t i = 0; i < n; ++i) {
        SceneObject* ch = kids[i];
        // A child that a hook has moved away or destroyed since the snapshot is left out.
        if (ch->parent_ == this && ch->active_ && !ch->destroyed_) ch->PropagateActive(nowActive);
    }
}

void SceneObject::Awaken() {
    if (activeInHierarchy()) PropagateActive(true);
}

Component* SceneObject::Attach(std::unique_ptr<Component> component) {
    if (!component) return nullptr;
    component->owner_ = this;
    Component* raw = component.get();
    components_.push_back(std::move(component));
    componentsGrewAt_ = Scene::Get().walkId_;
    raw->RefreshWork();
    // On an inactive or detached object Awake is put off until PropagateActive. Start is not
    // called here in either case: RunComponents calls it before the first Update.
    if (activeInHierarchy()) {
        raw->awoken_ = true;
        raw->Awake();
        if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy()) {
            raw->enabledCalled_ = true;
            raw->OnEnable();
        }
    }
    return raw;
}

SceneObject* SceneObject::GetChild(int index) const {
    return index >= 0 && index < int(children_.size()) ? children_[size_t(index)].get() : nullptr;
}

std::unique_ptr<SceneObject> SceneObject::Release(SceneObject* child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<SceneObject> out = std::move(*it);
            children_.erase(it);
            // The subtree's count leaves this object and all above it: releasing a child with 3
            // from an object with 5 leaves 2 here.
            AddWork(-out->work_);
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* p = parent_; p; p = p->parent_)
        if (p == ancestor) return true;
    return false;
}

SceneObject* SceneObject::AddChild(std::unique_ptr<SceneObject> child) {
    if (!child) return nullptr;
    SceneObject* raw = child.get();
    raw->parent_ = this;
    raw->sceneRoot_ = false;
    children_.push_back(std::move(child));
    childrenGrewAt_ = Scene::Get().walkId_;
    AddWork(raw->work_);
    // A detached tree was never active: it wakes now if its new place is.
    if (raw->activeInHierarchy()) raw->PropagateActive(true);
    return raw;
}

void SceneObject::SetParent(SceneObject* parent, bool worldPositionStays) {
    // A scene root and a detached object both have no parent, but only the root is already in
    // place for a null target. A detached one goes on to the error below.
    if (parent == parent_ && (parent || sceneRoot_)) return;
    if (parent == this || (parent && parent->IsChildOf(this))) {
        Log::Error("a scene object cannot become a child of itself: " + name_);
        return;
    }
    Affine2 world = transform_->LocalToWorld();
    float worldZ = transform_->position().z;
    bool before = activeInHierarchy();

    std::unique_ptr<SceneObject> self;
    if (parent_)
        self = parent_->Release(this);
    else if (sceneRoot_)
        self = Scene::Get().ReleaseRoot(this);
    if (!self) {
        Log::Error("a detached scene object cannot be moved: " + name_);
        return;
    }
    if (parent) {
        // Joined by hand, not through AddChild, whose hooks would run before the placement below
        // is settled.
        parent_ = parent;
        sceneRoot_ = false;
        parent->children_.push_back(std::move(self));
        parent->childrenGrewAt_ = Scene::Get().walkId_;
        parent->AddWork(work_);
    } else {
        Scene::Get().roots_.push_back(std::move(self));
        Scene::Get().rootsGrewAt_ = Scene::Get().walkId_;
        sceneRoot_ = true;
    }
    if (worldPositionStays) {
        Affine2 local = parent ? parent->transform()->WorldToLocal() * world : world;
        // Splits the matrix into scale and rotation: sx is the length of (a, b), and det / sx
        // gives sy with its sign, negative when mirrored. For a = 0, b = 2, c = -3, d = 0, sx is
        // 2, det is 6, sy is 3 and the angle is 90 degrees. With sx at 0 the length of (c, d) is
        // used. These values cannot hold skew, so it is lost.
        float sx = std::sqrt(local.a * local.a + local.b * local.b);
        float det = local.a * local.d - local.b * local.c;
        float sy = sx != 0 ? det / sx : std::sqrt(local.c * local.c + local.d * local.d);
        float rot = std::atan2(local.b, local.a) / kDeg2Rad;
        transform_->SetLocalRotation(rot);
        Vector3 s = transform_->localScale();
        transform_->SetLocalScale({sx, sy, s.z});
        transform_->SetLocalPosition({local.tx, local.ty, 0});
        transform_->SetPosition({transform_->position().x, transform_->position().y, worldZ});
    }
    bool after = activeInHierarchy();
    if (before != after) PropagateActive(after);
}

int SceneObject::GetSiblingIndex() const {
    const auto& list = parent_ ? parent_->children_ : Scene::Get().roots_;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return -1;
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = parent_ ? parent_->children_ : Scene::Get().roots_;
    int from = GetSiblingIndex();
    if (from < 0) return;
    // The index is the place after the removal: in {A, B, C, D}, moving A to 2 first leaves {B, C,
    // D}, then gives {B, C, A, D}. Values out of range go to the nearer end.
    index = std::clamp(index, 0, int(list.size()) - 1);
    if (index == from) return;
    std::unique_ptr<SceneObject> self = std::move(list[size_t(from)]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + index, std::move(self));
}

void SceneObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void SceneObject::SetAsFirstSibling() { SetSiblingIndex(0); }

// Takes the first living child of the name at each step and does not go back to try another,
// unlike Scene::Find with its roots. Empty parts are skipped, so "A//B" equals "A/B", and an empty
// path gives this object.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (!ch->destroyed_ && ch->name_ == part) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::Path() const {
    std::string out = name_;
    for (const SceneObject* p = parent_; p; p = p->parent_) out = p->name_ + "/" + out;
    return out;
}

void SceneObject::AddWork(int delta) {
    if (delta == 0) return;
    for (SceneObject* o = this; o; o = o->parent_) o->work_ += delta;
}

void SceneObject::RunUpdate() { RunComponents(false); }
void SceneObject::RunLateUpdate() { RunComponents(true); }

void SceneObject::RunComponents(bool late) {
    if (!active_ || destroyed_ || work_ == 0) return;
    Scene& scene = Scene::Get();
    const uint32_t pass = scene.walkId_;
    if (walked_ == pass) return;
    // Stamped before any hook runs, so an object moved into a list reached later in the pass is
    // not run twice.
    walked_ = pass;
    // A snapshot of the components, as for children: one destroyed mid-walk skips no other.
    auto& walk = scene.walkComponents_;
    const size_t base = walk.size();
    do {
        componentsGrewAt_ = 0;
        const size_t begin = walk.size();
        for (auto& c : components_) walk.push_back(c.get());
        const size_t end = walk.size();
        for (size_t i = begin; i < end; ++i) {
            Component* c = walk[i];
            if (c->walked_ == pass || c->owner_ != this) continue;
            c->walked_ = pass;
            if (!c->counted_ || !c->enabled_ || c->destroyed_) continue;
            // LateUpdate needs Start to have run, Update needs OnEnable; a component that starts
            // in this pass normally gets Start and Update together.
            if (late) {
                if (c->started_) c->LateUpdate();
            } else {
                if (!c->enabledCalled_) continue;
                if (!c->started_) {
                    c->started_ = true;
                    c->RefreshWork();   // a Start-only component has nothing left to do
                    c->Start();
                    if (c->destroyed_ || !active_) continue;
                }
                c->Update();
            }
            // Once an update switches this object off or destroys it, its remaining components and
            // its children are left out; the shared buffer is cut back first.
            if (!active_ || destroyed_) {
                walk.resize(base);
                return;
            }
        }
        walk.resize(begin);
    } while (componentsGrewAt_ == pass);
    walk.resize(base);
    scene.WalkObjects(children_, this, childrenGrewAt_, late);
}

// Children go first and destroyed_ is set last. Were it set earlier, activeInHierarchy would be
// false for everything below, and enabled components there would miss OnDisable. Nothing is freed
// here.
void SceneObject::MarkDestroyed() {
    if (destroyed_) return;
    bool wasActive = activeInHierarchy();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->MarkDestroyed();
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (wasActive && c->enabledCalled_) {
            c->enabledCalled_ = false;
            c->OnDisable();
        }
        c->destroyed_ = true;
        c->RefreshWork();
        if (c->awoken_) c->OnDestroy();
        c->Unregister();
    }
    destroyed_ = true;
    Unregister();
}

void SceneObject::DetachComponent(Component* c) {
    for (auto it = components_.begin(); it != components_.end(); ++it) {
        if (it->get() == c) {
            // Kept in the graveyard and not freed yet, because a walk or the component's own
            // running hook may still hold the pointer.
            Scene::Get().componentGraveyard_.push_back(std::move(*it));
            components_.erase(it);
            return;
        }
    }
}

void SceneObject::CloneTree(SceneObject& into, CloneMap& map) const {
    into.active_ = active_;
    into.layer_ = layer_;
    map.Add(this, &into);
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        Component* copy = c->CloneInto(into);
        if (copy) map.Add(c.get(), copy);
    }
    for (auto& ch : children_) {
        if (ch->destroyed_) continue;
        auto copy = std::make_unique<SceneObject>(ch->name_);
        ch->CloneTree(*copy, map);
        // Linked only after the recursion. Until then AddWork stops at the copy, and its total is
        // added to `into` once, by the next line; linked earlier, the counts of its children would
        // climb by themselves and be added twice.
        copy->parent_ = &into;
        into.AddWork(copy->work_);
        into.children_.push_back(std::move(copy));
    }
}

namespace {
void RemapTree(SceneObject& obj, const CloneMap& map) {
    for (auto& c : obj.components()) c->RemapReferences(map);
    for (auto& ch : obj.children()) RemapTree(*ch, map);
}
}  // namespace

// References are remapped in a second pass, since a component may point at a part copied later.
// Objects outside the tree are not in the map, so Map hands them back unchanged.
std::unique_ptr<SceneObject> SceneObject::Clone() const {
    auto copy = std::make_unique<SceneObject>(name_);
    CloneMap map;
    CloneTree(*copy, map);
    RemapTree(*copy, map);
    return copy;
}

}  // namespace engine
