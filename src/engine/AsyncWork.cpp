/*
 * Keeps one shared list of blocking waits and a lockstep flag, which together fix the frame on
 * which answers from other threads are taken.
 */
#include "engine/AsyncWork.h"

#include <vector>

#include "engine/Engine.h"
#include "engine/GlobalResets.h"
#include "engine/Time.h"

namespace engine {
namespace {
bool g_lockstep = false;

// Built on first use, so a wait registered during another file's static initialisation finds the
// list ready.
std::vector<AsyncWork::Wait>& Waits() {
    static std::vector<AsyncWork::Wait> waits;
    return waits;
}
}  // namespace

void AsyncWork::SetLockstep(bool on) { g_lockstep = on; }
bool AsyncWork::Lockstep() { return g_lockstep; }
bool AsyncWork::Due(int askedFrame) { return !g_lockstep || askedFrame < Time::frameCount; }

bool AsyncWork::WaitForAnswers(double maxSeconds) {
    const double deadline = Engine::realTime() + maxSeconds;
    bool all = true;
    // The wait is called before `all` is tested, so a timeout in one doesn't skip the rest; they
    // share one deadline.
    for (Wait wait : Waits()) all = wait(deadline) && all;
    return all;
}

void AsyncWork::Add(Wait wait) { Waits().push_back(wait); }

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { engine::AsyncWork::SetLockstep(false); }};
}  // namespace
