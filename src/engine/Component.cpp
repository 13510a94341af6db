/*
 * Tracks whether a component has per-frame work and tells its owner when that changes, and pairs
 * each OnEnable with a later OnDisable.
 */
#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

RectTransform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

void Component::RefreshWork() {
    const unsigned hooks = FrameWork();
    const bool work = owner_ && enabled_ && !destroyed_ &&
                      ((hooks & (kUpdateHook | kLateUpdateHook)) != 0 || ((hooks & kStartHook) != 0 && !started_));
    // The owner's tally moves by one only on a change, so repeated calls cannot count a component
    // twice.
    if (work == counted_) return;
    counted_ = work;
    if (owner_) owner_->AddWork(work ? 1 : -1);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Done before the active check below, because the tally depends on the enabled flag even while
    // the object is inactive.
    RefreshWork();
    if (!owner_ || !owner_->activeInHierarchy() || destroyed_) return;
    if (enabled && !enabledCalled_) {
        enabledCalled_ = true;
        OnEnable();
    } else if (!enabled && enabledCalled_) {
        enabledCalled_ = false;
        OnDisable();
    }
}

Component* Component::CloneInto(SceneObject&) const {
    Log::Warning(std::string("a component cannot be copied: ") + TypeName());
    return nullptr;
}

}  // namespace engine
