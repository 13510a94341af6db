#pragma once
// The last step before encoding: the synthesiser's float rendering cut to the score's exact
// length, levelled and written as 16-bit PCM. Float in means nothing clipped on the way.
#include <optional>
#include <string>
#include <vector>

namespace songscore {

struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;   // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// RIFF/WAVE with 16-, 24- or 32-bit integer or 32-bit float samples.
std::optional<Pcm> ReadWav(const std::string& bytes, std::string* error);
std::string WriteWav16(const Pcm& pcm);

// Cuts or pads to `seconds`, levels the song and fades out the last kFadeSeconds. Levelling
// brings the peak to kPeak, or the average level down to kRms when that comes first, so busy songs
// are not much louder than sparse ones.
inline constexpr float kPeak = 0.891f;   // -1 dBFS: headroom for the MP3 encoder
inline constexpr float kRms = 0.1f;      // -20 dBFS
inline constexpr double kFadeSeconds = 0.4;
void Master(Pcm& pcm, double seconds);

}  // namespace songscore
