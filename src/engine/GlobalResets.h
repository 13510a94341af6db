#pragma once
// Game-wide state a host puts back when it shuts down, so the next game (or test) starts from
// nothing. Each global registers its own reset where it is defined, with a namespace-scope
//     const engine::GlobalReset kReset{engine::ResetStage::State, [] { ... }};
// so none can be forgotten on a central list. Main thread only.
#include <algorithm>
#include <vector>

namespace engine {

// Stages run in this order; within a stage, resets run in the order they registered.
enum class ResetStage {
    Scene,       // live objects first: their teardown may still reach everything below
    Services,    // platform SDK stand-ins, downloads, the sound device
    Updates,     // per-frame callbacks
    Singletons,  // lazily created services
    Handlers,    // message handlers, running tweens
    State,       // plain game-wide values
    Storage,     // loaded files and the preference store last
};

class GlobalResets {
public:
    static void Add(ResetStage stage, void (*reset)()) { List().push_back({stage, reset}); }
    static void RunAll() {
        auto list = List();  // a copy: a reset may register another global
        std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.stage < b.stage; });
        for (auto& e : list) e.reset();
    }

private:
    struct Entry {
        ResetStage stage;
        void (*reset)();
    };
    static std::vector<Entry>& List() {
        static std::vector<Entry> list;
        return list;
    }
};

// Registers at start-up, from the file that defines the global.
struct GlobalReset {
    GlobalReset(ResetStage stage, void (*reset)()) { GlobalResets::Add(stage, reset); }
};

}  // namespace engine
