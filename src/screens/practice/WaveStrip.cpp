/*
 * Paints a song into an RGBA buffer in two passes over separate columns. The first finds the peak
 * of each row's slice of sound and draws it as a centred bar scaled to the loudest row; the second
 * walks the chart and marks the tiles in the lanes on the right. Both count rows from the bottom
 * and write through put, which flips them to the top-down order of the buffer and drops pixels
 * outside it.
 */
#include "screens/practice/WaveStrip.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"

namespace WaveStrip {

std::vector<uint8_t> Draw(const engine::AudioPcm& pcm, const std::vector<SongConfig>& chart, double seconds,
                          int width, int height) {
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4, 0);
    auto put = [&](int x, int yFromBottom, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        if (x < 0 || x >= width || yFromBottom < 0 || yFromBottom >= height) return;
        // With height 1024, row 0 from the bottom lands in buffer row 1023. Four bytes per pixel
        // follow, and pixels not written stay fully transparent.
        size_t i = (size_t(height - 1 - yFromBottom) * size_t(width) + size_t(x)) * 4;
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    };
    const int waveW = int(width * WaveShare);
    const size_t frames = pcm.frames();
    const int ch = std::max(pcm.channels, 1);
    // Loudness per row: the peak of the row's samples, a bar from the middle of the wave part.
    std::vector<float> peak(size_t(height), 0.f);
    // Starts just above zero so that a silent song does not divide by zero below.
    float loudest = 1e-6f;
    for (int y = 0; y < height && frames > 0; ++y) {
        size_t a = size_t(double(y) / height * double(frames)), b = size_t(double(y + 1) / height * double(frames));
        // Gives the row at least one frame when the sound has fewer frames than the picture has
        // rows, and keeps the end inside the buffer.
        b = std::min(std::max(b, a + 1), frames);
        int16_t m = 0;
        // Every fourth sample is plenty for a picture.
        for (size_t f = a; f < b; f += 4) m = std::max<int16_t>(m, int16_t(std::abs(pcm.samples[f * size_t(ch)])));
        peak[size_t(y)] = float(m);
        loudest = std::max(loudest, float(m));
    }
    for (int y = 0; y < height; ++y) {
        // The square root lifts quiet passages: a row at a quarter of the loudest peak gets half
        // the bar. At width 240 the wave part is 148 pixels, so the longest half-bar is 74 - 4 =
        // 70 and that row gets 35.
        int half = int(std::sqrt(peak[size_t(y)] / loudest) * (waveW / 2 - 4));
        for (int x = waveW / 2 - half; x <= waveW / 2 + half; ++x) put(x, y, 120, 150, 255, 230);
    }
    // Lanes: -2, -1, 1, 2 from left to right.
    const int laneW = (width - waveW) / 4;
    auto laneOf = [](float posx) { return posx == -2 ? 0 : posx == -1 ? 1 : posx == 1 ? 2 : 3; };
    std::vector<const SongConfig*> starts;
    auto mark = [&](float lane, double t0, double t1, uint8_t r, uint8_t g, uint8_t b) {
        int x0 = waveW + laneOf(lane) * laneW + 2, x1 = x0 + laneW - 4;
        // A tap has equal start and end times, so it is given two rows to be visible.
        int y0 = int(RowOf(t0, seconds, height)), y1 = std::max(y0 + 2, int(RowOf(t1, seconds, height)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, r, g, b, 255);
    };
    for (const SongConfig& c : chart) {
        switch (c.type) {
            case SongNoteType::Tap: mark(c.posx, c.time, c.time, 255, 255, 255); break;
            case SongNoteType::DoubleTap:
                mark(c.posx, c.time, c.time, 255, 255, 255);
                mark(PartnerLane(c.posx), c.time, c.time, 255, 255, 255);
                break;
            case SongNoteType::LongStart:
            case SongNoteType::DoubleLongStart: starts.push_back(&c); break;
            case SongNoteType::LongEnd:
            case SongNoteType::DoubleLongEnd:
                // An end closes the most recently opened start, and an end with no open start is
                // skipped. The lane comes from the start, not from the end.
                if (starts.empty()) break;
                mark(starts.back()->posx, starts.back()->time, c.time, 255, 210, 90);
                if (c.type == SongNoteType::DoubleLongEnd)
                    mark(PartnerLane(starts.back()->posx), starts.back()->time, c.time, 255, 210, 90);
                starts.pop_back();
                break;
            default: break;
        }
    }
    return px;
}

}  // namespace WaveStrip
