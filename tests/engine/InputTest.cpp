#include "engine/Input.h"

#include <gtest/gtest.h>

#include "engine/Time.h"

using namespace engine;

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Input::Reset();
        Time::Reset();
    }
    void TearDown() override {
        Input::Reset();
        Time::Reset();
    }
    // One frame of `dt` seconds whose start the wall clock reads as `wall`, then input is read.
    static void Frame(float dt, double wall) {
        Time::BeginFrame(dt, wall);
        Input::BeginFrame();
    }
    static const Touch* Find(int finger) {
        for (const Touch& t : Input::touches())
            if (t.fingerId == finger) return &t;
        return nullptr;
    }
};

}  // namespace

TEST_F(InputTest, TouchesCarryTheInstantOfTheirEventOnTheFrameClock) {
    Frame(0.5f, 10.0);   // frame clock 0.5 s, wall clock 10 s
    // Frame clock 0.6 .. 0.625 is the next frame (wall 10.125 at its start).
    Input::FeedTouch(0, TouchPhase::Began, {1, 1});                                   // no time
    Input::FeedTouch(1, TouchPhase::Began, {2, 2}, 0.6);                              // frame clock
    Input::FeedTouch(2, TouchPhase::Began, {3, 3}, 9.0);                              // later than the frame
    Input::FeedTouch(3, TouchPhase::Began, {4, 4}, 10.115, Input::Clock::Real);       // 10 ms before
    Input::FeedTouch(4, TouchPhase::Began, {5, 5}, 2.0, Input::Clock::Real);          // long before
    Input::FeedKey(Key::D, true, 10.120, Input::Clock::Real);
    Frame(0.125f, 10.125);
    struct Case {
        int finger;
        double time;
    } cases[] = {{0, 0.625}, {1, 0.6}, {2, 0.625}, {3, 0.615}, {4, 0.5}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.finger);
        const Touch* t = Find(c.finger);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->time, c.time, 1e-6);
        EXPECT_EQ(t->phase, TouchPhase::Began);
    }
    EXPECT_TRUE(Input::GetKeyDown(Key::D));
    EXPECT_NEAR(Input::GetKeyTime(Key::D), 0.620, 1e-6);

    // A frame without events: held touches are stationary at the frame's time.
    Frame(0.01f, 10.135);
    EXPECT_EQ(Find(1)->phase, TouchPhase::Stationary);
    EXPECT_NEAR(Find(1)->time, 0.635, 1e-6);
    EXPECT_NEAR(Input::GetKeyTime(Key::D), 0.635, 1e-6);
}

TEST_F(InputTest, EventsHandedOverLateKeepTheirInstantUpToTheLimit) {
    // A page hands touches over frames after they happened: they keep their instant, up to the
    // limit before the reading frame (frame clock 2.0 at wall 20.0, 16 ms frames).
    Input::lateEventLimit = 0.15;
    Frame(2.0f, 20.0);
    Input::FeedTouch(0, TouchPhase::Began, {1, 1}, 20.010, Input::Clock::Real);   // within the frame
    Input::FeedTouch(1, TouchPhase::Began, {2, 2}, 19.950, Input::Clock::Real);   // 66 ms before the frame
    Input::FeedTouch(2, TouchPhase::Began, {3, 3}, 18.0, Input::Clock::Real);     // beyond the limit
    Frame(0.016f, 20.016);
    Input::lateEventLimit = 0;
    EXPECT_NEAR(Find(0)->time, 2.010, 1e-6);
    EXPECT_NEAR(Find(1)->time, 1.950, 1e-6);
    EXPECT_NEAR(Find(2)->time, 2.016 - 0.15, 1e-6);
}

TEST_F(InputTest, AQuickTapWithinOneFrameIsReadAsPressThenRelease) {
    Frame(1.0f, 1.0);
    // Down, a slide and up, all before the next frame: the press and its instant come first.
    Input::FeedTouch(7, TouchPhase::Began, {10, 10}, 1.002);
    Input::FeedTouch(7, TouchPhase::Moved, {12, 10}, 1.004);
    Input::FeedTouch(7, TouchPhase::Ended, {14, 10}, 1.006);
    Frame(0.011f, 1.011);
    ASSERT_NE(Find(7), nullptr);
    EXPECT_EQ(Find(7)->phase, TouchPhase::Began);
    EXPECT_NEAR(Find(7)->time, 1.002, 1e-6);
    EXPECT_EQ(Find(7)->position, Vector2(12, 10));
    Frame(0.011f, 1.022);
    ASSERT_NE(Find(7), nullptr);
    EXPECT_EQ(Find(7)->phase, TouchPhase::Ended);
    EXPECT_NEAR(Find(7)->time, 1.006, 1e-6);
    EXPECT_EQ(Find(7)->position, Vector2(14, 10));
    Frame(0.011f, 1.033);
    EXPECT_EQ(Find(7), nullptr);
}

TEST_F(InputTest, ThousandsOfFingersInOneFrameCostAFewProbesEach) {
    for (int n : {1000, 8000}) {
        SCOPED_TRACE(n);
        Input::Reset();
        size_t before = Input::fingerProbes();
        for (int i = 0; i < n; ++i) Input::FeedTouch(i * 3, TouchPhase::Began, {float(i), 0});
        Frame(0.01f, 0);
        for (int i = 0; i < n; ++i) Input::FeedTouch(i * 3, TouchPhase::Moved, {float(i), 5});
        Frame(0.01f, 0);
        for (int i = 0; i < n; ++i) Input::FeedTouch(i * 3, TouchPhase::Ended, {float(i), 5});
        Frame(0.01f, 0);
        const double perEvent = double(Input::fingerProbes() - before) / (3.0 * n);
        EXPECT_LT(perEvent, 4.0);
        ASSERT_EQ(Input::touchCount(), n);
        for (int i = 0; i < n; i += 97) {
            EXPECT_EQ(Input::GetTouch(i).fingerId, i * 3);
            EXPECT_EQ(Input::GetTouch(i).phase, TouchPhase::Ended);
            EXPECT_EQ(Input::GetTouch(i).position, Vector2(float(i), 5));
        }
        Frame(0.01f, 0);
        EXPECT_EQ(Input::touchCount(), 0);
    }
}
