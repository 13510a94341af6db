/*
 * Keeps three static lists of callbacks and runs them from the component's Update and LateUpdate.
 * Registering or removing builds a new vector and swaps it in, so a list that is being run stays
 * as it was. Update runs the fixed-step list first, as often as the elapsed time asks for, and
 * then the per-frame list.
 */
#include "core/MonoUpdateManager.h"

#include "engine/GlobalResets.h"

#include <exception>

#include "engine/Log.h"
#include "engine/Time.h"

MonoUpdateManager::List MonoUpdateManager::updateAction;
MonoUpdateManager::List MonoUpdateManager::fixedUpdateAction;
MonoUpdateManager::List MonoUpdateManager::lateUpdateAction;

void MonoUpdateManager::Register(List& list, const CallBack& callBack) {
    // Instance() creates the component when the scene has none, so registering also makes sure
    // something drives the lists. Remove does not create it.
    if (!Instance()) {
        engine::Log::Error("the instance is null");
        return;
    }
    auto next = list ? std::make_shared<std::vector<CallBack>>(*list) : std::make_shared<std::vector<CallBack>>();
    next->push_back(callBack);
    list = std::move(next);
}

void MonoUpdateManager::Remove(List& list, const CallBack& callBack) {
    if (!list) return;
    // Goes from the back, so of equal callbacks only the one registered last is removed.
    for (size_t i = list->size(); i-- > 0;) {
        if ((*list)[i] == callBack) {
            auto next = std::make_shared<std::vector<CallBack>>(*list);
            next->erase(next->begin() + std::ptrdiff_t(i));
            list = std::move(next);
            return;
        }
    }
}

void MonoUpdateManager::Run(const List& list) {
    List snapshot = list;   // changes made while running wait for the next run
    if (!snapshot) return;
    for (const CallBack& cb : *snapshot) {
        try {
            cb();
        } catch (const std::exception& e) {
            // A failing callback stops the ones behind it for this frame only.
            engine::Log::Write(engine::LogType::Exception, e.what());
            return;
        }
    }
}

void MonoUpdateManager::RegisterUpdate(const CallBack& cb) { Register(updateAction, cb); }
void MonoUpdateManager::RegisterFixedUpdate(const CallBack& cb) { Register(fixedUpdateAction, cb); }
void MonoUpdateManager::RegisterLateUpdate(const CallBack& cb) { Register(lateUpdateAction, cb); }
void MonoUpdateManager::RemoveUpdate(const CallBack& cb) { Remove(updateAction, cb); }
void MonoUpdateManager::RemoveFixedUpdate(const CallBack& cb) { Remove(fixedUpdateAction, cb); }
void MonoUpdateManager::RemoveLateUpdate(const CallBack& cb) { Remove(lateUpdateAction, cb); }

void MonoUpdateManager::Update() {
    fixedAccumulator_ += engine::Time::deltaTime;
    int steps = 0;
    // With a step of 0.02 s, a frame of 0.05 s runs the list twice and leaves about 0.01 s for the
    // next frame. One frame makes at most eight runs; time beyond that stays in the accumulator.
    while (fixedAccumulator_ >= engine::Time::fixedDeltaTime && steps++ < 8) {
        fixedAccumulator_ -= engine::Time::fixedDeltaTime;
        Run(fixedUpdateAction);
    }
    Run(updateAction);
}

void MonoUpdateManager::LateUpdate() { Run(lateUpdateAction); }

// The lists are static and would outlive the component, so they are emptied with it.
void MonoUpdateManager::OnDestroy() { ClearAll(); }

void MonoUpdateManager::ClearAll() {
    updateAction.reset();
    fixedUpdateAction.reset();
    lateUpdateAction.reset();
}

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Updates, [] { MonoUpdateManager::ClearAll(); }};
}  // namespace
