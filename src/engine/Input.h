#pragma once
// Input of one frame: touches with finger ids and phases, mouse buttons, the pointer and keys.
// Back ends and the scripted source feed events; BeginFrame turns them into this frame's state.
// Positions are screen pixels with the origin at the lower left (y up), as the engine reports.
//
// Every event carries the instant it happened, on the frame clock (Time::time seconds): a touch
// reports the time of its latest event, so a tap can be judged where the field stood then rather
// than at the frame that reads it. Events without a time take the time of the frame that reads
// them; events stamped on the wall clock (window systems) are mapped onto the frame clock then.
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId;
    Vector2 position;
    Vector2 deltaPosition;
    TouchPhase phase;
    double time;   // frame-clock seconds of its latest event; the frame's time when none came
};

enum class Key { None, Space, Escape, Back, Enter, Left, Right, Up, Down, A, S, D, F, J, K, L, P, F1, Count };

class Input {
public:
    // Event times: frame-clock seconds (the default base), or wall-clock seconds of
    // Engine::realTime(). kFrameTime: the time of the frame that reads the event.
    enum class Clock { Frame, Real };
    static constexpr double kFrameTime = std::numeric_limits<double>::quiet_NaN();

    // Event feed (back ends, scripts, tests). A time later than the reading frame's counts as
    // that frame's time; a wall-clock time earlier than the previous frame counts as that one's,
    // or, with lateEventLimit, as at most that many seconds before the reading frame.
    static void FeedTouch(int fingerId, TouchPhase phase, Vector2 position, double time = kFrameTime,
                          Clock clock = Clock::Frame);
    static void FeedMouseButton(int button, bool down, Vector2 position, double time = kFrameTime,
                                Clock clock = Clock::Frame);
    static void FeedMouseMove(Vector2 position, double time = kFrameTime, Clock clock = Clock::Frame);
    static void FeedKey(Key key, bool down, double time = kFrameTime, Clock clock = Clock::Frame);
    static void FeedQuit();
    // A file dropped on the window (its path); the game takes them once a frame.
    static void FeedDroppedFile(std::string path);
    static std::vector<std::string> TakeDroppedFiles();

    // Called once at the start of a frame by the main loop.
    static void BeginFrame();
    static void Reset();

    static int touchCount();
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool GetMouseButton(int button);       // held
    static bool GetMouseButtonDown(int button);   // pressed this frame
    static bool GetMouseButtonUp(int button);     // released this frame
    static Vector2 mousePosition();
    static bool GetKey(Key key);
    static bool GetKeyDown(Key key);
    static bool GetKeyUp(Key key);
    static double GetKeyTime(Key key);            // its latest event this frame (else the frame's time)
    static bool quitRequested();
    static bool multiTouchEnabled;
    // Seconds a wall-clock event may date back beyond the previous frame (0: not at all). A page
    // gets its events handed over late, often more than a frame after they happened.
    static double lateEventLimit;
    // When true, mouse presses are also reported as touch 0 (the desktop plays like a phone).
    static bool simulateTouchWithMouse;

    // Tests: probes of the finger table so far (finding a touch costs a few, however many there are).
    static size_t fingerProbes();
};

}  // namespace engine
