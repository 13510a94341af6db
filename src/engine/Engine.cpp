/*
 * Drives one frame and holds the loop's shared state: hooks, renderer, input feeder and last draw
 * list. Step advances time first, then input, layout and pointer events, then the scene's updates
 * with hooks between them; Render separately turns the result into a draw list. The state is built
 * on first use, so other files may reach it during static initialisation.
 */
#include "engine/Engine.h"

#include "engine/GlobalResets.h"

#include <chrono>
#include <memory>
#include <vector>

#include "engine/Input.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/render/DrawList.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIRenderer.h"

namespace engine {
namespace {
struct HookEntry {
    int id;
    Engine::Stage stage;
    std::shared_ptr<Engine::Hook> hook;   // shared, so a running hook survives its removal
};
struct EngineState {
    std::vector<HookEntry> hooks;
    int nextHook = 1;
    Renderer* renderer = nullptr;
    DrawList list;
    std::function<void(int)> feeder;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
EngineState& S() {
    static EngineState s;
    return s;
}
void RunHooks(Engine::Stage stage, float dt) {
    // By index: a hook may add or remove hooks (added ones run from the next pass).
    auto& hooks = S().hooks;
    size_t count = hooks.size();
    // `count` keeps newly added hooks out of this pass; the second bound stops the index running
    // past the end when a hook removes entries.
    for (size_t i = 0; i < count && i < hooks.size(); ++i) {
        if (hooks[i].stage != stage) continue;
        // Holds its own reference, because a hook that adds another may reallocate the vector and
        // one that removes itself erases its entry.
        std::shared_ptr<Engine::Hook> h = hooks[i].hook;
        (*h)(dt);
    }
}
}  // namespace

int Engine::AddHook(Stage stage, Hook hook) {
    int id = S().nextHook++;
    S().hooks.push_back({id, stage, std::make_shared<Hook>(std::move(hook))});
    return id;
}
void Engine::RemoveHook(int id) {
    std::erase_if(S().hooks, [id](const HookEntry& e) { return e.id == id; });
}

void Engine::SetRenderer(Renderer* renderer) { S().renderer = renderer; }
Renderer* Engine::renderer() { return S().renderer; }

double Engine::realTime() {
    // Steady, so changes to the system clock don't move it; zero is the moment the state was first
    // built.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - S().start).count();
}

void Engine::Step(float dt, double frameRealTime) {
    Time::BeginFrame(dt, frameRealTime >= 0 ? frameRealTime : realTime());
    // The feeder runs after the frame count moves on and before Input::BeginFrame, so what it
    // feeds is read in this same frame.
    if (S().feeder) S().feeder(Time::frameCount);
    Input::BeginFrame();
    Resources::PumpLoads();
    UIRenderer::LayoutCanvases();
    EventSystem::Process();
    RunHooks(Stage::AfterInput, Time::deltaTime);
    Scene& scene = Scene::Get();
    scene.Update();
    RunHooks(Stage::AfterUpdate, Time::deltaTime);
    scene.LateUpdate();
    scene.ProcessDestroys(Time::deltaTime);
    RunHooks(Stage::EndOfFrame, Time::deltaTime);
}

void Engine::Render(bool present) {
    // Laid out again because the updates and hooks run since Step's layout may have moved or
    // resized things.
    UIRenderer::LayoutCanvases();
    // Built even without a renderer, so LastDrawList still shows the frame.
    UIRenderer::BuildDrawList(S().list);
    if (!S().renderer) return;
    S().renderer->Render(S().list);
    if (present) S().renderer->Present();
}

const DrawList& Engine::LastDrawList() { return S().list; }

bool Engine::SaveScreenshot(const std::string& path) {
    if (!S().renderer) return false;
    return S().renderer->SaveScreenshot(path);
}

std::shared_ptr<Texture> Engine::ReadFrame() { return S().renderer ? S().renderer->ReadFrame() : nullptr; }

int Engine::frameCount() { return Time::frameCount; }

void Engine::SetInputFeeder(std::function<void(int)> feeder) { S().feeder = std::move(feeder); }
bool Engine::HasInputFeeder() { return bool(S().feeder); }

// `nextHook` is left running, so an id kept from before the reset cannot remove a hook added after
// it. The renderer is only forgotten here, not deleted.
void Engine::Reset() {
    S().hooks.clear();
    S().feeder = nullptr;
    S().list = DrawList{};
    S().renderer = nullptr;
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::Engine::Reset(); }};
}  // namespace
