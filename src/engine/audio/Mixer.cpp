/*
 * Mixes the registered channels into stereo floats at 48 kHz and tells where a voice is heard at
 * this moment. For a real device, MixAt smooths the callback's wall time with DeviceClock, turns
 * it into frame-clock time through the anchor, and hands it to MixLocked. There, for a channel
 * that is not paused, Follow may start, nudge or move the voice before its clip and one-shots are
 * added. MixLocked also records where the voice stood in the block, and PositionNowLocked reckons
 * the present position from that. The Locked methods and Follow expect the mutex to be held.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine.h"

namespace engine::detail {
namespace {

// Following: the error is smoothed over about ten blocks, and the rate moves by the smoothed
// error over half a second (so the largest nudge answers 2.5 ms; a steady drift of 300 ppm
// leaves 0.15 ms).
constexpr double kSmoothing = 0.1;
constexpr double kCorrection = 0.5;

// Adds one voice into `out` with linear interpolation at `step` clip frames per output frame.
// Returns false when a voice that does not loop has run past its end.
bool MixVoice(const AudioPcm& p, double& pos, double step, bool loop, float gain, float* out,
              int frames) {
    const size_t len = p.frames();
    if (len == 0) return false;
    const double dlen = double(len);
    if (pos >= dlen) {
        if (!loop) return false;
        pos = std::fmod(pos, dlen);
    }
    if (gain <= 0.f) {
        // Silent (muted or volume 0): the position still moves with the clock.
        pos += step * frames;
        if (pos >= dlen) {
            if (!loop) return false;
            pos = std::fmod(pos, dlen);
        }
        return true;
    }
    const int16_t* s = p.samples.data();
    const float k = gain / 32768.f;
    const bool stereo = p.channels == 2;
    for (int i = 0; i < frames; ++i) {
        // pos is below dlen here, which keeps both indexes in range. At 10.25 the output is three
        // quarters of frame 10 and one quarter of frame 11. The last frame blends into frame 0
        // when looping and otherwise holds its value.
        size_t i0 = size_t(pos);
        float t = float(pos - double(i0));
        size_t i1 = i0 + 1;
        if (i1 >= len) i1 = loop ? 0 : i0;
        if (stereo) {
            float l0 = s[2 * i0], r0 = s[2 * i0 + 1];
            out[2 * i] += (l0 + (s[2 * i1] - l0) * t) * k;
            out[2 * i + 1] += (r0 + (s[2 * i1 + 1] - r0) * t) * k;
        } else {
            float v0 = s[i0];
            float v = (v0 + (s[i1] - v0) * t) * k;
            out[2 * i] += v;
            out[2 * i + 1] += v;
        }
        pos += step;
        if (pos >= dlen) {
            if (!loop) return false;
            pos = std::fmod(pos, dlen);
        }
    }
    return true;
}

double Step(const AudioPcm& p, float pitch) {
    return double(std::max(pitch, 0.f)) * double(p.frequency) / double(Mixer::kRate);
}

}  // namespace

// Never destroyed: the device callback and sources in static objects may outlive any order of
// destruction at exit.
Mixer& Mixer::Get() {
    static Mixer* m = new Mixer;
    return *m;
}

void Mixer::Register(AudioChannel* channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.push_back(channel);
}

void Mixer::Unregister(AudioChannel* channel) {
    std::lock_guard<std::mutex> lock(mutex_);
    channels_.erase(std::remove(channels_.begin(), channels_.end(), channel), channels_.end());
}

void Mixer::Mix(float* out, int frames, const BlockTime& when) {
    std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        MixLocked(out, frames, when);
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

void Mixer::MixNow(float* out, int frames) { MixAt(out, frames, Engine::realTime()); }

void Mixer::MixAt(float* out, int frames, double heardWall) {
    std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const double wall = deviceClock_.Block(heardWall, frames);
        BlockTime when;
        if (anchored_) {
            // With an anchor of clock 10 at wall 100 and a time scale of 0.5, a block at wall
            // 100.02 starts at clock 10.01. Without an anchor the clock stays NaN and Follow does
            // nothing.
            when.clock = anchorClock_ + (wall - anchorWall_) * anchorScale_;
            when.clockPerFrame = anchorScale_ / kRate;
        }
        MixLocked(out, frames, when);
        lastBlockWall_ = wall;
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

void Mixer::MixLocked(float* out, int frames, const BlockTime& when) {
    const uint64_t from = mixed_;
    for (AudioChannel* c : channels_) {
        if (c->paused) continue;
        float gain = c->mute ? 0.f : c->volume;
        int start = 0;
        // Has to run before the voice is mixed, since it may start it: a `start` of 120 leaves the
        // block's first 120 frames without the clip.
        if (c->following && c->pcm) Follow(*c, when, frames, start);
        if (c->playing && c->pcm) {
            const AudioPcm& p = *c->pcm;
            const bool stretched = c->stretch && c->tempo != 1 && p.frequency == kRate;
            // Stretched, the pitch setting is left out and the tempo alone sets the speed: tempo
            // 1.5 moves 1.5 clip frames per output frame. Otherwise pitch and tempo both go into
            // the resampling step.
            const double step = (stretched ? double(p.frequency) / kRate : Step(p, c->pitch)) * c->tempo * c->nudge;
            int n = frames - start;
            // A section's end: the voice falls silent on the exact frame.
            bool sectionEnds = false;
            const double endPos = c->followTo * p.frequency;
            if (c->following && std::isfinite(c->followTo) && step > 0) {
                // Counts the output frames that begin before the section's end. With 100 clip
                // frames left, a step of 1 gives 100 and a step of 1.5 gives 67. A step of 0 is
                // kept out above, as it would divide by zero.
                double left = std::ceil((endPos - c->pos) / step);
                if (left < n) {
                    n = std::max(0, int(left));
                    sectionEnds = true;
                }
            }
            c->blockValid = true;
            // Taken before the mixing below moves c->pos, because PositionNowLocked reckons from
            // the start of the block.
            c->blockPos = c->pos;
            c->blockStep = step;
            c->blockFrom = from + uint64_t(start);
            c->blockTo = from + uint64_t(start + n);
            bool more;
            if (stretched) {
                // The two agree while playback runs on. A seek, a jump or the loop wrap below
                // makes them differ, and the stretcher then starts anew at the present position.
                if (std::fabs(c->pos - c->stretchNext) > 0.5) c->stretch->Reset(c->pos);
                for (int done = 0; done < n; done += TimeStretch::kMaxBlock)
                    c->stretch->Render(p, step, gain, out + 2 * (start + done),
                                       std::min(n - done, TimeStretch::kMaxBlock));
                c->pos += step * n;
                c->stretchNext = c->pos;
                more = c->pos < double(p.frames()) || c->loop;
                if (c->loop && c->pos >= double(p.frames())) c->pos = std::fmod(c->pos, double(p.frames()));
            } else {
                more = MixVoice(p, c->pos, step, c->loop, gain, out + 2 * start, n);
            }
            if (!more) {
                // The clip ended: stopped, back at its start.
                c->playing = false;
                c->pos = 0;
                c->blockValid = false;
                if (c->following) c->followEnded = true;
            } else if (sectionEnds) {
                // Parked at the section's end until the clock brings it back to the start.
                c->playing = false;
                // Takes back the part of a step by which the voice may have overshot. followEnded
                // stays false, so Follow starts the clip again once the target is back inside the
                // section.
                c->pos = endPos;
            }
        }
        for (AudioShot& shot : c->shots) {
            // A shot that ends is marked here and keeps its samples; the main thread drops them,
            // so the callback frees no memory.
            if (shot.done || !shot.pcm) continue;
            if (!MixVoice(*shot.pcm, shot.pos, Step(*shot.pcm, c->pitch), false,
                          gain * shot.volumeScale, out, frames))
                shot.done = true;
        }
    }
    mixed_ += uint64_t(frames);
    lastBlockFrom_ = from;
    lastBlockFrames_ = frames;
}

void Mixer::Follow(AudioChannel& c, const BlockTime& when, int frames, int& startFrame) {
    if (std::isnan(when.clock)) return;
    const AudioPcm& p = *c.pcm;
    if (p.frequency <= 0 || p.frames() == 0) return;
    const double rate = p.frequency;
    const double length = double(p.frames()) / rate;
    const bool stretched = c.stretch && c.tempo != 1 && p.frequency == kRate;
    const double speed = (stretched ? 1.0 : std::max(double(c.pitch), 0.0)) * c.tempo;
    const double target = c.followPos + (when.clock - c.followClock) * speed;   // at the block's start
    const double perFrame = speed * when.clockPerFrame;                         // target seconds per frame
    const double first = std::max(c.followFrom, 0.0);
    const double last = std::min(length, c.followTo);
    // After a natural end, a target still within 30 ms of the clip's end starts nothing, or a
    // voice that finished slightly early would replay its tail. A clock set back further than that
    // does start it again.
    if (!c.playing) {
        // Waiting for its start (or the section's), or stopped after its end.
        if (target >= last || (c.followEnded && target >= length - kJump)) return;
        int k = 0;
        double at = target;
        if (target < first) {
            if (!(perFrame > 0)) return;
            // A target of -0.005 s at normal speed is 240 frames before 0, so in a block of 480
            // the voice starts at frame 240. Rounding up avoids an early start. An `exact` of
            // 479.5 would round to 480, outside the block, hence the limit of frames - 1; the max
            // below then keeps `at` from lying before the section.
            double exact = (first - target) / perFrame;
            if (exact >= frames) return;
            k = std::min(int(std::ceil(exact)), frames - 1);
            at = std::max(target + k * perFrame, first);
        }
        c.pos = at * rate;
        c.playing = true;
        c.followEnded = false;
        c.nudge = 1;
        c.smoothedError = 0;
        ++c.followStarts;
        c.followStartedAt = at;
        startFrame = k;
        return;
    }
    // Positive when the music is ahead. It is measured before any correction, so the statistics
    // show the error as the block found it.
    const double error = c.pos / rate - target;
    if (when.clock - c.followSince >= kSettle) c.worstError = std::max(c.worstError, std::fabs(error));
    if (std::fabs(error) > kJump) {
        c.nudge = 1;
        c.smoothedError = 0;
        if (target >= first && target < last) {
            c.pos = target * rate;
            return;
        }
        // Before its start (or past its end): silent until the clock brings it there.
        c.playing = false;
        c.pos = 0;
        c.blockValid = false;
        // Now that `playing` is false, this call takes the waiting branch and goes no deeper. It
        // can still start the voice later in this same block.
        Follow(c, when, frames, startFrame);
        return;
    }
    c.smoothedError += kSmoothing * (error - c.smoothedError);
    // Music that is ahead gets a lower rate: a smoothed error of 1 ms gives 0.998, and from 2.5 ms
    // on it stays at 0.995.
    c.nudge = 1 - std::clamp(c.smoothedError / kCorrection, -kMaxNudge, kMaxNudge);
}

double DeviceClock::Block(double wall, int frames) {
    constexpr double kNominal = 1.0 / Mixer::kRate;
    if (frames <= 0) return wall;
    if (!started_ || std::fabs(wall - next_) > 0.050) {
        started_ = true;
        // The nominal rate is used the first time; a restart after a gap keeps the rate learned so
        // far.
        if (!(perFrame_ > 0)) perFrame_ = kNominal;
        next_ = wall + frames * perFrame_;
        return wall;
    }
    const double period = frames * perFrame_;
    const double w = 2 * M_PI * 0.2 * period;   // 0.2 Hz loop bandwidth
    const double error = wall - next_;
    // Moves the prediction by a small part of the error. For 480 frames w is about 0.0126, so a
    // callback that is 2 ms late shifts the start by roughly 0.036 ms.
    const double start = next_ + std::sqrt(2.0) * w * error;
    // The learned rate stays within 1 % of the nominal one.
    perFrame_ = std::clamp(perFrame_ + w * w * error / frames, kNominal * 0.99, kNominal * 1.01);
    next_ = start + frames * perFrame_;
    return start;
}

void Mixer::SetAnchorLocked(double clock, double wall, double timeScale) {
    anchored_ = true;
    anchorClock_ = clock;
    anchorWall_ = wall;
    anchorScale_ = timeScale;
}

double Mixer::NowFramesLocked() const {
    if (!wallClocked_) return deviceNow_;
    double f = (Engine::realTime() - lastBlockWall_) * kRate;
    // 5 ms after the last block's start is 240 frames into it. The clamp keeps a late callback
    // from carrying the reading past what has been mixed.
    return double(lastBlockFrom_) + std::clamp(f, -aheadFrames_, double(lastBlockFrames_));
}

double Mixer::PositionNowLocked(const AudioChannel& c) const {
    if (!c.playing || c.paused || !c.blockValid || !c.pcm) return c.pos;
    // Filled ahead, the voice's last block may not be heard yet: it stood earlier by its step.
    double f = std::clamp(NowFramesLocked() - double(c.blockFrom), -aheadFrames_, double(c.blockTo - c.blockFrom));
    double pos = c.blockPos + f * c.blockStep;
    const double len = double(c.pcm->frames());
    // Reckoning back from a block that began just after a loop wrap gives a negative position,
    // which belongs to the end of the clip.
    if (pos < 0) pos = c.loop && len > 0 ? pos + len : 0;
    if (pos >= len) pos = c.loop && len > 0 ? std::fmod(pos, len) : len;
    return pos;
}

void Mixer::ResetClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    mixed_ = 0;
    lastBlockFrom_ = 0;
    lastBlockFrames_ = 0;
    lastBlockWall_ = 0;
    deviceClock_.Reset();
    deviceNow_ = 0;
    anchored_ = false;
    // blockFrom and blockTo count in the old frame numbering. pos and playing stay, so the voices
    // carry on from where mixing left them.
    for (AudioChannel* c : channels_) c->blockValid = false;
}

void Mixer::ForgetLocked(const AudioPcm* pcm, std::vector<std::shared_ptr<const AudioPcm>>& released) {
    for (AudioChannel* c : channels_) {
        if (c->pcm.get() == pcm) {
            // Moved out, so that the last reference is not dropped under the lock. The shots below
            // are just marked done; ReapLocked erases them later.
            released.push_back(std::move(c->pcm));
            c->pcm.reset();
            c->playing = false;
            c->paused = false;
            c->pos = 0;
        }
        for (AudioShot& shot : c->shots)
            if (shot.pcm.get() == pcm) {
                released.push_back(std::move(shot.pcm));
                shot.pcm.reset();
                shot.done = true;
            }
    }
}

}  // namespace engine::detail
