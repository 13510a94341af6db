/*
 * Opens the SDL window with its renderer, makes windowless software renderers, and turns platform
 * events into engine input. Window::PumpEvents drains SDL's queue and, in the browser, then the
 * queue filled by the page's own listeners. Both paths convert positions to pixels counted from
 * the bottom left, and both send touches through FeedFinger, which gives each finger a small id
 * for as long as it is down. The fingers_ map is the state they share, and CancelTouches empties
 * it when the window loses focus or the app goes to the background.
 */
#include "engine/render/Backends.h"

#include <SDL.h>

#include <algorithm>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/render/SdlRenderer.h"

namespace engine {
namespace {

// Works on keycodes, not scancodes, so letters follow the user's keyboard layout. PumpEvents
// ignores a key that maps to None, so a new key needs a case here before the game can see it.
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
    // SDL's order is left 1, middle 2, right 3, so the last two change places. Callers drop the
    // event on -1, which is what side buttons get.
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

#if defined(__EMSCRIPTEN__)
// The page's touches and mouse come through listeners of the game's own, because the browser's
// event time (event.timeStamp, on performance.now()'s clock) is what a tap is judged by; SDL's
// handlers stamp an event when it is handed over, a frame later when the page was busy.
// Queued as (kind, id, x, y, time): x, y fractions of the canvas from its top left.
enum PageKind { kTouchDown, kTouchMove, kTouchUp, kTouchCancel, kMouseDown, kMouseUp, kMouseMove };

// The numbers given to touch() and mouse() below are PageKind values and must stay in step with
// that enum. The listeners are not passive, or preventDefault would have no effect. Mouse-up is
// heard on the whole document, so a button pressed on the canvas and let go outside it is still
// released.
EM_JS(void, velmora_input_install, (), {
  var c = Module.canvas;
  if (!c) return;
  var q = Module.velmoraInput = [];
  var at = function (e) {
    // Both the event position and the rectangle are in CSS pixels, so the fraction holds at any
    // device pixel ratio: clientX 200 on a canvas 400 wide starting at 100 gives 0.25.
    var r = c.getBoundingClientRect();
    return [r.width > 0 ? (e.clientX - r.left) / r.width : 0, r.height > 0 ? (e.clientY - r.top) / r.height : 0];
  };
  var touch = function (kind) {
    return function (e) {
      // One browser event can carry several fingers; each gets its own entry with the same time.
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i], p = at(t);
        q.push(kind, t.identifier, p[0], p[1], e.timeStamp);
      }
      // No scroll or zoom, and no mouse events made up after a touch.
      if (e.cancelable) e.preventDefault();
    };
  };
  var mouse = function (kind) {
    return function (e) {
      var p = at(e);
      q.push(kind, e.button, p[0], p[1], e.timeStamp);
    };
  };
  c.addEventListener('touchstart', touch(0), { passive: false });
  c.addEventListener('touchmove', touch(1), { passive: false });
  c.addEventListener('touchend', touch(2), { passive: false });
  c.addEventListener('touchcancel', touch(3), { passive: false });
  c.addEventListener('mousedown', mouse(4));
  document.addEventListener('mouseup', mouse(5));
  c.addEventListener('mousemove', mouse(6));
});

// Up to `max` queued events into `out` (5 numbers each, as queued); how many.
EM_JS(int, velmora_input_take, (double* out, int max), {
  var q = Module.velmoraInput;
  if (!q || !q.length) return 0;
  var n = Math.min(q.length / 5, max);
  var heap = new Float64Array(wasmMemory.buffer, out, n * 5);
  for (var i = 0; i < n * 5; ++i) heap[i] = q[i];
  q.splice(0, n * 5);
  return n;
});

void InstallPageInput() {
    // SDL's own handlers go: each event would arrive twice.
    const char* canvas = "#canvas";
    // A null callback removes the handler registered for that target and event. The keyboard is
    // not touched here, so keys still come through SDL.
    emscripten_set_touchstart_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchend_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchmove_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_touchcancel_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_mousedown_callback(canvas, nullptr, 0, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, 0, nullptr);
    emscripten_set_mousemove_callback(canvas, nullptr, 0, nullptr);
    velmora_input_install();
}
#endif

}  // namespace

// Draws into a surface in memory and needs no window. On success both the surface and the renderer
// are handed to the SdlRenderer; on failure the result is null and nothing is left allocated.
std::unique_ptr<Renderer> CreateSoftwareRenderer(int width, int height) {
    if (width <= 0 || height <= 0) {
        Log::Error("cannot create a software renderer of " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    // RGBA32 means the bytes lie in the order R, G, B, A in memory, whatever the machine's
    // endianness.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        // The error text is read before the surface is freed, as a later SDL call may replace it.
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
    // The hints come before the window and renderer are made: SDL reads this one when it creates a
    // renderer, and the scale quality when it creates a texture.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // SDL counts subsystem starts, so each one needs a matching quit: the failure paths below do
    // it themselves, and after success the destructor does.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("cannot start SDL video: ") + SDL_GetError());
        return nullptr;
    }
    // With high DPI allowed, the drawable can have more pixels than the window has units. Sizes
    // given to the game are therefore read in pixels, and mouse positions go through ToScreen.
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
        // The second try takes SDL's software renderer, so a machine without usable acceleration
        // still gets a picture. Only when this fails too does opening fail.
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
#if defined(__EMSCRIPTEN__)
    // Must follow SDL_CreateWindow, which is where SDL registers its own canvas handlers; run
    // earlier, there would be nothing to remove and SDL's would be added afterwards.
    InstallPageInput();
    Input::lateEventLimit = 0.25;
#endif
    // Straight to the window: a frame texture would cost a full-screen copy every frame.
    w->renderer_ = std::make_unique<SdlRenderer>(sdlRenderer, nullptr, false);
    // The first size is reported here, because PumpEvents reports one only when a size change
    // arrives.
    Vector2 px = w->size();
    Application::SetScreenSize(int(px.x), int(px.y));
    return w;
}

Window::~Window() {
    // Members are destroyed after this body, so without the reset the renderer would outlive the
    // window it draws to and the video subsystem.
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

// Takes window units from the top left and gives pixels from the bottom left. In an 800x600 window
// with 1600x1200 pixels, (200, 150) becomes (400, 900). A window side of zero is scaled by 1 to
// avoid dividing by it.
Vector2 Window::ToScreen(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    Vector2 px = size();
    const float sx = ww > 0 ? px.x / float(ww) : 1, sy = wh > 0 ? px.y / float(wh) : 1;
    return {x * sx, px.y - y * sy};
}

// Maps a (device, finger) pair to an id that stays the same until the finger lifts. With ids 0 and
// 1 down, lifting 0 leaves the other at 1, and the next new finger gets 0. A second Began for a
// finger already down keeps its id.
void Window::FeedFinger(std::pair<int64_t, int64_t> key, TouchPhase phase, Vector2 pos, double wall) {
    auto it = fingers_.find(key);
    if (phase == TouchPhase::Began) {
        if (it == fingers_.end()) {
            int id = 0;   // the lowest free id, as phones number fingers
            while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second.id == id; })) ++id;
            it = fingers_.emplace(key, Finger{id, pos}).first;
        }
        it->second.pos = pos;
        Input::FeedTouch(it->second.id, phase, pos, wall, Input::Clock::Real);
        return;
    }
    // A finger not in the map is ignored. After CancelTouches, a finger still resting on the
    // screen therefore stays silent until it is put down again.
    if (it == fingers_.end()) return;
    it->second.pos = pos;
    Input::FeedTouch(it->second.id, phase, pos, wall, Input::Clock::Real);
    // Erased only after the feed, which still needs the id; from here on the id is free for
    // another finger.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) fingers_.erase(it);
}

// Ends each touch at its last known position, which is why FeedFinger stores it on every event.
void Window::CancelTouches() {
    for (auto& [key, f] : fingers_) Input::FeedTouch(f.id, TouchPhase::Canceled, f.pos);
    fingers_.clear();
}

// Returns false once a quit or a close of this window was seen, but still drains the rest of the
// queue first.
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
                    // SDL leaves the path string to whoever takes the event, so it is freed here.
                    SDL_free(e.drop.file);
                }
                break;
            case SDL_WINDOWEVENT:
                // Window events that belong to another SDL window are skipped.
                if (e.window.windowID != windowId) break;
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    Vector2 px = size();
                    // A size with a zero side is not passed on; the game keeps the last usable
                    // one.
                    if (px.x > 0 && px.y > 0) Application::SetScreenSize(int(px.x), int(px.y));
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // The release may go elsewhere once focus is gone, and a finger would then
                    // stay down in the game.
                    CancelTouches();
                } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN) {
                    Application::NotifyPause(true);
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                           e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                    Application::NotifyPause(false);
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    // SDL follows the closing of its last window with SDL_QUIT, so FeedQuit can be
                    // called twice for one close.
                    Input::FeedQuit();
                    open = false;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = MapButton(e.button.button);
                // Mouse events that SDL makes from touches are dropped, as the same finger already
                // arrives through FeedFinger.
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
                // SDL measures y from the top, so it is flipped: 0.25 in a drawable 1200 pixels
                // high becomes 900.
                Vector2 pos{e.tfinger.x * px.x, (1 - e.tfinger.y) * px.y};
                const TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                                  : TouchPhase::Moved;
                // Finger ids are told apart only within one touch device, so the device id is part
                // of the key.
                FeedFinger({int64_t(e.tfinger.touchId), int64_t(e.tfinger.fingerId)}, phase, pos, when(e.tfinger.timestamp));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                Key k = MapKey(e.key.keysym.sym);
                // Auto-repeat is dropped, so a held key gives one press and one release.
                if (k == Key::None || e.key.repeat) break;
                Input::FeedKey(k, e.type == SDL_KEYDOWN, when(e.key.timestamp), kReal);
                break;
            }
            case SDL_RENDER_DEVICE_RESET:
                // After a device reset the textures are lost and have to be made again; the
                // renderer is told so it can act on it.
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
#if defined(__EMSCRIPTEN__)
    // Page events go in after SDL's, within the same call.
    PumpPageInput();
#endif
    return open;
}

#if defined(__EMSCRIPTEN__)
void Window::PumpPageInput() {
    // The event times are on the page's clock; the engine's wall clock is read at the same moment.
    const double pageNow = emscripten_get_now();
    const double wall = Engine::realTime();
    const Vector2 px = size();
    double q[5 * 32];
    // Each call removes what it returns, so the loop goes on in batches of up to 32 until the
    // queue is empty.
    for (int n; (n = velmora_input_take(q, 32)) > 0;) {
        for (int i = 0; i < n; ++i) {
            const double* e = q + 5 * i;
            const int kind = int(e[0]);
            const Vector2 pos{float(e[2]) * px.x, (1 - float(e[3])) * px.y};
            // Page times are in milliseconds: with pageNow at 5000, an event stamped 4984 is
            // placed 0.016 s before `wall`. A stamp later than pageNow counts as now, so no event
            // lies in the future.
            const double at = wall - std::max(pageNow - e[4], 0.0) / 1000.0;
            switch (kind) {
                // The page's touches carry no device id, so 0 stands in for it and the browser's
                // touch identifier tells the fingers apart.
                case kTouchDown: FeedFinger({0, int64_t(e[1])}, TouchPhase::Began, pos, at); break;
                case kTouchMove: FeedFinger({0, int64_t(e[1])}, TouchPhase::Moved, pos, at); break;
                case kTouchUp: FeedFinger({0, int64_t(e[1])}, TouchPhase::Ended, pos, at); break;
                case kTouchCancel: FeedFinger({0, int64_t(e[1])}, TouchPhase::Canceled, pos, at); break;
                // Adding 1 turns the page's button number into SDL's, so MapButton serves both
                // paths: the right button, 2 here, becomes 3 and then the engine's 1.
                case kMouseDown:
                case kMouseUp: {
                    // The page numbers buttons left 0, middle 1, right 2.
                    const int b = MapButton(Uint8(int(e[1]) + 1));
                    if (b >= 0) Input::FeedMouseButton(b, kind == kMouseDown, pos, at, Input::Clock::Real);
                    break;
                }
                case kMouseMove: Input::FeedMouseMove(pos, at, Input::Clock::Real); break;
                default: break;
            }
        }
    }
}
#endif

}  // namespace engine
