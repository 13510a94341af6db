#pragma once
// A sound as decoded PCM: signed 16-bit, interleaved, at the rate and channel count it came with
// (mono stays mono). 16 bits is what an MP3 or a WAV effect holds anyway and halves the memory of
// float samples: a 3-minute stereo song at 44.1 kHz takes about 32 MB. Songs are converted to the
// device rate once, where they are decoded (ConvertRate, band-limited); the mixer's own
// interpolation then only handles pitch and the small rate nudges of following a clock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The samples themselves, immutable once made; shared by a clip and the voices playing it.
struct AudioPcm {
    int frequency = 0;              // frames per second
    int channels = 0;               // 1 or 2
    std::vector<int16_t> samples;   // interleaved
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

class AudioClip {
public:
    AudioClip(std::string name, std::shared_ptr<const AudioPcm> pcm);

    // Decoding, from any thread (web workers decode songs this way). Null with `error` set when
    // the bytes hold no sound; `cancel`, when given and set, stops a long decode early.
    // Decode picks the format by its header: RIFF/WAVE, else MP3.
    static std::shared_ptr<AudioClip> Decode(std::string_view bytes, std::string name,
                                             std::string* error,
                                             const std::atomic<bool>* cancel = nullptr);
    // MP3 through libmpg123, gapless: encoder delay and padding from the LAME tag are dropped.
    static std::shared_ptr<AudioClip> DecodeMp3(std::string_view bytes, std::string name,
                                                std::string* error,
                                                const std::atomic<bool>* cancel = nullptr);
    static std::shared_ptr<AudioClip> DecodeWav(std::string_view bytes, std::string name,
                                                std::string* error);
    // libsamplerate's band-limited (sinc) converters. Both reject images by 97 dB; Medium keeps
    // the band flat to 90 % of the lower Nyquist frequency (19.8 kHz of a 44.1 kHz sound), Fast to
    // 80 % (17.6 kHz) at about a third of the work.
    enum class RateQuality { Medium, Fast };
    // The same sound at `rate` frames per second, from any thread; the clip itself when it
    // already has that rate. Null with `error` set when cancelled or when the converter fails.
    static std::shared_ptr<AudioClip> ConvertRate(const std::shared_ptr<AudioClip>& clip, int rate,
                                                  std::string* error,
                                                  const std::atomic<bool>* cancel = nullptr,
                                                  RateQuality quality = RateQuality::Medium);
    // A song as the mixer plays it: decoded, then at `rate` (the device's). Songs ship at the
    // device rate and cost no conversion; any other (an imported song, an older download) is
    // converted once. An MP3 converts with the Fast converter: its encoder has already cut the
    // band above 16 to 19 kHz (by bit rate), so the narrower band loses nothing the file holds,
    // and images stay 97 dB down. A WAV, full band, keeps Medium. From any thread.
    static std::shared_ptr<AudioClip> DecodeSong(std::string_view bytes, std::string name, int rate,
                                                 std::string* error,
                                                 const std::atomic<bool>* cancel = nullptr);
    // Interleaved 16-bit samples as given (channels 1 or 2, frequency > 0).
    static std::shared_ptr<AudioClip> Create(std::string name, int frequency, int channels,
                                             std::vector<int16_t> samples);

    // A built-in sound, "Audio/Click_002" → <assets>/Resources/Audio/Click_002.wav or .mp3,
    // decoded once and kept. Null when missing or not decodable. Main thread only.
    static std::shared_ptr<AudioClip> LoadResource(const std::string& path);
    static void ClearResourceCache();

    const std::string& name() const { return name_; }
    int frequency() const { return pcm_ ? pcm_->frequency : 0; }
    int channels() const { return pcm_ ? pcm_->channels : 0; }
    int samples() const { return pcm_ ? int(pcm_->frames()) : 0; }   // frames per channel
    float length() const;                                              // seconds
    bool loaded() const { return pcm_ != nullptr; }
    size_t memoryBytes() const { return pcm_ ? pcm_->samples.size() * sizeof(int16_t) : 0; }

    // Interleaved floats in [-1, 1) from frame `offsetFrames`; false when out of range.
    bool GetData(float* out, size_t count, int offsetFrames) const;

    // Frees the samples now; sources playing this clip fall silent. Main thread only.
    void Destroy();

    const std::shared_ptr<const AudioPcm>& pcm() const { return pcm_; }

private:
    std::string name_;
    std::shared_ptr<const AudioPcm> pcm_;
};

}  // namespace engine
