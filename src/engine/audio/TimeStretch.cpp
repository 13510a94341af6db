/*
 * Turns 16-bit clip samples into stereo float output at a changed tempo with the pitch kept, with
 * one implementation for the desktop and one for the browser behind the same class. Render pulls
 * the sound: when it has nothing left to give it calls Feed, which reads the clip at fed_, the
 * source position set by Reset. The buffers, fed_ and drop_ carry over from one Render call to the
 * next, so an object follows one playing position at a time. The two builds use in_, out_ and
 * drop_ for different things.
 */
#include "engine/audio/TimeStretch.h"

#if !defined(__EMSCRIPTEN__)
#include <rubberband/RubberBandStretcher.h>
#else
namespace RubberBand {
// Empty but complete, so the unique_ptr member can compile its delete; rb_ stays null in this
// build.
class RubberBandStretcher {};   // never made in a page (see below)
}  // namespace RubberBand
#endif

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace engine::detail {

#if !defined(__EMSCRIPTEN__)
using RubberBand::RubberBandStretcher;

namespace {
constexpr int kFeed = 1024;   // source frames per feed at most
}

TimeStretch::TimeStretch(int rate, int channels) : channels_(std::clamp(channels, 1, 2)) {
    rb_ = std::make_unique<RubberBandStretcher>(
        size_t(rate), size_t(channels_),
        RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFaster |
            RubberBandStretcher::OptionChannelsTogether,
        1.0, 1.0);
    // Reset and Feed must keep each process call within the size promised here.
    rb_->setMaxProcessSize(kFeed);
    for (int c = 0; c < channels_; ++c) {
        in_[c].assign(kFeed, 0.f);
        out_[c].assign(kMaxBlock, 0.f);
    }
}

// Defaulted here because the header only forward-declares the stretcher, and unique_ptr needs the
// complete type to delete it.
TimeStretch::~TimeStretch() = default;

void TimeStretch::Reset(double pos) {
    rb_->reset();
    fed_ = std::max(pos, 0.0);
    // Silence of the preferred pad first; what it delays is dropped from the output.
    size_t pad = rb_->getPreferredStartPad();
    for (int c = 0; c < channels_; ++c) std::fill(in_[c].begin(), in_[c].end(), 0.f);
    // A pad of 2500 frames goes in as 1024, 1024 and 452. fed_ leaves it out, since none of it is
    // clip sound.
    while (pad > 0) {
        size_t n = std::min<size_t>(pad, kFeed);
        const float* planes[2] = {in_[0].data(), channels_ > 1 ? in_[1].data() : nullptr};
        rb_->process(planes, n, false);
        pad -= n;
    }
    drop_ = int64_t(rb_->getStartDelay());
}

void TimeStretch::Feed(const AudioPcm& pcm, int frames) {
    const size_t len = pcm.frames();
    const int16_t* s = pcm.samples.data();
    const int src = pcm.channels;
    size_t at = size_t(std::max(fed_, 0.0));
    for (int i = 0; i < frames; ++i, ++at) {
        for (int c = 0; c < channels_; ++c) {
            float v = 0;
            // Past the clip's end zeros go in and fed_ still advances, which pushes out the sound
            // the stretcher is holding. A mono clip gives its one channel to both sides.
            if (at < len) v = s[at * size_t(src) + size_t(std::min(c, src - 1))] * (1.f / 32768.f);
            in_[c][size_t(i)] = v;
        }
    }
    const float* planes[2] = {in_[0].data(), channels_ > 1 ? in_[1].data() : nullptr};
    rb_->process(planes, size_t(frames), false);
    fed_ += frames;
}

void TimeStretch::Render(const AudioPcm& pcm, double tempo, float gain, float* out, int frames) {
    frames = std::min(frames, kMaxBlock);
    // The ratio is output length over source length, so tempo 2 gives 0.5. A tempo of zero or less
    // keeps the ratio set before.
    if (tempo > 0) rb_->setTimeRatio(1.0 / tempo);
    int made = 0;
    int guard = 0;
    // Each pass feeds, drops or delivers. The guard bounds the time spent here; frames not made by
    // then leave `out` as it was.
    while (made < frames && guard++ < 256) {
        int avail = int(rb_->available());
        if (avail <= 0) {
            size_t need = rb_->getSamplesRequired();
            // At least 64 frames go in, even if the stretcher asks for none, so the loop moves on.
            Feed(pcm, int(std::clamp<size_t>(need, 64, kFeed)));
            continue;
        }
        if (drop_ > 0) {
            int n = int(std::min<int64_t>({drop_, int64_t(avail), int64_t(kMaxBlock)}));
            float* planes[2] = {out_[0].data(), channels_ > 1 ? out_[1].data() : nullptr};
            rb_->retrieve(planes, size_t(n));
            drop_ -= n;
            continue;
        }
        int n = std::min(avail, frames - made);
        float* planes[2] = {out_[0].data(), channels_ > 1 ? out_[1].data() : nullptr};
        rb_->retrieve(planes, size_t(n));
        const float* l = out_[0].data();
        const float* r = channels_ > 1 ? out_[1].data() : l;
        for (int i = 0; i < n; ++i) {
            out[2 * (made + i)] += l[i] * gain;
            out[2 * (made + i) + 1] += r[i] * gain;
        }
        made += n;
    }
}

#else
// In a page there is no Rubber Band: grains of the source, Hann-windowed at half overlap, laid
// one hop apart in the output while the source advances a hop times the tempo. The pitch stays;
// the sound is plainer than the desktop's stretcher.
namespace {
constexpr int kGrain = 2048;
constexpr int kHop = kGrain / 2;
}  // namespace

TimeStretch::TimeStretch(int, int channels) : channels_(std::clamp(channels, 1, 2)) {
    in_[0].resize(kGrain);
    // In this build in_[0] holds the window, not input. Its values half a grain apart add up to 1
    // (0.5 at both 512 and 1536), so overlapped grains keep an even level.
    for (int i = 0; i < kGrain; ++i) in_[0][size_t(i)] = 0.5f - 0.5f * std::cos(2 * 3.14159265358979 * i / kGrain);
    for (int c = 0; c < channels_; ++c) out_[c].assign(kGrain, 0.f);
    drop_ = kHop;
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::Reset(double pos) {
    fed_ = std::max(pos, 0.0);
    for (int c = 0; c < channels_; ++c) std::fill(out_[c].begin(), out_[c].end(), 0.f);
    drop_ = kHop;   // the next output needs a grain first
}

void TimeStretch::Feed(const AudioPcm& pcm, int) {
    const size_t len = pcm.frames();
    const int16_t* s = pcm.samples.data();
    const int src = pcm.channels;
    const size_t at = size_t(std::max(fed_, 0.0));
    for (int c = 0; c < channels_; ++c) {
        std::vector<float>& acc = out_[c];
        // The last grain's second half moves to the front and the new grain is added over it. The
        // first kHop frames are then complete; the rest wait for the next grain.
        std::copy(acc.begin() + kHop, acc.end(), acc.begin());
        std::fill(acc.end() - kHop, acc.end(), 0.f);
        for (int i = 0; i < kGrain; ++i) {
            size_t f = at + size_t(i);
            float v = f < len ? s[f * size_t(src) + size_t(std::min(c, src - 1))] * (1.f / 32768.f) : 0.f;
            acc[size_t(i)] += v * in_[0][size_t(i)];
        }
    }
}

void TimeStretch::Render(const AudioPcm& pcm, double tempo, float gain, float* out, int frames) {
    frames = std::min(frames, kMaxBlock);
    int made = 0;
    while (made < frames) {
        // Here drop_ is the read position within the finished hop, and kHop means it is used up.
        // At tempo 1.5 the source moves 1536 frames for each 1024 put out.
        if (drop_ >= kHop) {
            Feed(pcm, kGrain);
            fed_ += kHop * (tempo > 0 ? tempo : 1.0);
            drop_ = 0;
        }
        int n = std::min(int(kHop - drop_), frames - made);
        const float* l = out_[0].data() + drop_;
        const float* r = channels_ > 1 ? out_[1].data() + drop_ : l;
        for (int i = 0; i < n; ++i) {
            out[2 * (made + i)] += l[i] * gain;
            out[2 * (made + i) + 1] += r[i] * gain;
        }
        drop_ += n;
        made += n;
    }
}
#endif

}  // namespace engine::detail
