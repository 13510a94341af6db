#include "engine/audio/TimeStretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace engine::detail {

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
    rb_->setMaxProcessSize(kFeed);
    for (int c = 0; c < channels_; ++c) {
        in_[c].assign(kFeed, 0.f);
        out_[c].assign(kMaxBlock, 0.f);
    }
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::Reset(double pos) {
    rb_->reset();
    fed_ = std::max(pos, 0.0);
    // Silence of the preferred pad first; what it delays is dropped from the output.
    size_t pad = rb_->getPreferredStartPad();
    for (int c = 0; c < channels_; ++c) std::fill(in_[c].begin(), in_[c].end(), 0.f);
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
    if (tempo > 0) rb_->setTimeRatio(1.0 / tempo);
    int made = 0;
    int guard = 0;
    while (made < frames && guard++ < 256) {
        int avail = int(rb_->available());
        if (avail <= 0) {
            size_t need = rb_->getSamplesRequired();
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

}  // namespace engine::detail
