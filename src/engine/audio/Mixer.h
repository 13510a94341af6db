#pragma once
// The mixer behind every audio source (engine-internal). Sources keep one channel each; the
// device callback (or the null or simulated device, stepped by the frame clock) mixes every
// channel under one lock. The callback only reads clip references and never drops one, so a
// clip's memory is always freed on the main thread.
//
// The mixer counts the output frames it has made and records, per block, where each voice
// stood, so a source's position can be read to the sample at any instant. A channel that follows
// a clock (the run's music following the field) is compared with its target at the start of every
// block: it starts at the exact output frame, small differences are removed by nudging its rate
// by at most 0.5 %, and only a difference over 30 ms jumps.
//
// A channel with a tempo other than 1 plays its clip that much faster or slower at its own pitch
// through its time stretcher (clips at the output rate; its pitch setting is then not applied).
// A followed channel may be held to a section of its clip: it starts, to the output frame, when
// the clock reaches the section's start, and falls silent exactly at its end until the clock
// comes back to the start.
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/TimeStretch.h"

namespace engine::detail {

struct AudioShot {
    std::shared_ptr<const AudioPcm> pcm;
    double pos = 0;          // frames into the clip
    float volumeScale = 1;
    bool done = false;       // ended; the main thread drops it
};

// Every field is guarded by Mixer::mutex().
struct AudioChannel {
    std::shared_ptr<const AudioPcm> pcm;
    double pos = 0;          // frames into the clip, at the end of what was mixed
    bool playing = false;
    bool paused = false;
    bool loop = false;
    bool mute = false;
    float pitch = 1;
    float volume = 1;
    double tempo = 1;             // clip seconds per second, pitch kept (through `stretch`)
    std::unique_ptr<TimeStretch> stretch;   // made on the main thread, kept once made
    double stretchNext = -1;      // clip frame the stretcher goes on from; another pos resets it
    std::vector<AudioShot> shots;

    // Where the voice stood in the last block: at output frame `blockFrom` it was at `blockPos`,
    // moving `blockStep` clip frames per output frame until `blockTo`. Invalid after a seek.
    bool blockValid = false;
    double blockPos = 0, blockStep = 0;
    uint64_t blockFrom = 0, blockTo = 0;

    // Following a clock: the clip should be at `followPos` seconds at frame-clock time
    // `followClock`, moving on at its pitch.
    bool following = false;
    bool followEnded = false;     // reached its end while following; not started again
    double followClock = 0, followPos = 0;
    double followSince = 0;       // frame-clock time following began
    double nudge = 1;             // rate factor, 1 ± 0.005
    double smoothedError = 0;     // seconds, music ahead of the target when positive
    double worstError = 0;        // seconds, after the first second of following
    double followFrom = 0;        // the section followed, clip seconds
    double followTo = std::numeric_limits<double>::infinity();
    int followStarts = 0;         // times the mixer started the clip while following
    double followStartedAt = 0;   // clip seconds where it started the last time
};

// When a block plays, on the frame clock: its first frame at `clock`, each next one
// `clockPerFrame` later. The real device's callback works it out from the wall clock.
struct BlockTime {
    double clock = std::numeric_limits<double>::quiet_NaN();   // unknown: nothing follows
    double clockPerFrame = 0;
};

// A sound device asks for blocks when its driver wants them, not evenly. The wall-clock start of
// each block is smoothed by a second-order loop (0.2 Hz) that also learns the device's true rate,
// so irregular callbacks neither move the music nor show in its error. A gap of over 50 ms (the
// device was stopped) starts it afresh.
class DeviceClock {
public:
    // The smoothed wall time at which a block of `frames` frames, called back at `wall`, starts.
    double Block(double wall, int frames);
    void Reset() { started_ = false; }
    double secondsPerFrame() const { return perFrame_; }

private:
    bool started_ = false;
    double next_ = 0;        // predicted start of the next block
    double perFrame_ = 0;    // learned seconds per output frame
};

class Mixer {
public:
    static constexpr int kRate = 48000;            // output frames per second, stereo
    static constexpr double kMaxNudge = 0.005;     // the largest rate change while following
    static constexpr double kJump = 0.030;         // seconds; a larger difference jumps
    static constexpr double kSettle = 1.0;         // seconds of following before the error counts

    static Mixer& Get();
    std::mutex& mutex() { return mutex_; }

    void Register(AudioChannel* channel);
    void Unregister(AudioChannel* channel);

    // Fills `frames` stereo frames (interleaved floats) and advances every playing channel.
    // Any thread; takes the lock.
    void Mix(float* out, int frames, const BlockTime& when = {});
    // The real device's callback: the block's time from the wall clock and the frame clock's
    // last anchor (see SetAnchorLocked).
    void MixNow(float* out, int frames);
    // The same for a block that is heard at wall time `heardWall` (Engine::realTime seconds):
    // an output that is filled ahead of what it plays (the page's).
    void MixAt(float* out, int frames, double heardWall);

    // Stops every voice that plays `pcm`; the references move into `released` so that the caller
    // frees them after unlocking. Caller holds the lock.
    void ForgetLocked(const AudioPcm* pcm, std::vector<std::shared_ptr<const AudioPcm>>& released);

    // The frame clock stood at `clock` when the wall clock (Engine::realTime) read `wall`.
    // Caller holds the lock.
    void SetAnchorLocked(double clock, double wall, double timeScale);
    // The output frame sounding now, with its fraction: the real device from the wall clock
    // within the last block, the null and simulated devices where their clock stands.
    // Caller holds the lock.
    double NowFramesLocked() const;
    // The position of a channel's clip now, in clip frames. Caller holds the lock.
    double PositionNowLocked(const AudioChannel& c) const;
    // The null and simulated devices: their clock now stands at output frame `frames`.
    void SetDeviceNowLocked(double frames) { deviceNow_ = frames; }
    void SetWallClockedLocked(bool wall) { wallClocked_ = wall; }
    // The output is filled up to this many seconds ahead of what is heard: "now" may lie that
    // far before the last block. Caller holds the lock.
    void SetMixAheadLocked(double seconds) { aheadFrames_ = seconds > 0 ? seconds * kRate : 0; }
    uint64_t mixedFrames() const { return mixed_; }
    void ResetClock();   // a new device: output frame 0, no anchor

private:
    void MixLocked(float* out, int frames, const BlockTime& when);
    void Follow(AudioChannel& c, const BlockTime& when, int frames, int& startFrame);

    std::mutex mutex_;
    std::vector<AudioChannel*> channels_;
    uint64_t mixed_ = 0;             // output frames made so far
    uint64_t lastBlockFrom_ = 0;
    int lastBlockFrames_ = 0;
    double lastBlockWall_ = 0;       // smoothed, see DeviceClock
    DeviceClock deviceClock_;
    double deviceNow_ = 0;
    bool wallClocked_ = false;       // a real device: "now" comes from the wall clock
    double aheadFrames_ = 0;         // how far before its last block "now" may be
    bool anchored_ = false;
    double anchorClock_ = 0, anchorWall_ = 0, anchorScale_ = 1;
};

}  // namespace engine::detail
