#pragma once
// The timer utility: timers in game time (or unscaled time) with a per-frame progress callback
// and a completion callback. `TimerManager` runs them from the per-frame registry: a timer
// registered during a frame joins at the manager's next update, then advances by each frame's
// delta. Times are seconds. Main thread only.
//
//   timer = Timer::Register(3, CallBack(this, &Foo::OnHandleDone), FloatCallBack(this, &Foo::OnHandleTime));
//   Timer::Cancel(timer);   // neither callback runs again
#include <cstdint>
#include <vector>

#include "core/Delegate.h"
#include "core/Singleton.h"

// A handle to a registered timer; a default one is no timer. Copies name the same timer.
class Timer {
public:
    Timer() = default;

    // `onUpdate` (may be empty) gets the seconds elapsed every frame, the last time `duration`;
    // `onComplete` runs once when `duration` has passed, or at the end of every round when
    // `isLooped` (until cancelled). `useRealTime`: unscaled time, unaffected by the time scale.
    static Timer Register(float duration, const CallBack& onComplete, const FloatCallBack& onUpdate = {},
                          bool isLooped = false, bool useRealTime = false);
    // Stops the timer; unknown, finished and empty handles are ignored.
    static void Cancel(const Timer& timer);

    // Finished, cancelled or no timer at all.
    bool IsDone() const;
    bool operator==(const Timer&) const = default;

private:
    friend class TimerManager;
    explicit Timer(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

class TimerManager : public Singleton<TimerManager> {
public:
    void Init() override;      // registers OnUpdate with the per-frame registry
    void Dispose() override;   // cancels every timer
    void OnUpdate();
    // Timers registered and not yet done (pending ones included).
    int Count() const;

private:
    friend class Timer;
    struct Entry {
        uint64_t id = 0;
        float duration = 0;
        float elapsed = 0;
        CallBack onComplete;
        FloatCallBack onUpdate;
        bool looped = false;
        bool realTime = false;
        bool done = false;
    };
    Entry* FindLive(uint64_t id);

    std::vector<Entry> timers_;        // active
    std::vector<Entry> timersToAdd_;   // registered since the last update
    bool updating_ = false;
    static inline uint64_t nextId_ = 0;   // not reset with the instance: old handles stay unknown
};
