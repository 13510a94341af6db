/*
 * Runs the core's start-up from the first copy that wakes, then passes its start, pause and
 * destroy events on to Common.
 */
#include "core/Game.h"

#include "engine/GlobalResets.h"

#include "core/Common.h"
#include "engine/Log.h"
#include "engine/Scene.h"

bool Game::InitState = false;

void Game::Awake() {
    if (InitState) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    InitState = true;
    owner_ = true;
    engine::Log::SetConsoleEnabled(ShowDebug);
    Common::OnAwaken();
}

void Game::Start() {
    if (owner_) Common::OnStarten();
}

void Game::OnApplicationPause(bool paused) {
    if (owner_) Common::OnApplicationPausen(paused);
}

void Game::OnDestroy() {
    // A duplicate destroyed in Awake never became the owner, so its end does not reach Common.
    if (owner_) Common::OnDestroyen();
}

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { Game::InitState = false; }};
}  // namespace
