#pragma once
// Work that other threads do for the main thread (downloads, file reads, decodes, charting) and
// the frame on which its answer is taken.
//
// A window or a page takes an answer on the first frame after it is ready: the player's time
// goes on meanwhile. A headless run holds the frame clock instead (lockstep): an answer is taken
// on the frame after the one that asked for it, never sooner, and before each frame the host
// waits, in wall time, until every answer due on it is ready. So a headless run sees every
// answer on the same frame on any machine, however slow or busy, and repeats exactly.
//
// Each source registers its wait where it is defined, with a namespace-scope
//     const engine::AsyncWait kWait{[] { ... block until the answers asked for so far are ready ... }};
// Main thread only.
#include <functional>

namespace engine {

class AsyncWork {
public:
    static void SetLockstep(bool on);
    static bool Lockstep();
    // May an answer to work asked for during frame `askedFrame` (Time::frameCount then) be taken
    // now? Always, outside lockstep.
    static bool Due(int askedFrame);
    // Blocks until every source has the answers to what was asked so far. True when all came;
    // false when one did not within `maxSeconds` (the frame then goes on without it).
    static bool WaitForAnswers(double maxSeconds = kMaxWaitSeconds);
    // Longer than any download's own time limit: only a wait that never ends is cut short.
    static constexpr double kMaxWaitSeconds = 180;

    // A source's wait: blocks until its answers are ready or `deadline` (Engine::realTime
    // seconds) passes; false when time ran out.
    using Wait = bool (*)(double deadline);
    static void Add(Wait wait);
};

struct AsyncWait {
    explicit AsyncWait(AsyncWork::Wait wait) { AsyncWork::Add(wait); }
};

}  // namespace engine
