#include "engine/audio/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using engine::detail::DeviceClock;

// A device 300 ppm fast whose callbacks come up to 4 ms late, now and then 9 ms late: the smoothed
// block starts follow its true clock (plus a steady latency) within half a millisecond, and the
// learned rate is the device's.
TEST(MixerTest, TheDeviceClockSmoothsIrregularCallbacksAndLearnsTheRate) {
    const double perFrame = 1.0 / (48000 * 1.0003);
    const int frames = 480;
    uint32_t seed = 12345;
    auto random = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24);
    };
    DeviceClock clock;
    std::vector<double> offsets;   // smoothed start minus the true start, after 5 s
    std::vector<double> starts;
    const int blocks = 2000;       // 20 s
    for (int k = 0; k < blocks; ++k) {
        double truth = 1.0 + k * frames * perFrame;
        double late = random() * 0.004 + (k % 37 == 0 ? 0.009 : 0);
        double smoothed = clock.Block(truth + late, frames);
        if (k * frames * perFrame >= 5) {
            offsets.push_back(smoothed - truth);
            starts.push_back(smoothed);
        }
    }
    double mean = 0;
    for (double o : offsets) mean += o;
    mean /= double(offsets.size());
    double worst = 0;
    for (double o : offsets) worst = std::max(worst, std::fabs(o - mean));
    EXPECT_LT(worst, 0.0005);
    EXPECT_NEAR(mean, 0.002, 0.0015) << "the steady latency of the callbacks";
    // The smoothed starts run at the device's rate (300 ppm fast), not the nominal one.
    double slope = (starts.back() - starts.front()) / (double(starts.size() - 1) * frames);
    EXPECT_NEAR(slope / perFrame, 1.0, 20e-6);

    // The device stopped for a fifth of a second: it starts afresh from the callback's own time.
    double after = 1.0 + blocks * frames * perFrame + 0.2;
    EXPECT_EQ(clock.Block(after, frames), after);
}
