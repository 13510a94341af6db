#pragma once
// The main loop. One frame: time, input, pointer events, the frame hooks (web pump), canvas
// layout, script components (the per-frame registry runs among them), tweens, late updates,
// end-of-frame destroys, then render and present when a picture is wanted.
// Headless runs step a fixed 1/90 s and draw only the frames they capture.
#include <functional>
#include <memory>
#include <string>

#include "engine/render/DrawList.h"

namespace engine {

class Renderer;
class Texture;

class Engine {
public:
    enum class Stage { AfterInput, AfterUpdate, EndOfFrame };
    using Hook = std::function<void(float deltaTime)>;
    // Systems above the scene (web requests, audio, tweens) plug in here.
    static int AddHook(Stage stage, Hook hook);
    static void RemoveHook(int id);

    // Owned renderer (a window's or an offscreen one); null renders nothing.
    static void SetRenderer(Renderer* renderer);
    static Renderer* renderer();

    // Advances one frame of `deltaTime` seconds (unscaled) without drawing. `frameRealTime`: the
    // wall-clock instant (realTime) the frame's time stands for; negative: now.
    static void Step(float deltaTime, double frameRealTime = -1);
    // Builds the frame's draw list and renders it (nothing without a renderer).
    static void Render(bool present = true);
    static const DrawList& LastDrawList();
    static bool SaveScreenshot(const std::string& path);
    static std::shared_ptr<Texture> ReadFrame();   // the last rendered frame, or null
    static int frameCount();
    static double realTime();   // seconds since the process started (wall clock)

    // Frame-by-frame input feeds (the scripted source) run before input is read.
    static void SetInputFeeder(std::function<void(int frame)> feeder);
    static bool HasInputFeeder();
    static void Reset();   // tests: forget hooks, the feeder and the draw list
};

}  // namespace engine
