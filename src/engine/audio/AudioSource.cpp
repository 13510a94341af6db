/*
 * Plays one clip and overlapping one-shots for a scene object. Setters keep the value here for
 * reading and write it to channel_ under the mixer's mutex, because the device callback reads that
 * channel while mixing. Seeks write channel_.pos and drop the record of the last block, while
 * position reads ask the mixer where the voice is heard now. For clock following, FollowClock
 * passes a target and a clock anchor, and the mixer does the starting and correcting.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/AudioClip.h"

namespace engine {

using detail::Mixer;
using Released = std::vector<std::shared_ptr<const AudioPcm>>;

AudioSource::AudioSource() { Mixer::Get().Register(&channel_); }

AudioSource::AudioSource(const AudioSource& o)
    : ComponentOf<AudioSource>(o), clip_(o.clip_), loop_(o.loop_), pitch_(o.pitch_),
      volume_(o.volume_), mute_(o.mute_) {
    // Filled without the lock: the mixer cannot reach channel_ until Register puts it in the list,
    // so Register has to come last.
    channel_.pcm = clip_ ? clip_->pcm() : nullptr;
    channel_.loop = loop_;
    channel_.pitch = pitch_;
    channel_.volume = volume_;
    channel_.mute = mute_;
    Mixer::Get().Register(&channel_);
}

AudioSource::~AudioSource() {
    // The mixer holds a bare pointer to channel_. Unregister waits for the lock, so a block being
    // mixed finishes first and later ones no longer see the channel.
    Mixer::Get().Unregister(&channel_);
    // channel_ (and the samples it refers to) goes away here, outside the mixer's lock.
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    clip_ = std::move(clip);
    Released released;
    {
        std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
        released.push_back(std::move(channel_.pcm));
        channel_.pcm = clip_ ? clip_->pcm() : nullptr;
        channel_.playing = false;
        channel_.paused = false;
        channel_.pos = 0;
        // Otherwise time(), called after Play but before the next block, would extrapolate from
        // the old clip's block.
        channel_.blockValid = false;
        channel_.following = false;
        channel_.nudge = 1;
    }
}

void AudioSource::SetLoop(bool loop) {
    loop_ = loop;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.loop = loop;
}

void AudioSource::SetPitch(float pitch) {
    // std::clamp lets a NaN through, as its comparisons are false, and a NaN step would ruin the
    // voice's position.
    pitch_ = std::isfinite(pitch) ? std::clamp(pitch, 0.f, 4.f) : 1.f;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.pitch = pitch_;
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 1.f;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.volume = volume_;
}

void AudioSource::SetMute(bool mute) {
    mute_ = mute;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.mute = mute;
}

float AudioSource::time() const {
    auto& mixer = Mixer::Get();
    std::lock_guard<std::mutex> lock(mixer.mutex());
    if (!channel_.pcm || channel_.pcm->frequency <= 0) return 0;
    return float(mixer.PositionNowLocked(channel_) / channel_.pcm->frequency);
}

void AudioSource::SetTime(float seconds) {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    if (!channel_.pcm || !std::isfinite(seconds)) return;
    double frames = double(channel_.pcm->frames());
    // Held to the last frame: seeking to 5 s in a clip of 44100 frames at 44.1 kHz gives frame
    // 44099. An empty clip gives 0.
    channel_.pos = std::clamp(double(seconds) * channel_.pcm->frequency, 0.0, std::max(frames - 1, 0.0));
    channel_.blockValid = false;
}

int AudioSource::timeSamples() const {
    auto& mixer = Mixer::Get();
    std::lock_guard<std::mutex> lock(mixer.mutex());
    return channel_.pcm ? int(mixer.PositionNowLocked(channel_)) : 0;
}

void AudioSource::SetTimeSamples(int frames) {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    if (!channel_.pcm) return;
    int last = std::max(int(channel_.pcm->frames()) - 1, 0);
    channel_.pos = std::clamp(frames, 0, last);
    channel_.blockValid = false;
}

bool AudioSource::isPlaying() const {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    if (channel_.paused) return false;
    if (channel_.playing && channel_.pcm) return true;
    return std::any_of(channel_.shots.begin(), channel_.shots.end(),
                       [](const detail::AudioShot& s) { return !s.done; });
}

void AudioSource::Play() {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    // Cleared even without a clip, since a pause also holds back the one-shots. The position is
    // left alone, so Play on a playing clip does not rewind it.
    channel_.paused = false;
    if (!channel_.pcm) return;
    channel_.playing = true;
}

void AudioSource::Pause() {
    auto& mixer = Mixer::Get();
    std::lock_guard<std::mutex> lock(mixer.mutex());
    // It resumes from where it is heard now, not from the end of the block already mixed.
    if (!channel_.paused) channel_.pos = mixer.PositionNowLocked(channel_);
    channel_.blockValid = false;
    channel_.paused = true;
    // Left on, the first block after UnPause would compare the held position with a target that
    // had moved on with the clock, and could jump to it.
    channel_.following = false;
    channel_.nudge = 1;
}

void AudioSource::UnPause() {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.paused = false;
}

void AudioSource::Stop() {
    // Declared before the lock, so it is destroyed after it and the samples are let go with the
    // mutex released.
    Released released;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.playing = false;
    channel_.paused = false;
    channel_.pos = 0;
    channel_.blockValid = false;
    channel_.following = false;
    channel_.nudge = 1;
    for (auto& shot : channel_.shots) released.push_back(std::move(shot.pcm));
    channel_.shots.clear();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volumeScale) {
    if (!clip || !clip->loaded()) return;
    Released released;
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    // Finished shots go first, so that they do not push out one that still sounds when the limit
    // is checked.
    ReapLocked(released);
    if (channel_.shots.size() >= kMaxOneShots) {
        released.push_back(std::move(channel_.shots.front().pcm));
        channel_.shots.erase(channel_.shots.begin());
    }
    detail::AudioShot shot;
    shot.pcm = clip->pcm();
    // There is no upper bound: a scale of 2 at volume 0.5 mixes at gain 1, and the mixer clamps
    // the sum afterwards.
    shot.volumeScale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.f) : 1.f;
    channel_.shots.push_back(std::move(shot));
}

void AudioSource::FollowClock(double musicSeconds) {
    if (!std::isfinite(musicSeconds)) return;
    ++followFrames_;
    auto& mixer = Mixer::Get();
    std::lock_guard<std::mutex> lock(mixer.mutex());
    if (!channel_.following) {
        channel_.following = true;
        channel_.followEnded = false;
        channel_.followSince = Time::time;
        channel_.smoothedError = 0;
        channel_.nudge = 1;
    }
    // Clock and position form one pair that the mixer extrapolates from: 3.0 s at clock 10.0 means
    // 3.02 s for a block starting at 10.02, at pitch and tempo 1.
    channel_.followClock = Time::time;
    channel_.followPos = musicSeconds;
    channel_.paused = false;
    // The device callback works from wall time; this anchor lets it place its block on the frame
    // clock. `playing` is not set here, because Mixer::Follow sets it at the right output frame.
    mixer.SetAnchorLocked(Time::time, Time::realtimeSinceStartup, Time::timeScale);
}

void AudioSource::SetFollowSection(double from, double to) {
    if (!std::isfinite(from) || std::isnan(to) || to <= from) {
        from = 0;
        to = std::numeric_limits<double>::infinity();
    }
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.followFrom = std::max(from, 0.0);
    channel_.followTo = to;
}

AudioSource::FollowStart AudioSource::followStart() const {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    return {channel_.followStarts, channel_.followStartedAt};
}

void AudioSource::SetTempo(float tempo) {
    tempo_ = std::isfinite(tempo) ? std::clamp(tempo, 0.25f, 4.f) : 1.f;
    const int channels = clip_ ? std::max(clip_->channels(), 1) : 2;
    std::unique_ptr<detail::TimeStretch> made;
    bool need;
    {
        std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
        need = tempo_ != 1 && (!channel_.stretch || channel_.stretch->channels() != std::min(channels, 2));
    }
    // Made outside the lock: it allocates.
    if (need) made = std::make_unique<detail::TimeStretch>(Mixer::kRate, channels);
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    if (made) std::swap(channel_.stretch, made);
    channel_.tempo = tempo_;
    // Positions are 0 or more, so -1 is over half a frame away from any of them and the next
    // stretched block resets the stretcher.
    channel_.stretchNext = -1;
    // `made` (an older stretcher, if any) goes here, outside the mixer's use.
}

void AudioSource::StopFollowing() {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.following = false;
    // The mixer multiplies by nudge whether or not it follows, so a leftover 0.995 would keep the
    // clip half a percent slow.
    channel_.nudge = 1;
}

bool AudioSource::following() const {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    return channel_.following;
}

AudioSource::SyncStats AudioSource::syncStats() const {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    return {channel_.worstError * 1000, followFrames_};
}

void AudioSource::ResetSyncStats() {
    std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
    channel_.worstError = 0;
    followFrames_ = 0;
}

// The caller holds the mutex and keeps `released` until after unlocking. The references are moved
// out before the erase, which would otherwise drop them under the lock.
void AudioSource::ReapLocked(Released& released) {
    auto& shots = channel_.shots;
    for (auto& s : shots)
        if (s.done) released.push_back(std::move(s.pcm));
    shots.erase(std::remove_if(shots.begin(), shots.end(), [](const detail::AudioShot& s) { return s.done; }),
                shots.end());
}

void AudioSource::Update() {
    // Kept between frames (main thread only), so a finished effect costs no allocation; the
    // samples are let go after the lock.
    static Released released = [] {
        Released r;
        r.reserve(16);
        return r;
    }();
    {
        std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
        ReapLocked(released);
    }
    released.clear();
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace engine
