#pragma once
// The autoplay bot: plays a run through the real input path. Each tap tile gets a finger at its
// lane on the dead line at the instant its lower edge meets the dead line's lower edge (the
// touch is stamped with that instant when the input carries event times); a holdable long tile
// is held until its indicator is full, then the finger lifts over it. It taps as a player who
// plays by ear would: `offsetSeconds` late (negative: early), and on a sound device that is heard
// late (the simulated one's latency) at the instant the note is heard, less the offset the run
// plays its music ahead by. In the tap test it taps each click as heard (each flash as shown).
// Runs as an input feed: after the frame clock has moved, before input is read. Main thread only.
#include <cstdint>
#include <vector>

#include "core/Singleton.h"
#include "engine/Math.h"

class AutoPlay : public Singleton<AutoPlay> {
public:
    void Init() override { held_.reserve(16); }
    void Dispose() override {}
    // Feeds this frame's touches (nothing unless enabled and a run is running).
    void Feed();
    // Feeds when the bot exists and is switched on.
    static void FeedIfOn();
    bool enabled = false;
    double offsetSeconds = 0;

private:
    struct Held {
        int32_t index;
        int finger;
        engine::Vector2 screen;
        bool tapOnly;   // lifts on the next frame
    };
    void Down(int32_t index, double eventTime, double early);
    void FeedCalibration();
    uint64_t generation_ = 0;
    size_t cursor_ = 0;           // next tile (by lower edge) to tap
    std::vector<Held> held_;
    double lastClock_ = 0;
    int calibrationBeat_ = 0;     // next click of the tap test to tap
    int calibrationRound_ = -1;
};
