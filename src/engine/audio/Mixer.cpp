#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::detail {
namespace {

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

void Mixer::Mix(float* out, int frames) {
    std::memset(out, 0, sizeof(float) * size_t(frames) * 2);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (AudioChannel* c : channels_) {
            if (c->paused) continue;
            float gain = c->mute ? 0.f : c->volume;
            if (c->playing && c->pcm) {
                if (!MixVoice(*c->pcm, c->pos, Step(*c->pcm, c->pitch), c->loop, gain, out, frames)) {
                    // The clip ended: stopped, back at its start.
                    c->playing = false;
                    c->pos = 0;
                }
            }
            for (AudioShot& shot : c->shots) {
                if (shot.done || !shot.pcm) continue;
                if (!MixVoice(*shot.pcm, shot.pos, Step(*shot.pcm, c->pitch), false,
                              gain * shot.volumeScale, out, frames))
                    shot.done = true;
            }
        }
    }
    for (int i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
}

void Mixer::ForgetLocked(const AudioPcm* pcm, std::vector<std::shared_ptr<const AudioPcm>>& released) {
    for (AudioChannel* c : channels_) {
        if (c->pcm.get() == pcm) {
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
