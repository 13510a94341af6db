#pragma once
// Plays a clip slower or faster at its own pitch (engine-internal, the mixer's). A real-time
// stretcher (Rubber Band, its faster engine) is fed from the clip at a source position and
// gives the stretched sound block by block. After a seek it starts afresh: silence of the
// stretcher's preferred start pad goes in first and its start delay is dropped from what comes
// out, so the first output frame is the source frame asked for.
//
// Made and destroyed on the main thread; Reset and Render run in the mixer under its lock and do
// not allocate (the buffers are sized when it is made for blocks up to kMaxBlock frames).
#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace engine {
struct AudioPcm;
}

namespace engine::detail {

class TimeStretch {
public:
    static constexpr int kMaxBlock = 4096;   // output frames per Render call at most

    TimeStretch(int rate, int channels);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    int channels() const { return channels_; }
    // Starts afresh at source frame `pos`.
    void Reset(double pos);
    // Adds `frames` stereo output frames to `out` (interleaved), `tempo` source frames per output
    // frame, scaled by `gain`. Past the clip's end it gives silence.
    void Render(const AudioPcm& pcm, double tempo, float gain, float* out, int frames);
    // The source frame the next output frame plays (what has gone in, less what is still inside).
    double fedTo() const { return fed_; }

private:
    void Feed(const AudioPcm& pcm, int frames);

    std::unique_ptr<RubberBand::RubberBandStretcher> rb_;
    int channels_;
    double fed_ = 0;            // next source frame to feed
    int64_t drop_ = 0;          // output frames still to drop after a reset
    std::vector<float> in_[2], out_[2];
};

}  // namespace engine::detail
