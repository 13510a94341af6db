#pragma once
// Scripted input for tests, demos and screenshots. One event a line:
//   <frame> tap <x> <y> [finger]     touch down at the frame, up on the next (pixels, from top-left)
//   <frame> tap <ObjectName|A/B/C>   the centre of an active object, found by name or path
//   <frame> down|move|up <x> <y> [finger]
//   <frame> click <x> <y> | click <ObjectName>   the mouse (press and release)
//   <frame> key <Space|Escape|Back|Enter|...>
//   <frame> quit
//   @<ms> <action...>                 at that instant instead: milliseconds of the frame clock since
//                                     start-up, read in the frame that contains it and stamped with it
//                                     (a timed tap's release follows on the next frame)
// "#" starts a comment. Frames count from 1; events without a time take their frame's time.
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class SceneObject;

class InputScript {
public:
    struct Event {
        int frame = 0;        // 0 for a timed event
        double time = -1;     // frame-clock seconds, or -1 when the event goes by its frame
        std::string verb;
        std::string target;   // object name or path, or empty when x/y are given
        Vector2 pos;          // pixels from the top-left
        int finger = 0;
        int line = 0;
    };
    // False with `error` (file, line) on a line that does not read.
    bool Load(const std::string& text, const std::string& fileName, std::string* error);
    // Feeds the events of `frame` (call before input is read).
    void Feed(int frame);
    const std::vector<Event>& events() const { return events_; }

    // Screen pixels (top-left origin) of an object's centre; false when it has no rectangle.
    static bool ScreenCenter(const SceneObject& obj, Vector2& topLeftPixels);
    // The first active object with that name (or path) in the scene.
    static SceneObject* FindActive(const std::string& nameOrPath);
    // Taps now: down this frame, up on the next fed frame.
    static bool TapObject(const std::string& nameOrPath, int finger = 0);
    static void Tap(Vector2 topLeftPixels, int finger = 0);
    static void FeedPending();   // the "up" halves of earlier taps
    static void ClearPending();

private:
    void FeedEvent(const Event& e);
    std::vector<Event> events_;
    // Event indices by frame and by time (file order among equals), and the next timed one.
    std::vector<size_t> byFrame_, byTime_;
    size_t nextTimed_ = 0;
};

}  // namespace engine
