/*
 * Gives an object one callback slot for each pointer event and passes every event it receives to
 * the matching slot. A caller fetches the listener with Get and assigns the slots it needs; events
 * for the others are dropped.
 */
#pragma once
// Turns the pointer events on any scene object into callbacks.
#include <functional>

#include "engine/SceneObject.h"
#include "engine/ui/EventSystem.h"

class EventTriggerListener : public engine::ComponentOf<EventTriggerListener>, public engine::PointerHandler {
public:
    using PointerEvent = std::function<void(engine::PointerEventData&)>;
    const char* TypeName() const override { return "EventTriggerListener"; }

    // Each slot holds a single callback, so a second assignment replaces the first.
    PointerEvent OnEventDrag;
    PointerEvent OnEventBeginDrag;
    PointerEvent OnEventEndDrag;
    PointerEvent OnEventPointerDown;
    PointerEvent OnEventPointerUp;
    PointerEvent OnEventPointerClick;
    PointerEvent OnEventPointerEnter;
    PointerEvent OnEventPointerExit;

    // The object's listener, added when it has none.
    static EventTriggerListener* Get(engine::SceneObject* obj);

    // The mask does not depend on which slots are filled, so callbacks can be set or cleared later
    // without touching it.
    unsigned PointerEvents() const override { return 0xffu; }
    void OnDrag(engine::PointerEventData& e) override { Call(OnEventDrag, e); }
    void OnBeginDrag(engine::PointerEventData& e) override { Call(OnEventBeginDrag, e); }
    void OnEndDrag(engine::PointerEventData& e) override { Call(OnEventEndDrag, e); }
    void OnPointerDown(engine::PointerEventData& e) override { Call(OnEventPointerDown, e); }
    void OnPointerUp(engine::PointerEventData& e) override { Call(OnEventPointerUp, e); }
    void OnPointerClick(engine::PointerEventData& e) override { Call(OnEventPointerClick, e); }
    void OnPointerEnter(engine::PointerEventData& e) override { Call(OnEventPointerEnter, e); }
    void OnPointerExit(engine::PointerEventData& e) override { Call(OnEventPointerExit, e); }

private:
    // Calling an empty std::function throws, hence the test.
    static void Call(const PointerEvent& cb, engine::PointerEventData& e) {
        if (cb) cb(e);
    }
};
