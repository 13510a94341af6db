/*
 * Finds an object's listener or adds one; a null object gives null.
 */
#include "core/EventTriggerListener.h"

EventTriggerListener* EventTriggerListener::Get(engine::SceneObject* obj) {
    if (!obj) return nullptr;
    if (auto* l = obj->GetComponent<EventTriggerListener>()) return l;
    return obj->AddComponent<EventTriggerListener>();
}
