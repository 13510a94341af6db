/*
 * Turns script lines into touch, mouse, key and quit events for Input. Load parses the whole text
 * into events and builds two sorted index lists, one by frame and one by time; Feed then runs
 * before input is read and passes whatever is due to FeedEvent. A tap or click feeds only its
 * press at once and leaves the release in a list that all scripts share, which FeedPending works
 * off on a later frame. Object names are resolved when an event is fed, not at load, so a script
 * may name objects that do not exist yet.
 */
#include "engine/InputScript.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"

namespace engine {
namespace {
// The release still owed for a tap or click. It keeps the position of the press, so it lands there
// even if the object has moved since.
struct PendingUp {
    Vector2 pos;   // lower-left origin
    int finger;
    bool mouse;
    int downFrame;   // the frame that reads the press; the release follows on the next one
};
bool g_feeding = false;   // inside the frame's feed, before input is read
// During the feed a press is read in the current frame, outside it only in the next: with
// frameCount 10 this gives 10 inside Feed and 11 for a Tap called elsewhere. The release is
// scheduled from this number.
int FrameReadingNextFeed() { return g_feeding ? Time::frameCount : Time::frameCount + 1; }
std::vector<PendingUp>& Pending() {
    static std::vector<PendingUp> p;
    return p;
}

// Flips y with the current screen height: at height 1920, y 100 from the top becomes 1820.
Vector2 ToInput(Vector2 topLeft) { return {topLeft.x, float(Application::screenHeight()) - topLeft.y}; }

// Depth first, a parent before its children. An inactive or destroyed object hides its whole
// subtree, so a match has no inactive ancestor below the starting object.
SceneObject* FindByName(SceneObject& obj, const std::string& name) {
    if (!obj.activeSelf() || obj.destroyed()) return nullptr;
    if (obj.name() == name) return &obj;
    for (auto& ch : obj.children())
        if (SceneObject* f = FindByName(*ch, name)) return f;
    return nullptr;
}

const std::map<std::string, Key>& KeyNames() {
    static const std::map<std::string, Key> keys = {
        {"Space", Key::Space}, {"Escape", Key::Escape}, {"Back", Key::Back}, {"Enter", Key::Enter},
        {"Left", Key::Left},   {"Right", Key::Right},   {"Up", Key::Up},     {"Down", Key::Down},
        {"A", Key::A}, {"S", Key::S}, {"D", Key::D}, {"F", Key::F}, {"J", Key::J}, {"K", Key::K},
        {"L", Key::L}, {"P", Key::P}, {"F1", Key::F1}};
    return keys;
}
}  // namespace

bool InputScript::Load(const std::string& text, const std::string& fileName, std::string* error) {
    events_.clear();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // The index lists are filled only after the last line has parsed, so a failed load leaves
    // nothing to feed.
    auto fail = [&](const std::string& what) {
        if (error) *error = fileName + ": line " + std::to_string(lineNo) + ": " + what;
        events_.clear();
        return false;
    };
    byFrame_.clear();
    byTime_.clear();
    nextTimed_ = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        Event e;
        e.line = lineNo;
        std::string when;
        if (!(ls >> when)) continue;
        if (when[0] == '@') {
            char* end = nullptr;
            double ms = std::strtod(when.c_str() + 1, &end);
            // Text left after the number, as in "@12x", is refused, and so are infinities, NaN and
            // negative times, since a negative time marks an event that goes by its frame.
            if (when.size() < 2 || *end != '\0' || !std::isfinite(ms) || ms < 0)
                return fail("a time reads @<milliseconds>, e.g. @12345.6");
            e.time = ms / 1000;
        } else {
            std::istringstream num(when);
            // The eof test refuses a number with a tail, such as "5x".
            if (!(num >> e.frame) || !num.eof()) return fail("a line starts with a frame number or @<milliseconds>");
            if (e.frame < 1) return fail("frames count from 1");
        }
        if (!(ls >> e.verb)) return fail("an action is missing");
        if (e.verb == "tap" || e.verb == "down" || e.verb == "move" || e.verb == "up" || e.verb == "click") {
            std::string first;
            if (!(ls >> first)) return fail("a position or an object name is missing");
            std::istringstream num(first);
            float x;
            // A token that is a number to its last character is x; anything else is an object
            // name, so "3Stars" is a name.
            if (num >> x && num.eof()) {
                float y;
                if (!(ls >> y)) return fail("the y position is missing");
                e.pos = {x, y};
                ls >> e.finger;
            } else {
                if (e.verb != "tap" && e.verb != "click") return fail("only tap and click take an object name");
                e.target = first;
            }
        } else if (e.verb == "key") {
            if (!(ls >> e.target) || !KeyNames().count(e.target)) return fail("unknown key");
        } else if (e.verb != "quit") {
            return fail("unknown action \"" + e.verb + "\"");
        }
        events_.push_back(e);
    }
    // The lists hold indices, which leaves events_ in file order. @0 gives time 0 and still counts
    // as timed.
    for (size_t i = 0; i < events_.size(); ++i) (events_[i].time >= 0 ? byTime_ : byFrame_).push_back(i);
    std::stable_sort(byFrame_.begin(), byFrame_.end(),
                     [&](size_t a, size_t b) { return events_[a].frame < events_[b].frame; });
    std::stable_sort(byTime_.begin(), byTime_.end(),
                     [&](size_t a, size_t b) { return events_[a].time < events_[b].time; });
    return true;
}

bool InputScript::ScreenCenter(const SceneObject& obj, Vector2& out) {
    RectTransform* rt = obj.transform();
    Camera* cam = Camera::main;
    if (!rt || !cam) return false;
    auto c = rt->GetWorldCorners();
    // The midpoint of corners 0 and 2 is the centre only as long as those two lie opposite each
    // other.
    Vector2 world = (c[0] + c[2]) * 0.5f;
    Vector2 screen = cam->WorldToScreenPoint(world);
    out = {screen.x, float(Application::screenHeight()) - screen.y};
    return true;
}

SceneObject* InputScript::FindActive(const std::string& nameOrPath) {
    // A slash selects the path lookup, whose result must still be checked for an inactive parent;
    // the plain name search skips inactive branches by itself.
    if (nameOrPath.find('/') != std::string::npos) {
        SceneObject* o = Scene::Get().Find(nameOrPath);
        return o && o->activeInHierarchy() ? o : nullptr;
    }
    for (auto& r : Scene::Get().roots())
        if (SceneObject* f = FindByName(*r, nameOrPath)) return f;
    return nullptr;
}

void InputScript::Tap(Vector2 topLeft, int finger) {
    Vector2 p = ToInput(topLeft);
    Input::FeedTouch(finger, TouchPhase::Began, p);
    Pending().push_back({p, finger, false, FrameReadingNextFeed()});
}

bool InputScript::TapObject(const std::string& nameOrPath, int finger) {
    SceneObject* obj = FindActive(nameOrPath);
    Vector2 pos;
    // Nothing has been fed at this point, so a failed lookup leaves no half-finished tap behind.
    if (!obj || !ScreenCenter(*obj, pos)) return false;
    Tap(pos, finger);
    return true;
}

void InputScript::FeedPending() {
    bool wasFeeding = g_feeding;
    g_feeding = true;
    auto& pending = Pending();
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        const PendingUp p = pending[i];
        // A press must be read before its release is fed. One with downFrame 11 is kept at frame
        // 11 and released at 12; kept entries move to the front in their old order.
        if (p.downFrame >= Time::frameCount) {
            pending[kept++] = p;
            continue;
        }
        if (p.mouse)
            Input::FeedMouseButton(0, false, p.pos);
        else
            Input::FeedTouch(p.finger, TouchPhase::Ended, p.pos);
    }
    pending.resize(kept);
    g_feeding = wasFeeding;
}

void InputScript::ClearPending() { Pending().clear(); }

// Old releases go first, so a finger tapped on frames 5 and 6 ends its first touch before the
// second begins. The timed cursor only moves forward until the next Load, and after a long frame
// the loop feeds several overdue events in time order.
void InputScript::Feed(int frame) {
    FeedPending();
    g_feeding = true;
    // Timed events up to this frame's time, then the events of this frame (their time is the
    // frame's, so they come last).
    while (nextTimed_ < byTime_.size() && events_[byTime_[nextTimed_]].time <= Time::time)
        FeedEvent(events_[byTime_[nextTimed_++]]);
    // Only an exact frame number matches, so events of a frame that is never fed are dropped, and
    // feeding the same frame twice repeats its events.
    auto first = std::lower_bound(byFrame_.begin(), byFrame_.end(), frame,
                                  [&](size_t i, int f) { return events_[i].frame < f; });
    for (auto it = first; it != byFrame_.end() && events_[*it].frame == frame; ++it) FeedEvent(events_[*it]);
    g_feeding = false;
}

void InputScript::FeedEvent(const Event& e) {
    Vector2 pos = e.pos;
    // For a key event the target holds the key's name, so it must not be looked up as an object.
    if (!e.target.empty() && e.verb != "key") {
        SceneObject* obj = FindActive(e.target);
        if (!obj || !ScreenCenter(*obj, pos)) {
            Log::Warning("script line " + std::to_string(e.line) + ": no active object " + e.target);
            return;
        }
    }
    const double t = e.time >= 0 ? e.time : Input::kFrameTime;
    Vector2 p = ToInput(pos);
    if (e.verb == "tap") {
        Input::FeedTouch(e.finger, TouchPhase::Began, p, t);
        Pending().push_back({p, e.finger, false, FrameReadingNextFeed()});
    } else if (e.verb == "down") {
        Input::FeedTouch(e.finger, TouchPhase::Began, p, t);
    } else if (e.verb == "move") {
        Input::FeedTouch(e.finger, TouchPhase::Moved, p, t);
    } else if (e.verb == "up") {
        Input::FeedTouch(e.finger, TouchPhase::Ended, p, t);
    } else if (e.verb == "click") {
        // The pointer moves to the spot before the button goes down there.
        Input::FeedMouseMove(p, t);
        Input::FeedMouseButton(0, true, p, t);
        Pending().push_back({p, 0, true, Time::frameCount});
    } else if (e.verb == "key") {
        // at() finds the name because Load refused unknown keys. Press and release are fed
        // together with the same time, so no pending entry is needed.
        Key k = KeyNames().at(e.target);
        Input::FeedKey(k, true, t);
        Input::FeedKey(k, false, t);
    } else if (e.verb == "quit") {
        Input::FeedQuit();
    }
}
}  // namespace engine

namespace {
// The pending list outlives any single script, so a reset has to drop releases left over from
// earlier taps.
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::InputScript::ClearPending(); }};
}  // namespace
