#pragma once
// Input of one frame: touches with finger ids and phases, mouse buttons, the pointer and keys.
// Back ends and the scripted source feed events; BeginFrame turns them into this frame's state.
// Positions are screen pixels with the origin at the lower left (y up), as the engine reports.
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
};

enum class Key { None, Space, Escape, Back, Enter, Left, Right, Up, Down, A, S, D, F, J, K, L, P, F1 };

class Input {
public:
    // Event feed (back ends, scripts, tests).
    static void FeedTouch(int fingerId, TouchPhase phase, Vector2 position);
    static void FeedMouseButton(int button, bool down, Vector2 position);
    static void FeedMouseMove(Vector2 position);
    static void FeedKey(Key key, bool down);
    static void FeedQuit();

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
    static bool quitRequested();
    static bool multiTouchEnabled;
    // When true, mouse presses are also reported as touch 0 (the desktop plays like a phone).
    static bool simulateTouchWithMouse;
};

}  // namespace engine
