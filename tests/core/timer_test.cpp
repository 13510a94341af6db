/*
 * Drives timers by hand, frame by frame, and records what they report. Frame advances the clock
 * and then updates the scene, where the per-frame registry passes the tick on to the running
 * timers; a Probe collects the elapsed times and completions. Timers, registry and clock are
 * global, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/MonoUpdateManager.h"
#include "core/Timer.h"
#include "engine/Scene.h"
#include "engine/Time.h"

using namespace engine;

namespace {

// The callbacks point at Probes on a test's stack. Without this clean-up a timer left running,
// such as an unfinished loop, could call into a dead Probe during the next test, or a changed
// timeScale could carry over.
class TimerTest : public ::testing::Test {
protected:
    void TearDown() override {
        MonoUpdateManager::ClearAll();
        Scene::Get().Clear();
        SingletonRegistry::ResetAll();
        Time::Reset();
    }
    // One frame: the clock, then the scene's components (the per-frame registry among them).
    void Frame(float dt = 0.25f) {
        // now_ starts at 0 for each test because Google Test builds a new fixture object each
        // time. The default step of 0.25 is exact in binary, so sums such as 0.75 can be compared
        // with ==.
        now_ += dt;
        Time::BeginFrame(dt, now_);
        Scene::Get().Update();
    }
    double now_ = 0;
};

// Records what a timer reports.
struct Probe {
    std::vector<float> updates;
    int completions = 0;
    void OnUpdate(float elapsed) { updates.push_back(elapsed); }
    void OnComplete() { ++completions; }
    CallBack complete() { return CallBack(this, &Probe::OnComplete); }
    FloatCallBack update() { return FloatCallBack(this, &Probe::OnUpdate); }
};

TEST_F(TimerTest, ReportsElapsedEveryFrameAndCompletesOnce) {
    Probe p;
    Timer t = Timer::Register(1, p.complete(), p.update(), false, false);
    EXPECT_FALSE(t.IsDone());
    // Four frames reach the duration of 1; the other two would show up as extra updates or a
    // second completion.
    for (int i = 0; i < 6; ++i) Frame(0.25f);
    EXPECT_EQ(p.updates, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(p.completions, 1);
    EXPECT_TRUE(t.IsDone());
    EXPECT_EQ(TimerManager::Instance().Count(), 0);

    // The last progress report is the duration even when the frame overshoots it.
    Probe q;
    // The handle is dropped at once and the timer still runs. Its second frame reaches 0.5 but
    // reports 0.3.
    Timer::Register(0.3f, q.complete(), q.update());
    Frame(0.25f);
    Frame(0.25f);
    EXPECT_EQ(q.updates, (std::vector<float>{0.25f, 0.3f}));
    EXPECT_EQ(q.completions, 1);
}

TEST_F(TimerTest, CancelledTimersCallNothingAgain) {
    Probe running, pending, selfCancel;
    Timer a = Timer::Register(1, running.complete(), running.update());
    Frame();
    Timer::Cancel(a);
    Timer b = Timer::Register(1, pending.complete(), pending.update());
    Timer::Cancel(b);   // before it ever joined
    // Cancelling itself from its progress report on the final frame stops its completion.
    Timer c;
    // The callback captures c by reference and c is assigned only when Register returns. This
    // works because the callback first runs in a later frame, when c already holds the handle.
    c = Timer::Register(0.5f, selfCancel.complete(), FloatCallBack([&](float e) {
                            selfCancel.updates.push_back(e);
                            if (e >= 0.5f) Timer::Cancel(c);
                        }));
    for (int i = 0; i < 8; ++i) Frame();
    EXPECT_EQ(running.updates.size(), 1u);
    EXPECT_EQ(running.completions, 0);
    EXPECT_TRUE(pending.updates.empty());
    EXPECT_EQ(pending.completions, 0);
    EXPECT_EQ(selfCancel.updates, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(selfCancel.completions, 0);
    Timer::Cancel(a);   // again, and empty handles: ignored
    Timer::Cancel(Timer());
}

TEST_F(TimerTest, ATimerRegisteredWhileTimersRunJoinsOnTheNextFrame) {
    Probe second;
    std::vector<int> order;
    Timer::Register(0.25f, CallBack([&] {
        order.push_back(1);
        Timer::Register(0.5f, second.complete(), second.update());
    }));
    Frame();
    EXPECT_EQ(order, std::vector<int>{1});
    // The new timer was registered in the middle of a frame and must not be charged that frame's
    // 0.25, so its first report comes one frame later.
    EXPECT_TRUE(second.updates.empty());
    Frame();
    Frame();
    EXPECT_EQ(second.updates, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(second.completions, 1);
}

TEST_F(TimerTest, GameTimeRealTimeAndLooping) {
    Probe game, real, looped;
    Timer::Register(1, game.complete(), game.update(), false, false);
    Timer::Register(1, real.complete(), real.update(), false, true);
    Timer loop = Timer::Register(0.5f, looped.complete(), looped.update(), true, false);
    // Each 0.5 frame now counts as 0.25 of game time, so after two frames the game timer stands at
    // 0.5 while the real-time one has reached 1 and completed.
    Time::timeScale = 0.5f;
    Frame(0.5f);
    Frame(0.5f);
    EXPECT_EQ(game.updates, (std::vector<float>{0.25f, 0.5f}));
    EXPECT_EQ(game.completions, 0);
    EXPECT_EQ(real.completions, 1);
    Time::timeScale = 1;
    for (int i = 0; i < 3; ++i) Frame(0.25f);
    EXPECT_EQ(game.completions, 1);
    // 0.5 s rounds: two in the slowed frames, three more frames of 0.25.
    EXPECT_EQ(looped.updates, (std::vector<float>{0.25f, 0.5f, 0.25f, 0.5f, 0.25f}));
    EXPECT_EQ(looped.completions, 2);
    EXPECT_FALSE(loop.IsDone());
    // The loop is 0.25 into its third round here, so the next frame would have completed it a
    // third time.
    Timer::Cancel(loop);
    Frame();
    EXPECT_EQ(looped.completions, 2);
}

}  // namespace
