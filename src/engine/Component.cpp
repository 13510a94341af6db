#include "engine/Component.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace engine {

RectTransform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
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
