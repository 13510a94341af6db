#include "engine/Input.h"

#include <algorithm>
#include <map>

namespace engine {
namespace {
struct Event {
    enum Kind { TouchEv, MouseButton, MouseMove, KeyEv, Quit } kind;
    int id;
    bool down;
    TouchPhase phase;
    Vector2 pos;
    Key key;
};
struct InputState {
    std::vector<Event> queue;
    std::vector<Touch> touches;
    std::map<int, Vector2> lastTouchPos;
    bool mouseHeld[3] = {false, false, false};
    bool mouseDown[3] = {false, false, false};
    bool mouseUp[3] = {false, false, false};
    Vector2 mouse;
    std::map<Key, bool> keys, keysDown, keysUp;
    bool quit = false;
};
InputState& S() {
    static InputState s;
    return s;
}
const Touch kNoTouch{-1, {}, {}, TouchPhase::Canceled};
}  // namespace

bool Input::multiTouchEnabled = true;
bool Input::simulateTouchWithMouse = false;

void Input::FeedTouch(int fingerId, TouchPhase phase, Vector2 position) {
    S().queue.push_back({Event::TouchEv, fingerId, false, phase, position, Key::None});
}
void Input::FeedMouseButton(int button, bool down, Vector2 position) {
    S().queue.push_back({Event::MouseButton, button, down, TouchPhase::Began, position, Key::None});
}
void Input::FeedMouseMove(Vector2 position) {
    S().queue.push_back({Event::MouseMove, 0, false, TouchPhase::Moved, position, Key::None});
}
void Input::FeedKey(Key key, bool down) {
    S().queue.push_back({Event::KeyEv, 0, down, TouchPhase::Began, {}, key});
}
void Input::FeedQuit() { S().queue.push_back({Event::Quit, 0, false, TouchPhase::Began, {}, Key::None}); }

void Input::BeginFrame() {
    InputState& s = S();
    // Touches that ended last frame go; the rest are stationary until an event says otherwise.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
    }
    for (int i = 0; i < 3; ++i) s.mouseDown[i] = s.mouseUp[i] = false;
    s.keysDown.clear();
    s.keysUp.clear();

    auto touchEvent = [&](int id, TouchPhase phase, Vector2 pos) {
        auto it = std::find_if(s.touches.begin(), s.touches.end(), [&](const Touch& t) { return t.fingerId == id; });
        if (phase == TouchPhase::Began) {
            if (it != s.touches.end()) {
                it->phase = TouchPhase::Began;
                it->position = pos;
                return;
            }
            if (!multiTouchEnabled && !s.touches.empty()) return;
            s.touches.push_back({id, pos, {}, TouchPhase::Began});
            return;
        }
        if (it == s.touches.end()) return;
        it->deltaPosition += pos - it->position;
        it->position = pos;
        // A touch that began this frame keeps reporting Began until the next frame.
        if (phase == TouchPhase::Moved && it->phase == TouchPhase::Began) return;
        it->phase = phase;
    };

    for (const Event& e : s.queue) {
        switch (e.kind) {
            case Event::TouchEv: touchEvent(e.id, e.phase, e.pos); break;
            case Event::MouseButton:
                if (e.id >= 0 && e.id < 3) {
                    s.mouseHeld[e.id] = e.down;
                    (e.down ? s.mouseDown : s.mouseUp)[e.id] = true;
                }
                s.mouse = e.pos;
                if (simulateTouchWithMouse && e.id == 0)
                    touchEvent(1000, e.down ? TouchPhase::Began : TouchPhase::Ended, e.pos);
                break;
            case Event::MouseMove:
                s.mouse = e.pos;
                if (simulateTouchWithMouse && s.mouseHeld[0]) touchEvent(1000, TouchPhase::Moved, e.pos);
                break;
            case Event::KeyEv:
                if (e.down && !s.keys[e.key]) s.keysDown[e.key] = true;
                if (!e.down && s.keys[e.key]) s.keysUp[e.key] = true;
                s.keys[e.key] = e.down;
                break;
            case Event::Quit: s.quit = true; break;
        }
    }
    s.queue.clear();
}

void Input::Reset() { S() = InputState{}; }

int Input::touchCount() { return int(S().touches.size()); }
const Touch& Input::GetTouch(int index) {
    auto& t = S().touches;
    return index >= 0 && index < int(t.size()) ? t[size_t(index)] : kNoTouch;
}
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().mouseUp[b]; }
Vector2 Input::mousePosition() { return S().mouse; }
bool Input::GetKey(Key k) { return S().keys[k]; }
bool Input::GetKeyDown(Key k) { return S().keysDown.count(k) != 0; }
bool Input::GetKeyUp(Key k) { return S().keysUp.count(k) != 0; }
bool Input::quitRequested() { return S().quit; }

}  // namespace engine
