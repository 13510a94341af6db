#pragma once
// A sound player on a scene object: one clip with loop, pitch, volume and mute, a playback
// position, and overlapping one-shots (effects). Playback runs in the mixer (Audio.h); every
// method here is main thread only.
//
// Positions are in the clip's own frames (timeSamples) or seconds (time). Pitch resamples: 2 plays
// twice as fast and an octave up; it also applies to one-shots. Mute silences but the position
// keeps moving. isPlaying is true while the clip or any one-shot sounds (not while paused).
// The position is exact to the sample at any instant: the mixer records where each block began.
//
// Following a clock: the run's music follows the field. Once per frame the game says where the
// music should be at that frame's time (FollowClock); the mixer starts it at the exact output
// frame, and at every device callback compares it with the target, removing small differences by
// nudging its rate (at most 0.5 %) and jumping only over 30 ms.
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/audio/Mixer.h"

namespace engine {

class AudioClip;

class AudioSource : public ComponentOf<AudioSource> {
public:
    AudioSource();
    // Copies the settings and the clip, not the playback.
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    const char* TypeName() const override { return "AudioSource"; }

    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A new clip stops what plays and starts at its beginning; the same clip changes nothing.
    void SetClip(std::shared_ptr<AudioClip> clip);

    bool loop() const { return loop_; }
    void SetLoop(bool loop);
    float pitch() const { return pitch_; }
    void SetPitch(float pitch);     // clamped to [0, 4]
    float volume() const { return volume_; }
    void SetVolume(float volume);   // clamped to [0, 1]
    bool mute() const { return mute_; }
    void SetMute(bool mute);

    float time() const;             // seconds into the clip
    void SetTime(float seconds);
    int timeSamples() const;        // frames into the clip
    void SetTimeSamples(int frames);
    bool isPlaying() const;

    // Plays the clip from the current position (0 after Stop or after the clip ended); clears a
    // pause. Nothing happens without a loaded clip.
    void Play();
    void Pause();                   // keeps the position and the one-shots where they are
    void UnPause();
    void Stop();                    // the clip and every one-shot; position back to 0
    // Plays `clip` once over whatever sounds, scaled by `volumeScale` and this source's volume.
    void PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale = 1);

    // Once per running frame: the clip should be at `musicSeconds` at this frame's time
    // (Time::time), moving on at the pitch. Negative: it starts, to the output sample, when the
    // clock brings it to 0. Plays (and unpauses) the clip as needed; never restarts it once it
    // ran to its end while following.
    void FollowClock(double musicSeconds);
    // Holds the following to a section of the clip (seconds): it starts when the clock reaches
    // `from` and falls silent at `to` until the clock comes back. (0, infinity): the whole clip.
    void SetFollowSection(double from, double to);
    // How often the mixer started the clip while following, and where (clip seconds) the last time.
    struct FollowStart {
        int count = 0;
        double seconds = 0;
    };
    FollowStart followStart() const;
    // Plays the clip `tempo` times as fast at its own pitch (a time stretcher; 1: plain playback).
    // Clamped to [0.25, 4]. The first tempo other than 1 makes the stretcher (main thread).
    void SetTempo(float tempo);
    float tempo() const { return tempo_; }
    void StopFollowing();             // Pause() and Stop() stop following too
    bool following() const;
    struct SyncStats {
        double worstMs = 0;   // largest |music - target| at the device callbacks, after the first
                              // second of following
        int frames = 0;       // frames that called FollowClock
    };
    SyncStats syncStats() const;
    void ResetSyncStats();

    void Update() override;         // lets go of finished one-shots
    void OnDisable() override;      // a disabled source falls silent

    static constexpr size_t kMaxOneShots = 32;   // the oldest one-shot gives way beyond this

private:
    void ReapLocked(std::vector<std::shared_ptr<const AudioPcm>>& released);

    std::shared_ptr<AudioClip> clip_;
    bool loop_ = false;
    float pitch_ = 1;
    float volume_ = 1;
    float tempo_ = 1;
    bool mute_ = false;
    detail::AudioChannel channel_;   // the mixer's side, guarded by its lock
    int followFrames_ = 0;
};

}  // namespace engine
