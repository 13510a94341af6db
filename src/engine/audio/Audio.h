#pragma once
// The sound output: 48 kHz stereo through SDL's audio callback (in a page, through the page's
// audio worklet, see WebOutput.h); or, with no sound device, a
// null device that the frame clock drives (headless runs, and the fallback when no device opens);
// or a simulated device that runs on a clock of its own, a given number of parts per million
// fast or slow against the frame clock, and mixes in 10 ms callbacks as a real one does.
// The null and simulated devices can write what they play to a WAV file. Main thread only.
#include <string>
#include <vector>

namespace engine {

class Audio {
public:
    static constexpr int kOutputRate = 48000;         // frames per second, stereo
    static constexpr int kRequestedBufferFrames = 480;   // 10 ms per device callback

    // Opens the sound device (or, headless, the null device). False, with a warning in the log,
    // when no device opens; sounds then follow the frame clock as headless.
    static bool Init(bool headless);
    // The simulated device instead: its clock runs `driftPpm` parts per million faster (negative:
    // slower) than the frame clock.
    static void InitSimulated(double driftPpm);
    // The simulated device plays `seconds` later than it reports (its output path's delay, which
    // the game cannot see; a test's ears and the WAV file do). 0 by default and on every Init.
    static void SetSimulatedLatency(double seconds);
    static double simulatedLatency();
    // The output route's name: the sound device's, "simulated device" or "no sound device".
    static std::string deviceName();
    static void Shutdown();   // also finishes the output file

    // Advances the null or simulated device by `seconds` of unscaled frame time, ending at the
    // frame clock's Time::time; does nothing while a real device plays. The frame loop calls it
    // once per frame, before the game's update, so the device has played up to the frame's time.
    static void AdvanceHeadless(float seconds);

    static bool deviceOpen();               // a real device plays
    static bool simulated();                // the simulated device plays
    static int deviceBufferFrames();        // frames per callback of the device (0 without one)
    static float deviceBufferSeconds();     // the same in seconds

    // Writes what the null or simulated device plays from now on to a 16-bit stereo WAV file
    // (finished by Shutdown or by another call). False with `error` when it cannot be opened.
    static bool SetOutputFile(const std::string& path, std::string* error);

    // Tests: keep every frame the null or simulated device mixes (interleaved stereo floats).
    static void SetCapture(bool capture);
    static std::vector<float> TakeCapture();
};

}  // namespace engine
