#pragma once
// Pointer events: press, release, click, drag and enter/exit go to the topmost raycast target
// under the pointer (and up its parents to the first component that handles the event).
// Touches drive it when there are any (or the platform is Android), else the mouse.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {

class SceneObject;
class Graphic;

struct PointerEventData {
    int pointerId = -1;             // finger id, or -1 for the left mouse button
    Vector2 position;               // screen pixels, origin lower-left
    Vector2 delta;
    Vector2 pressPosition;
    SceneObject* pointerEnter = nullptr;   // the object hit (the raycast target)
    SceneObject* pointerPress = nullptr;   // the object that took the press
    SceneObject* pointerDrag = nullptr;
    bool dragging = false;
    bool eligibleForClick = false;
    bool used = false;
};

// Components that want pointer events override the hooks they care about and say so.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    enum : unsigned { Down = 1, Up = 2, Click = 4, BeginDrag = 8, Drag = 16, EndDrag = 32, Enter = 64, Exit = 128 };
    virtual unsigned PointerEvents() const = 0;
    virtual void OnPointerDown(PointerEventData&) {}
    virtual void OnPointerUp(PointerEventData&) {}
    virtual void OnPointerClick(PointerEventData&) {}
    virtual void OnBeginDrag(PointerEventData&) {}
    virtual void OnDrag(PointerEventData&) {}
    virtual void OnEndDrag(PointerEventData&) {}
    virtual void OnPointerEnter(PointerEventData&) {}
    virtual void OnPointerExit(PointerEventData&) {}
};

class EventSystem {
public:
    // Reads this frame's input and sends the events. Called by the main loop after input.
    static void Process();
    static void Reset();
    // Every raycast target under a screen point, topmost first.
    static void RaycastAll(Vector2 screenPoint, std::vector<Graphic*>& out);
    static SceneObject* RaycastTop(Vector2 screenPoint);
    // The object that took the press of this pointer in this frame's Process (the first one up
    // from the hit that handles a press or a click), or null: game code reading the same touches
    // leaves alone a touch a control took.
    static SceneObject* PressedThisFrame(int pointerId);
    static float dragThreshold;   // pixels
    static bool enabled;
};

}  // namespace engine
