#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/Input.h"
#include "engine/Texture.h"
#include "engine/render/Backends.h"
#include "engine/render/RenderTestUtil.h"

using namespace engine;

namespace {
void PushFinger(Uint32 type, SDL_TouchID device, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}
void PushMouse(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
void PushKey(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat;
    SDL_PushEvent(&e);
}
}  // namespace

// A window on SDL's dummy driver: events reach engine::Input in the engine's coordinates, a
// resize reaches Application, a close ends the pump, and the frame survives Present.
TEST(Window, PumpsEventsIntoInputAndKeepsTheFrame) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const int oldW = Application::screenWidth(), oldH = Application::screenHeight();
    Input::Reset();
    auto win = Window::Open(90, 160, "Velmora test");
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->size(), Vector2(90, 160));
    EXPECT_EQ(Application::screenWidth(), 90);

    PushFinger(SDL_FINGERDOWN, 3, 9001, 0.25f, 0.75f);
    PushFinger(SDL_FINGERDOWN, 3, 42, 0.5f, 0.5f);
    PushMouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20);
    PushKey(SDL_KEYDOWN, SDLK_SPACE);
    ASSERT_TRUE(win->PumpEvents());
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);   // small ids, as a phone numbers fingers
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(22.5f, 40));   // origin lower-left
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_EQ(Input::mousePosition(), Vector2(10, 140));
    EXPECT_TRUE(Input::GetKeyDown(Key::Space));

    PushFinger(SDL_FINGERUP, 3, 9001, 0.25f, 0.5f);
    PushFinger(SDL_FINGERMOTION, 3, 77, 0.1f, 0.1f);   // a finger never seen down is ignored
    PushKey(SDL_KEYDOWN, SDLK_SPACE, true);            // auto-repeat is not a new press
    ASSERT_TRUE(win->PumpEvents());
    Input::BeginFrame();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(22.5f, 80));
    EXPECT_FALSE(Input::GetKeyDown(Key::Space));
    PushFinger(SDL_FINGERDOWN, 3, 5, 0.9f, 0.9f);     // reuses the freed id 0
    ASSERT_TRUE(win->PumpEvents());
    Input::BeginFrame();
    bool reused = false;
    for (const Touch& t : Input::touches()) reused |= t.fingerId == 0 && t.phase == TouchPhase::Began;
    EXPECT_TRUE(reused);

    SDL_SetWindowSize(win->sdlWindow(), 120, 200);
    ASSERT_TRUE(win->PumpEvents());
    EXPECT_EQ(Application::screenWidth(), 120);
    EXPECT_EQ(Application::screenHeight(), 200);

    DrawList list;
    list.width = 120;
    list.height = 200;
    list.clearColor = {0, 0, 1, 1};
    rendertest::AddQuad(list, nullptr, 0, 0, 60, 200, {1, 0, 0, 1});
    win->renderer().Render(list);
    win->renderer().Present();
    auto dir = rendertest::TempDir("window");
    ASSERT_TRUE(win->renderer().SaveScreenshot((dir / "w.png").string()));
    auto shot = Texture::LoadFile((dir / "w.png").string());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->width(), 120);
    EXPECT_EQ(shot->GetPixel(30, 100), Color(1, 0, 0, 1));
    EXPECT_EQ(shot->GetPixel(90, 100), Color(0, 0, 1, 1));
    std::filesystem::remove_all(dir);

    // Background and back: the app-level events and the window being minimised and restored.
    auto push = [&](Uint32 type, Uint8 windowEvent) {
        SDL_Event e{};
        e.type = type;
        e.window.windowID = SDL_GetWindowID(win->sdlWindow());
        e.window.event = windowEvent;
        SDL_PushEvent(&e);
        win->PumpEvents();
        return Application::paused();
    };
    EXPECT_FALSE(Application::paused());
    EXPECT_TRUE(push(SDL_APP_WILLENTERBACKGROUND, 0));
    EXPECT_FALSE(push(SDL_APP_DIDENTERFOREGROUND, 0));
    EXPECT_TRUE(push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_FALSE(push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(win->PumpEvents());
    Input::BeginFrame();
    EXPECT_TRUE(Input::quitRequested());

    win.reset();
    Input::Reset();
    Application::SetScreenSize(oldW, oldH);
}

// A touch carries the instant SDL stamped on its event, placed on the frame clock: here it came
// at least 20 ms before the frame began, so it is at least that much before the frame's time.
TEST(Window, TouchesCarryTheInstantOfTheirEvent) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const int oldW = Application::screenWidth(), oldH = Application::screenHeight();
    Input::Reset();
    Time::Reset();
    auto win = Window::Open(90, 160, "Velmora test");
    ASSERT_NE(win, nullptr);
    PushFinger(SDL_FINGERDOWN, 3, 1, 0.5f, 0.5f);
    PushKey(SDL_KEYDOWN, SDLK_d);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(win->PumpEvents());
    Time::BeginFrame(1.0f, Engine::realTime());   // a long frame, so nothing is clamped
    Input::BeginFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    const double t = Input::GetTouch(0).time;
    EXPECT_LE(t, Time::time - 0.018);   // 20 ms, less SDL's millisecond ticks
    EXPECT_GE(t, Time::time - 0.5);
    EXPECT_LE(Input::GetKeyTime(Key::D), Time::time - 0.018);
    win.reset();
    Input::Reset();
    Time::Reset();
    Application::SetScreenSize(oldW, oldH);
}
