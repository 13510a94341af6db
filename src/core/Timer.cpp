/*
 * Keeps timers in two lists: Register puts an entry into the pending list, and OnUpdate moves
 * pending entries to the active list, advances them and runs their callbacks. Handles hold only an
 * id, which FindLive looks up in both lists. Cancelling just sets a flag; flagged entries are
 * removed at points where no loop is standing on them.
 */
#include "core/Timer.h"

#include <algorithm>
#include <cmath>

#include "core/MonoUpdateManager.h"
#include "engine/Time.h"

Timer Timer::Register(float duration, const CallBack& onComplete, const FloatCallBack& onUpdate, bool isLooped,
                      bool useRealTime) {
    TimerManager& m = TimerManager::Instance();
    TimerManager::Entry e;
    e.id = ++TimerManager::nextId_;
    // A negative, infinite or NaN duration becomes 0, so the timer finishes at its first update.
    // With NaN the elapsed >= duration test would never hold.
    e.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
    e.onComplete = onComplete;
    e.onUpdate = onUpdate;
    e.looped = isLooped;
    e.realTime = useRealTime;
    m.timersToAdd_.push_back(std::move(e));
    return Timer(TimerManager::nextId_);
}

void Timer::Cancel(const Timer& timer) {
    // Exists is asked first because Instance would create a manager just to look up an old handle.
    if (!timer.id_ || !TimerManager::Exists()) return;
    if (TimerManager::Entry* e = TimerManager::Instance().FindLive(timer.id_)) e->done = true;
}

bool Timer::IsDone() const {
    return !id_ || !TimerManager::Exists() || !TimerManager::Instance().FindLive(id_);
}

TimerManager::Entry* TimerManager::FindLive(uint64_t id) {
    // The pointer returned holds only until its list next changes.
    for (auto* list : {&timers_, &timersToAdd_})
        for (Entry& e : *list)
            if (e.id == id) return e.done ? nullptr : &e;
    return nullptr;
}

void TimerManager::Init() {
    timers_.reserve(32);
    timersToAdd_.reserve(32);
    MonoUpdateManager::RegisterUpdate(CallBack(this, &TimerManager::OnUpdate));
}

void TimerManager::Dispose() {
    for (Entry& e : timers_) e.done = true;
    timersToAdd_.clear();
    // During an update a callback may be running from an entry of timers_, so the list is left
    // alone; OnUpdate erases the flagged entries at its end.
    if (!updating_) timers_.clear();
}

int TimerManager::Count() const {
    int n = 0;
    for (auto* list : {&timers_, &timersToAdd_})
        for (const Entry& e : *list) n += !e.done;
    return n;
}

void TimerManager::OnUpdate() {
    // Entries cancelled while still pending are dropped here. The others join before the loop and
    // already receive this update's delta.
    for (Entry& e : timersToAdd_)
        if (!e.done) timers_.push_back(std::move(e));
    timersToAdd_.clear();

    const float dt = engine::Time::deltaTime;
    const float realDt = engine::Time::unscaledDeltaTime;
    // Callbacks may register (into timersToAdd_) or cancel (a flag) but never resize timers_,
    // so the entry a callback runs from stays put.
    updating_ = true;
    for (size_t i = 0; i < timers_.size(); ++i) {
        Entry& e = timers_[i];
        if (e.done) continue;
        e.elapsed += e.realTime ? realDt : dt;
        const bool finished = e.elapsed >= e.duration;
        if (e.onUpdate) e.onUpdate(std::min(e.elapsed, e.duration));
        if (e.done || !finished) continue;   // cancelled from its own progress callback
        // A looped timer carries its overshoot into the next round: duration 0.5 and elapsed 0.6
        // leave about 0.1. Zero is handled apart, as fmod by 0 gives NaN.
        if (e.looped)
            e.elapsed = e.duration > 0 ? std::fmod(e.elapsed, e.duration) : 0;
        else
            e.done = true;
        // The state is settled before the call, so a one-shot timer already counts as done inside
        // its own onComplete.
        if (e.onComplete) e.onComplete();
    }
    updating_ = false;
    std::erase_if(timers_, [](const Entry& e) { return e.done; });
}
