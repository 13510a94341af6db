/*
 * Turns the frame's touches or left mouse button into calls on PointerHandler components. Process
 * keeps one PointerState per pointer id and takes it through Press, Move and Release, so the
 * objects chosen at the press stay with the pointer until it lifts. Between frames those objects
 * are held as Handles and resolved again through Get before use, because handlers run in between.
 * FramePresses is a separate record of one frame, read by PressedThisFrame.
 */
#include "engine/ui/EventSystem.h"

#include "engine/GlobalResets.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIRenderer.h"

namespace engine {

float EventSystem::dragThreshold = 10;
bool EventSystem::enabled = true;

namespace {
struct PointerState {
    PointerEventData data;
    Handle<SceneObject> press, drag, enter;
    bool down = false;
};
// The pointers down now, by id: a handful of fingers at most, so a list looked through beats a
// map, and keeps its room so a tap allocates nothing.
struct PointerList {
    std::vector<std::pair<int, PointerState>> items;
    PointerList() { items.reserve(16); }
    // A new id gets a fresh state at the end. The reference points into the vector, so do not hold
    // it across an erase or the adding of another pointer.
    PointerState& operator[](int id) {
        for (auto& [key, state] : items)
            if (key == id) return state;
        items.emplace_back(id, PointerState{});
        return items.back().second;
    }
    // The last item fills the gap, so the list keeps no order. An unknown id is ignored.
    void erase(int id) {
        auto it = std::find_if(items.begin(), items.end(), [id](const auto& p) { return p.first == id; });
        if (it == items.end()) return;
        *it = std::move(items.back());
        items.pop_back();
    }
    void clear() { items.clear(); }
};
PointerList& Pointers() {
    static PointerList p;
    return p;
}
// This frame's presses that something took: pointer id and object. Capacity is kept.
std::vector<std::pair<int, Handle<SceneObject>>>& FramePresses() {
    static std::vector<std::pair<int, Handle<SceneObject>>> p;
    return p;
}

// The first component up from `obj` that handles `kind`, and its object.
PointerHandler* FindHandler(SceneObject* obj, unsigned kind, SceneObject** where = nullptr) {
    for (SceneObject* o = obj; o; o = o->parent()) {
        for (auto& c : o->components()) {
            if (!c->enabled()) continue;
            // PointerHandler is not a Component, so the cast goes across to the handler side of
            // the object and gives null for components without one.
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            // One shared bit is enough: a kind of Drag | BeginDrag (24) also finds a component
            // that reports only Drag (16).
            if (h && (h->PointerEvents() & kind)) {
                if (where) *where = o;
                return h;
            }
        }
    }
    return nullptr;
}

// Reaches each enabled component on this one object that asks for the event and never climbs to
// the parents; the caller has already picked the object.
template <class F>
void Send(SceneObject* obj, unsigned kind, F&& call) {
    if (!obj) return;
    for (auto& c : obj->components()) {
        if (!c->enabled()) continue;
        auto* h = dynamic_cast<PointerHandler*>(c.get());
        if (h && (h->PointerEvents() & kind)) call(*h);
    }
}

void Press(PointerState& s, Vector2 pos) {
    PointerEventData& d = s.data;
    d.position = d.pressPosition = pos;
    d.delta = {};
    d.dragging = false;
    d.eligibleForClick = true;
    d.used = false;
    SceneObject* hit = EventSystem::RaycastTop(pos);
    d.pointerEnter = hit;
    s.enter = hit;
    // Enter goes to the hit object alone, while press and drag below may land on one of its
    // parents.
    if (hit) Send(hit, PointerHandler::Enter, [&](PointerHandler& h) { h.OnPointerEnter(d); });
    SceneObject* pressObj = nullptr;
    if (PointerHandler* h = FindHandler(hit, PointerHandler::Down, &pressObj)) h->OnPointerDown(d);
    // With no Down handler on the way up, the nearest Click handler takes the press, so a control
    // that only listens for clicks can still be pressed.
    if (!pressObj) FindHandler(hit, PointerHandler::Click, &pressObj);
    SceneObject* dragObj = nullptr;
    // Looked up apart from the press: a button inside a scrolling list takes the press while the
    // list above it takes the drag.
    FindHandler(hit, PointerHandler::Drag | PointerHandler::BeginDrag, &dragObj);
    s.press = pressObj;
    s.drag = dragObj;
    if (pressObj) FramePresses().emplace_back(d.pointerId, pressObj);
    d.pointerPress = pressObj;
    d.pointerDrag = dragObj;
    s.down = true;
}

// Does no raycast, so the entered object stays the one found at the press.
void Move(PointerState& s, Vector2 pos) {
    PointerEventData& d = s.data;
    d.delta = pos - d.position;
    d.position = pos;
    d.pointerPress = s.press.Get();
    d.pointerDrag = s.drag.Get();
    SceneObject* dragObj = s.drag.Get();
    // Without a drag object the click stays eligible however far the pointer travels; only a drag
    // cancels it.
    if (!dragObj) return;
    // Measured from the press point, so slow movement adds up over frames. With a threshold of 10,
    // a pointer now (6, 8) away has length 10 and starts the drag.
    if (!d.dragging && (pos - d.pressPosition).Length() >= EventSystem::dragThreshold) {
        d.dragging = true;
        // A drag cancels the click and releases the press.
        if (SceneObject* p = s.press.Get(); p && p != dragObj) {
            Send(p, PointerHandler::Up, [&](PointerHandler& h) { h.OnPointerUp(d); });
            s.press.Reset();
        }
        d.eligibleForClick = false;
        Send(dragObj, PointerHandler::BeginDrag, [&](PointerHandler& h) { h.OnBeginDrag(d); });
    }
    // Resolved again because OnBeginDrag has just run. The first OnDrag follows in the same move.
    if (d.dragging && (dragObj = s.drag.Get()))
        Send(dragObj, PointerHandler::Drag, [&](PointerHandler& h) { h.OnDrag(d); });
}

// The order is Up, Click, EndDrag, Exit, after which the handles are cleared for the next press.
void Release(PointerState& s, Vector2 pos) {
    PointerEventData& d = s.data;
    d.delta = pos - d.position;
    d.position = pos;
    SceneObject* pressObj = s.press.Get();
    d.pointerPress = pressObj;
    if (pressObj) Send(pressObj, PointerHandler::Up, [&](PointerHandler& h) { h.OnPointerUp(d); });
    // A fresh raycast: the click counts only if the nearest Click handler under the release point
    // is the object that took the press.
    SceneObject* hit = EventSystem::RaycastTop(pos);
    SceneObject* clickObj = nullptr;
    FindHandler(hit, PointerHandler::Click, &clickObj);
    // The second Get matters because the Up handlers ran after the first one.
    if (pressObj && pressObj == clickObj && d.eligibleForClick && (pressObj = s.press.Get()))
        Send(pressObj, PointerHandler::Click, [&](PointerHandler& h) { h.OnPointerClick(d); });
    if (d.dragging)
        if (SceneObject* dragObj = s.drag.Get())
            Send(dragObj, PointerHandler::EndDrag, [&](PointerHandler& h) { h.OnEndDrag(d); });
    if (SceneObject* e = s.enter.Get()) Send(e, PointerHandler::Exit, [&](PointerHandler& h) { h.OnPointerExit(d); });
    s.press.Reset();
    s.drag.Reset();
    s.enter.Reset();
    s.down = false;
    d.dragging = false;
}
}  // namespace

SceneObject* EventSystem::RaycastTop(Vector2 screenPoint) {
    static std::vector<Graphic*> hits;   // main thread; kept so a tap allocates nothing
    RaycastAll(screenPoint, hits);
    return hits.empty() ? nullptr : hits.front()->gameObject();
}

void EventSystem::RaycastAll(Vector2 screenPoint, std::vector<Graphic*>& out) { UIRenderer::RaycastAll(screenPoint, out); }

// Forgets held pointers without sending Up, EndDrag or Exit.
void EventSystem::Reset() {
    Pointers().clear();
    FramePresses().clear();
}

SceneObject* EventSystem::PressedThisFrame(int pointerId) {
    for (auto& [id, obj] : FramePresses())
        if (id == pointerId) return obj.Get();
    return nullptr;
}

void EventSystem::Process() {
    // Cleared before the enabled test, so switching events off leaves no old presses for
    // PressedThisFrame to report.
    FramePresses().clear();
    if (!enabled) return;
    auto& pointers = Pointers();
    // On Android the mouse branch is never reached, even in a frame without touches.
    bool useTouch = Input::touchCount() > 0 || Application::platform() == RuntimePlatform::Android;
    if (useTouch) {
        for (const Touch& t : Input::touches()) {
            PointerState& s = pointers[t.fingerId];
            s.data.pointerId = t.fingerId;
            switch (t.phase) {
                case TouchPhase::Began: Press(s, t.position); break;
                case TouchPhase::Moved:
                    // A touch whose start was not handled here, for example while events were
                    // disabled, has down unset and is ignored until it ends.
                    if (s.down) Move(s, t.position);
                    break;
                case TouchPhase::Stationary: break;
                case TouchPhase::Ended:
                case TouchPhase::Canceled:
                    if (!s.down) Press(s, t.position);   // began and ended within one frame
                    Release(s, t.position);
                    pointers.erase(t.fingerId);
                    break;
            }
        }
        return;
    }
    // The mouse state stays in the list between frames, as nothing here erases id -1.
    PointerState& s = pointers[-1];
    s.data.pointerId = -1;
    Vector2 pos = Input::mousePosition();
    // Down, move and up are tested in this order so a press and release in one frame still make a
    // full click. Press sets the position to pos, so Move is skipped in that frame.
    if (Input::GetMouseButtonDown(0)) Press(s, pos);
    if (s.down && pos != s.data.position) Move(s, pos);
    if (Input::GetMouseButtonUp(0) && s.down) Release(s, pos);
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::EventSystem::Reset(); }};
}  // namespace
