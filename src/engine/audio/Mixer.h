#pragma once
// The mixer behind every audio source (engine-internal). Sources keep one channel each; the
// device callback (or the null device, stepped by the frame clock) mixes every channel under one
// lock. The callback only reads clip references and never drops one, so a clip's memory is always
// freed on the main thread.
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/AudioClip.h"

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
    double pos = 0;          // frames into the clip
    bool playing = false;
    bool paused = false;
    bool loop = false;
    bool mute = false;
    float pitch = 1;
    float volume = 1;
    std::vector<AudioShot> shots;
};

class Mixer {
public:
    static constexpr int kRate = 48000;   // output frames per second, stereo

    static Mixer& Get();
    std::mutex& mutex() { return mutex_; }

    void Register(AudioChannel* channel);
    void Unregister(AudioChannel* channel);

    // Fills `frames` stereo frames (interleaved floats) and advances every playing channel.
    // Any thread; takes the lock.
    void Mix(float* out, int frames);

    // Stops every voice that plays `pcm`; the references move into `released` so that the caller
    // frees them after unlocking. Caller holds the lock.
    void ForgetLocked(const AudioPcm* pcm, std::vector<std::shared_ptr<const AudioPcm>>& released);

private:
    std::mutex mutex_;
    std::vector<AudioChannel*> channels_;
};

}  // namespace engine::detail
