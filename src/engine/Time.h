#pragma once
// The frame clock. The host hands each frame its unscaled delta (seconds, positive); game time
// runs at timeScale. Headless runs use a fixed step, so runs repeat frame for frame.
namespace engine {

class Time {
public:
    static float deltaTime;             // scaled seconds of this frame
    static float unscaledDeltaTime;
    static float timeScale;
    static double time;                 // scaled seconds since start-up
    static double unscaledTime;
    static double realtimeSinceStartup; // wall clock seconds (the host sets it)
    static int frameCount;
    static float fixedDeltaTime;

    static void BeginFrame(float unscaledDelta, double realtime);
    static void Reset();
};

}  // namespace engine
