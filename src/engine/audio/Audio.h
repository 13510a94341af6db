#pragma once
// The sound output: 48 kHz stereo through SDL's audio callback, or a null device that the frame
// clock drives (headless runs, and the fallback when no sound device opens). Main thread only.
#include <vector>

namespace engine {

class Audio {
public:
    static constexpr int kOutputRate = 48000;         // frames per second, stereo
    static constexpr int kRequestedBufferFrames = 480;   // 10 ms per device callback

    // Opens the sound device (or, headless, the null device). False, with a warning in the log,
    // when no device opens; sounds then follow the frame clock as headless.
    static bool Init(bool headless);
    static void Shutdown();

    // Advances every source by `seconds` of the frame clock while the null device is in use;
    // does nothing while a real device plays. Call it once per frame with the frame's delta.
    static void AdvanceHeadless(float seconds);

    static bool deviceOpen();               // a real device plays
    static int deviceBufferFrames();        // frames per callback of the device (0 without one)
    static float deviceBufferSeconds();     // the same in seconds

    // Tests: keep every frame the null device mixes (interleaved stereo floats).
    static void SetCapture(bool capture);
    static std::vector<float> TakeCapture();
};

}  // namespace engine
