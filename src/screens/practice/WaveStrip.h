#pragma once
// The practice screen's picture of a song: the decoded sound drawn as a strip, time going up
// (as the tiles fall), its loudness per row in the left part and the chart's tiles marked in four
// lane columns on the right. Pixels only; the screen puts them on a raw image. Main thread.
#include <cstdint>
#include <vector>

#include "data/SongConfig.h"

namespace engine {
struct AudioPcm;
}

namespace WaveStrip {
constexpr float WaveShare = 0.62f;   // the loudness part's share of the width
// RGBA rows top to bottom, `width` x `height`, for a song of `seconds`.
std::vector<uint8_t> Draw(const engine::AudioPcm& pcm, const std::vector<SongConfig>& chart, double seconds,
                          int width, int height);
// Row (from the bottom, 0..height) of a song time, and back.
inline double RowOf(double t, double seconds, int height) { return seconds > 0 ? t / seconds * height : 0; }
}  // namespace WaveStrip
