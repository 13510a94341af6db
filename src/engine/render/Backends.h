#pragma once
// The two ways the game is drawn: a headless software renderer on a memory surface (needs no
// video driver; tests, benchmarks and screenshot runs) and a desktop or phone window whose
// event pump feeds engine::Input. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/render/DrawList.h"

struct SDL_Window;

namespace engine {

class SdlRenderer;

// Draws into a width x height RGBA surface in memory; null (and an error logged) on failure.
std::unique_ptr<Renderer> CreateSoftwareRenderer(int width, int height);

class Window {
public:
    // A resizable window of this size (screen pixels) with an accelerated renderer, vsync off
    // (the main loop paces itself), or SDL's software renderer where there is no GPU.
    // Null, with an error logged, when no window can be opened.
    static std::unique_ptr<Window> Open(int width, int height, const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Renderer& renderer();
    // Hands this frame's SDL events to engine::Input (positions in pixels, origin lower-left);
    // a resize updates Application's screen size. False once the window was asked to close.
    bool PumpEvents();
    // Drawable size in pixels.
    Vector2 size() const;
    SDL_Window* sdlWindow() const { return window_; }

private:
    Window() = default;
    Vector2 ToScreen(float windowX, float windowY) const;   // window coordinates to engine pixels
    void CancelTouches();
    // A finger's event: `key` is the device's (touch device, finger), `wall` Engine::realTime.
    void FeedFinger(std::pair<int64_t, int64_t> key, TouchPhase phase, Vector2 pos, double wall);
#if defined(__EMSCRIPTEN__)
    void PumpPageInput();   // the page's own touch and mouse listeners (their event times)
#endif

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    // SDL's (touch device, finger) to the small finger ids the game sees.
    struct Finger {
        int id;
        Vector2 pos;   // last known, for a cancel
    };
    std::map<std::pair<int64_t, int64_t>, Finger> fingers_;
};

}  // namespace engine
