/*
 * Keeps the frame clock: BeginFrame moves the counters on by one frame, and a global reset puts
 * the running ones back to their start values.
 */
#include "engine/Time.h"

#include "engine/GlobalResets.h"

namespace engine {

float Time::deltaTime = 0;
float Time::unscaledDeltaTime = 0;
float Time::timeScale = 1;
double Time::time = 0;
double Time::unscaledTime = 0;
double Time::realtimeSinceStartup = 0;
int Time::frameCount = 0;
float Time::fixedDeltaTime = 0.02f;

void Time::BeginFrame(float unscaledDelta, double realtime) {
    // A negative step counts as zero, so unscaledTime cannot run backwards: a delta of -0.5 leaves
    // it as it was.
    if (unscaledDelta < 0) unscaledDelta = 0;
    unscaledDeltaTime = unscaledDelta;
    deltaTime = unscaledDelta * timeScale;
    time += deltaTime;
    unscaledTime += unscaledDelta;
    realtimeSinceStartup = realtime;
    ++frameCount;
}

void Time::Reset() {
    deltaTime = unscaledDeltaTime = 0;
    timeScale = 1;
    time = unscaledTime = realtimeSinceStartup = 0;
    frameCount = 0;
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::Time::Reset(); }};
}  // namespace
