/*
 * Turns fed events into input state that holds still for a whole frame. The Feed calls for
 * touches, mouse, keys and quit only queue; BeginFrame takes that queue, clears the last frame's
 * presses, releases and ended touches, and applies the events in order. The getters then read the
 * result until the next BeginFrame. Time must have been advanced first, since event times are
 * converted to the frame clock against it. Dropped files skip the queue and wait in their own list
 * until taken.
 */
#include "engine/Input.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/Time.h"

namespace engine {
namespace {
// One record serves every kind: `id` is a finger or a mouse button, `down` matters to buttons and
// keys, and `phase` to touches.
struct Event {
    enum Kind { TouchEv, MouseButton, MouseMove, KeyEv, Quit } kind;
    int id;
    bool down;
    TouchPhase phase;
    Vector2 pos;
    Key key;
    double time;
    Input::Clock clock;
};

constexpr size_t kKeys = size_t(Key::Count);

// Finger id -> index into the touches, open addressing. Rebuilt each frame from the touches, so
// finding a finger costs a few probes however many fingers there are.
class FingerTable {
public:
    void Rebuild(const std::vector<Touch>& touches) {
        // A power of two at least twice the number of touches, so that `mask_` can wrap the index:
        // 20 touches give 64 slots.
        size_t want = 16;
        while (want < touches.size() * 2) want <<= 1;
        slots_.assign(want, Slot{});   // keeps its memory: no allocation once grown
        mask_ = want - 1;
        used_ = 0;
        for (size_t i = 0; i < touches.size(); ++i) Put(touches[i].fingerId, int(i));
    }
    // Gives the index or -1. The search ends because the table is at most half full, so a free
    // slot is always met. Rebuild must have run once, since `slots_` starts empty.
    int Find(int id) const {
        for (size_t h = Hash(id);; h = (h + 1) & mask_) {
            ++probes;
            const Slot& s = slots_[h];
            if (s.index < 0) return -1;
            if (s.id == id) return s.index;
        }
    }
    // Adds a finger that Find did not find; grows at half full.
    void Add(int id, int index, const std::vector<Touch>& touches) {
        // With 16 slots the ninth finger makes 18 > 16, and the rebuild from nine touches gives
        // 32.
        if ((used_ + 1) * 2 > slots_.size()) {
            Rebuild(touches);   // `touches` already holds the new finger
            return;
        }
        Put(id, index);
    }
    // Runs on across rebuilds; mutable because the const Find counts too.
    mutable size_t probes = 0;

private:
    struct Slot {
        int id = 0;
        // A negative index marks a free slot, so any finger id can be stored.
        int index = -1;
    };
    size_t Hash(int id) const { return (uint32_t(id) * 2654435761u) & mask_; }
    void Put(int id, int index) {
        size_t h = Hash(id);
        while (slots_[h].index >= 0) {
            ++probes;
            h = (h + 1) & mask_;
        }
        slots_[h] = {id, index};
        ++used_;
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

struct InputState {
    // Room for a hand of fingers and keys, so a tap allocates nothing.
    InputState() {
        queue.reserve(64);
        reading.reserve(64);
        nextFrame.reserve(16);
        touches.reserve(16);
    }
    std::vector<std::string> dropped;   // files dropped on the window, not yet taken
    std::vector<Event> queue;
    std::vector<Event> reading;   // the queue being read (swapped, so both keep their memory)
    std::vector<Event> nextFrame; // ends of touches that began in the same frame
    std::vector<Touch> touches;
    FingerTable fingers;
    bool mouseHeld[3] = {false, false, false};
    bool mouseDown[3] = {false, false, false};
    bool mouseUp[3] = {false, false, false};
    Vector2 mouse;
    bool keys[kKeys] = {}, keysDown[kKeys] = {}, keysUp[kKeys] = {};
    double keyTime[kKeys] = {};
    bool quit = false;
};
InputState& S() {
    static InputState s;
    return s;
}
const Touch kNoTouch{-1, {}, {}, TouchPhase::Canceled, 0};

// An out-of-range key shares slot 0 instead of indexing past the arrays.
size_t KeyIndex(Key k) { return size_t(k) < kKeys ? size_t(k) : 0; }

// The frame-clock instant of an event read in this frame.
double Stamp(const Event& e) {
    const double now = Time::time;
    if (std::isnan(e.time)) return now;
    if (e.clock == Input::Clock::Frame) return std::min(e.time, now);
    // The event's age in real seconds is scaled to game time and taken off now: an event 0.05 s
    // old at time 10 and scale 1 gives 9.95.
    double t = now - (Time::realtimeSinceStartup - e.time) * double(Time::timeScale);
    // How far back a stamp may go: one frame, or the late limit if longer. With a 0.02 s frame and
    // no limit, 9.95 becomes 9.98; with a limit of 0.1 it stays 9.95.
    const double back = std::max(double(Time::deltaTime), Input::lateEventLimit * double(Time::timeScale));
    return std::clamp(t, now - back, now);
}
}  // namespace

bool Input::multiTouchEnabled = true;
double Input::lateEventLimit = 0;
bool Input::simulateTouchWithMouse = false;

void Input::FeedTouch(int fingerId, TouchPhase phase, Vector2 position, double time, Clock clock) {
    S().queue.push_back({Event::TouchEv, fingerId, false, phase, position, Key::None, time, clock});
}
void Input::FeedMouseButton(int button, bool down, Vector2 position, double time, Clock clock) {
    S().queue.push_back({Event::MouseButton, button, down, TouchPhase::Began, position, Key::None, time, clock});
}
void Input::FeedMouseMove(Vector2 position, double time, Clock clock) {
    S().queue.push_back({Event::MouseMove, 0, false, TouchPhase::Moved, position, Key::None, time, clock});
}
void Input::FeedKey(Key key, bool down, double time, Clock clock) {
    S().queue.push_back({Event::KeyEv, 0, down, TouchPhase::Began, {}, key, time, clock});
}
void Input::FeedQuit() {
    S().queue.push_back({Event::Quit, 0, false, TouchPhase::Began, {}, Key::None, kFrameTime, Clock::Frame});
}

void Input::FeedDroppedFile(std::string path) { S().dropped.push_back(std::move(path)); }

std::vector<std::string> Input::TakeDroppedFiles() {
    std::vector<std::string> files;
    files.swap(S().dropped);
    return files;
}

void Input::BeginFrame() {
    InputState& s = S();
    const double now = Time::time;
    // Touches that ended last frame go; the rest are stationary until an event says otherwise.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {};
        t.time = now;
    }
    // The erase above shifted the indices, so the table must be rebuilt before any Find.
    s.fingers.Rebuild(s.touches);
    for (int i = 0; i < 3; ++i) s.mouseDown[i] = s.mouseUp[i] = false;
    for (size_t k = 0; k < kKeys; ++k) {
        s.keysDown[k] = s.keysUp[k] = false;
        // A key without an event this frame reports the frame's own time.
        s.keyTime[k] = now;
    }

    // Ends held back from the last frame come first, then this frame's events in order.
    s.reading.swap(s.queue);
    // After the swap this is the old reading buffer; it must be empty so events fed from now on
    // wait for the next frame.
    s.queue.clear();
    if (!s.nextFrame.empty()) {
        // In front, so a held-back end closes its touch before a new touch with the same finger id
        // begins.
        s.reading.insert(s.reading.begin(), s.nextFrame.begin(), s.nextFrame.end());
        s.nextFrame.clear();
    }

    // Applies one touch event; real fingers and the mouse's simulated finger both come through
    // here.
    auto touchEvent = [&](const Event& e, int id, TouchPhase phase, Vector2 pos) {
        const double t = Stamp(e);
        int found = s.fingers.Find(id);
        if (phase == TouchPhase::Began) {
            // A finger already in the list starts again in place, so one id never has two entries.
            if (found >= 0) {
                Touch& touch = s.touches[size_t(found)];
                touch.phase = TouchPhase::Began;
                touch.position = pos;
                touch.time = t;
                return;
            }
            // The extra finger is never added, so its later moves and its end find nothing and are
            // dropped below.
            if (!multiTouchEnabled && !s.touches.empty()) return;
            s.touches.push_back({id, pos, {}, TouchPhase::Began, t});
            s.fingers.Add(id, int(s.touches.size() - 1), s.touches);
            return;
        }
        if (found < 0) return;
        Touch& touch = s.touches[size_t(found)];
        if (touch.phase == TouchPhase::Began) {
            // A touch that began this frame reports Began (and its time) until the next frame;
            // an end that comes with it is read there, so a quick tap is never lost.
            if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
                Event later = e;
                later.id = id;
                later.kind = Event::TouchEv;
                later.phase = phase;
                later.pos = pos;
                // The time is already on the frame clock, and is marked so; otherwise the next
                // frame would convert it a second time.
                later.time = t;
                later.clock = Clock::Frame;
                s.nextFrame.push_back(later);
                return;
            }
            // A move in the starting frame shifts the position but leaves the phase and the start
            // time alone.
            touch.deltaPosition += pos - touch.position;
            touch.position = pos;
            return;
        }
        // Several moves in one frame add up: from x = 10 to 13 and then 18 leaves a delta of 8.
        // Phase and time are those of the last event.
        touch.deltaPosition += pos - touch.position;
        touch.position = pos;
        touch.phase = phase;
        touch.time = t;
    };

    for (const Event& e : s.reading) {
        switch (e.kind) {
            case Event::TouchEv: touchEvent(e, e.id, e.phase, e.pos); break;
            case Event::MouseButton:
                // Other buttons have no slot in the three-element arrays, but their event still
                // moves the pointer.
                if (e.id >= 0 && e.id < 3) {
                    s.mouseHeld[e.id] = e.down;
                    (e.down ? s.mouseDown : s.mouseUp)[e.id] = true;
                }
                s.mouse = e.pos;
                if (simulateTouchWithMouse && e.id == 0)
                    touchEvent(e, 1000, e.down ? TouchPhase::Began : TouchPhase::Ended, e.pos);
                break;
            case Event::MouseMove:
                s.mouse = e.pos;
                // Only while the left button is held: a hovering mouse is no touch.
                if (simulateTouchWithMouse && s.mouseHeld[0]) touchEvent(e, 1000, TouchPhase::Moved, e.pos);
                break;
            case Event::KeyEv: {
                size_t k = KeyIndex(e.key);
                // Only a change of state counts, so a repeated down for a held key is no new
                // press. A press and release in one frame set both flags.
                if (e.down && !s.keys[k]) s.keysDown[k] = true;
                if (!e.down && s.keys[k]) s.keysUp[k] = true;
                s.keys[k] = e.down;
                s.keyTime[k] = Stamp(e);
                break;
            }
            // Stays set over later frames until Reset.
            case Event::Quit: s.quit = true; break;
        }
    }
    // Emptied but not freed, so the next swap hands its memory back to the queue.
    s.reading.clear();
}

// Drops queued events, held state and unclaimed files. The public settings, such as
// `multiTouchEnabled`, live outside InputState and keep their values.
void Input::Reset() { S() = InputState{}; }

int Input::touchCount() { return int(S().touches.size()); }
const Touch& Input::GetTouch(int index) {
    auto& t = S().touches;
    // A bad index gives a cancelled touch with finger -1. A reference into the list holds only
    // until the next BeginFrame, which may erase or move touches.
    return index >= 0 && index < int(t.size()) ? t[size_t(index)] : kNoTouch;
}
const std::vector<Touch>& Input::touches() { return S().touches; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().mouseUp[b]; }
Vector2 Input::mousePosition() { return S().mouse; }
bool Input::GetKey(Key k) { return S().keys[KeyIndex(k)]; }
bool Input::GetKeyDown(Key k) { return S().keysDown[KeyIndex(k)]; }
bool Input::GetKeyUp(Key k) { return S().keysUp[KeyIndex(k)]; }
double Input::GetKeyTime(Key k) { return S().keyTime[KeyIndex(k)]; }
bool Input::quitRequested() { return S().quit; }
size_t Input::fingerProbes() { return S().fingers.probes; }

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::Input::Reset(); }};
}  // namespace
