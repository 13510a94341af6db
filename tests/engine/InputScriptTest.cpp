/*
 * Loads input scripts from text and checks which touches each frame then reads. One test feeds a
 * script through the engine's input feeder while a host steps frames, collecting what Input
 * reports and comparing it with a hand-worked table. The other loads malformed lines and compares
 * the error text.
 */
#include "engine/InputScript.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

TestHost::Options EmptyScene() {
    TestHost::Options o;
    o.startGame = false;
    return o;
}

// What a frame read: finger, phase and time of each touch.
struct Seen {
    int frame;
    int finger;
    TouchPhase phase;
    double time;
};

}  // namespace

// A timed event lands in the frame whose span holds it: 70 ms lies between 66.7 and 77.8, so frame
// 7 reads it.
TEST(InputScriptTest, TimedEventsArriveInTheFrameThatContainsThemStampedWithTheirInstant) {
    TestHost host(EmptyScene());
    InputScript script;
    std::string error;
    // 1/90 s frames: frame 3 ends at 33.3 ms, frame 4 at 44.4 ms.
    ASSERT_TRUE(script.Load("@40.5 down 540 1500 1\n"
                            "4 down 100 100 2       # by frame: the frame's own time\n"
                            "@41 move 560 1500 1\n"
                            "@70 up 560 1500 1\n"
                            "@95.25 tap 300 300 3\n",
                            "timed.txt", &error))
        << error;
    Engine::SetInputFeeder([&](int frame) { script.Feed(frame); });
    std::vector<Seen> seen;
    // Twelve steps run past the last expected event in frame 10, so an extra event would show in
    // the count. Stationary touches are skipped because finger 2 is never released and would add
    // an entry each frame.
    for (int i = 0; i < 12; ++i) {
        host.Step();
        for (const Touch& t : Input::touches())
            if (t.phase != TouchPhase::Stationary) seen.push_back({Time::frameCount, t.fingerId, t.phase, t.time});
    }
    const double f4 = 4 / 90.0, f10 = 10 / 90.0;
    struct Want {
        int frame, finger;
        TouchPhase phase;
        double time;
    } want[] = {
        {4, 1, TouchPhase::Began, 0.0405},   // the move at 41 ms came in the same frame: still Began
        {4, 2, TouchPhase::Began, f4},
        {7, 1, TouchPhase::Ended, 0.070},
        {9, 3, TouchPhase::Began, 0.09525},
        {10, 3, TouchPhase::Ended, f10},     // a tap's release follows on the next frame
    };
    ASSERT_EQ(seen.size(), std::size(want));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].frame, want[i].frame);
        EXPECT_EQ(seen[i].finger, want[i].finger);
        EXPECT_EQ(seen[i].phase, want[i].phase);
        EXPECT_NEAR(seen[i].time, want[i].time, 1e-6);
        // No touch may be stamped later than the end of the frame that read it.
        EXPECT_LE(seen[i].time, want[i].frame / 90.0 + 1e-6);
    }
}

TEST(InputScriptTest, BadTimesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"@ down 1 1\n", "bad.txt: line 1: a time reads @<milliseconds>, e.g. @12345.6"},
        {"1 key Space\n@-5 down 1 1\n", "bad.txt: line 2: a time reads @<milliseconds>, e.g. @12345.6"},
        {"@12ms down 1 1\n", "bad.txt: line 1: a time reads @<milliseconds>, e.g. @12345.6"},
        {"@nan down 1 1\n", "bad.txt: line 1: a time reads @<milliseconds>, e.g. @12345.6"},
        {"x down 1 1\n", "bad.txt: line 1: a line starts with a frame number or @<milliseconds>"},
        {"@10 jump 1 1\n", "bad.txt: line 1: unknown action \"jump\""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.Load(c.text, "bad.txt", &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(script.events().empty());
    }
}
