#include "engine/render/Backends.h"

#include <SDL.h>

#include <algorithm>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

Key MapKey(SDL_Keycode k) {
    switch (k) {
        case SDLK_SPACE: return Key::Space;
        case SDLK_ESCAPE: return Key::Escape;
        case SDLK_AC_BACK: return Key::Back;
        case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_a: return Key::A;
        case SDLK_s: return Key::S;
        case SDLK_d: return Key::D;
        case SDLK_f: return Key::F;
        case SDLK_j: return Key::J;
        case SDLK_k: return Key::K;
        case SDLK_l: return Key::L;
        case SDLK_p: return Key::P;
        case SDLK_F1: return Key::F1;
        default: return Key::None;
    }
}

// The engine numbers mouse buttons left 0, right 1, middle 2.
int MapButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

}  // namespace

std::unique_ptr<Renderer> CreateSoftwareRenderer(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error("cannot create a software renderer of " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        Log::Error(std::string("cannot create a software renderer: ") + SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return nullptr;
    }
    return std::make_unique<SdlRenderer>(renderer, surface, false);
}

std::unique_ptr<Window> Window::Open(int width, int height, const std::string& title) {
    // Touches arrive as touches only; the game decides itself whether the mouse acts as a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("cannot start SDL video: ") + SDL_GetError());
        return nullptr;
    }
    SDL_Window* sdlWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!sdlWindow) {
        Log::Error(std::string("cannot open a window: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_Renderer* sdlRenderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!sdlRenderer) {
        Log::Warning(std::string("no accelerated renderer, drawing in software: ") + SDL_GetError());
        sdlRenderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!sdlRenderer) {
        Log::Error(std::string("cannot create a renderer: ") + SDL_GetError());
        SDL_DestroyWindow(sdlWindow);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(sdlRenderer, &info) == 0) Log::Info(std::string("renderer: ") + info.name);

    std::unique_ptr<Window> w(new Window);
    w->window_ = sdlWindow;
    // Straight to the window: a frame texture would cost a full-screen copy every frame.
    w->renderer_ = std::make_unique<SdlRenderer>(sdlRenderer, nullptr, false);
    Vector2 px = w->size();
    Application::SetScreenSize(int(px.x), int(px.y));
    return w;
}

Window::~Window() {
    renderer_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Renderer& Window::renderer() { return *renderer_; }

Vector2 Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return {float(w), float(h)};
}

Vector2 Window::ToScreen(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    Vector2 px = size();
    const float sx = ww > 0 ? px.x / float(ww) : 1, sy = wh > 0 ? px.y / float(wh) : 1;
    return {x * sx, px.y - y * sy};
}

void Window::CancelTouches() {
    for (auto& [key, f] : fingers_) Input::FeedTouch(f.id, TouchPhase::Canceled, f.pos);
    fingers_.clear();
}

bool Window::PumpEvents() {
    bool open = true;
    const Uint32 windowId = SDL_GetWindowID(window_);
    // SDL stamps events in milliseconds of its own tick count; the engine's wall clock is taken
    // at the same moment, so each event gets its instant on that clock (the frame maps it on).
    const Uint32 ticks = SDL_GetTicks();
    const double wall = Engine::realTime();
    auto when = [&](Uint32 stamp) { return wall - double(Uint32(ticks - stamp)) / 1000.0; };
    constexpr Input::Clock kReal = Input::Clock::Real;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                Input::FeedQuit();
                open = false;
                break;
            case SDL_DROPFILE:
                if (e.drop.file) {
                    Input::FeedDroppedFile(e.drop.file);
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != windowId) break;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    Vector2 px = size();
                    if (px.x > 0 && px.y > 0) Application::SetScreenSize(int(px.x), int(px.y));
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    CancelTouches();
                } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    Application::NotifyPause(true);
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                           e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    Application::NotifyPause(false);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    Input::FeedQuit();
                    open = false;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = MapButton(e.button.button);
                if (e.button.which == SDL_TOUCH_MOUSEID || b < 0) break;
                Input::FeedMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN, ToScreen(float(e.button.x), float(e.button.y)),
                                       when(e.button.timestamp), kReal);
                break;
            }
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                Input::FeedMouseMove(ToScreen(float(e.motion.x), float(e.motion.y)), when(e.motion.timestamp), kReal);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // SDL gives finger positions as fractions of the window.
                Vector2 px = size();
                Vector2 pos{e.tfinger.x * px.x, (1 - e.tfinger.y) * px.y};
                auto key = std::make_pair(int64_t(e.tfinger.touchId), int64_t(e.tfinger.fingerId));
                auto it = fingers_.find(key);
                if (e.type == SDL_FINGERDOWN) {
                    if (it == fingers_.end()) {
                        int id = 0;   // the lowest free id, as phones number fingers
                        while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second.id == id; })) ++id;
                        it = fingers_.emplace(key, Finger{id, pos}).first;
                    }
                    it->second.pos = pos;
                    Input::FeedTouch(it->second.id, TouchPhase::Began, pos, when(e.tfinger.timestamp), kReal);
                } else if (it != fingers_.end()) {
                    const bool up = e.type == SDL_FINGERUP;
                    it->second.pos = pos;
                    Input::FeedTouch(it->second.id, up ? TouchPhase::Ended : TouchPhase::Moved, pos,
                                     when(e.tfinger.timestamp), kReal);
                    if (up) fingers_.erase(it);
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                Key k = MapKey(e.key.keysym.sym);
                if (k == Key::None || e.key.repeat) break;
                Input::FeedKey(k, e.type == SDL_KEYDOWN, when(e.key.timestamp), kReal);
                break;
            }
            case SDL_RENDER_DEVICE_RESET:
                renderer_->OnDeviceReset();
                break;
            case SDL_APP_WILLENTERBACKGROUND:
                CancelTouches();
                Application::NotifyPause(true);
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                Application::NotifyPause(false);
                break;
            default:
                break;
        }
    }
    return open;
}

}  // namespace engine
