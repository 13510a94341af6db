/*
 * Checks sound clips by measuring the samples they hold. Rate conversion is fed synthesized sines
 * and judged by level, leftover images and distance from the ideal wave; MP3 and WAV fixtures are
 * decoded and judged by properties such as frame count and zero crossings. Further tests cover
 * input that holds no sound, cancelled work and loading by resource path. That last one points the
 * application at a temporary directory and uses a static clip cache, so it clears the cache before
 * and after.
 */
#include "engine/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/Application.h"
#include "engine/web/TestServers.h"

using engine::AudioClip;
using testweb::FixturePath;
using testweb::ReadFixture;

namespace {

// Upward zero crossings of one channel over `frames` frames.
int Crossings(const AudioClip& clip, int channel, int first, int frames) {
    // GetData fills interleaved samples: `first` counts frames, while the size passed counts
    // floats, frames times channels.
    std::vector<float> data(size_t(frames) * size_t(clip.channels()));
    EXPECT_TRUE(clip.GetData(data.data(), data.size(), first));
    int n = 0;
    for (int i = 1; i < frames; ++i) {
        float a = data[size_t(i - 1) * clip.channels() + channel], b = data[size_t(i) * clip.channels() + channel];
        // One upward crossing per cycle, so the count over one second is the frequency in hertz.
        if (a < 0 && b >= 0) ++n;
    }
    return n;
}

// The amplitude of `hz` in the middle half of a mono clip (Hann-windowed single-bin DFT).
double Amplitude(const AudioClip& clip, double hz) {
    // Taking only the middle half keeps the converter's behaviour at the start and end of the
    // sound out of the measure.
    const int n = clip.samples() / 2, first = clip.samples() / 4;
    std::vector<float> x(static_cast<size_t>(n));
    EXPECT_TRUE(clip.GetData(x.data(), x.size(), first));
    double re = 0, im = 0, wsum = 0;
    for (int i = 0; i < n; ++i) {
        // The Hann weight falls to zero at both ends of the span, so a tone that does not fit a
        // whole number of cycles leaks little into distant frequencies. Dividing by the sum of the
        // weights undoes their scaling.
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
        double a = 2 * M_PI * hz * (i + first) / clip.frequency();
        re += w * x[size_t(i)] * std::cos(a);
        im -= w * x[size_t(i)] * std::sin(a);
        wsum += w;
    }
    // A real sine splits evenly between positive and negative frequency, hence the factor 2: a
    // sine of amplitude 0.4 gives 0.4 whatever its phase.
    return 2 * std::hypot(re, im) / wsum;
}

TEST(AudioClipTest, ConvertingTheRateKeepsTheToneAndLeavesNoImages) {
    using Q = AudioClip::RateQuality;
    // The fast converter's band ends lower, above what an MP3 of ours carries (LAME cuts at
    // 17 kHz for 160 kbps).
    const struct {
        Q quality;
        double hz;
    } cases[] = {{Q::Medium, 1000}, {Q::Medium, 15000}, {Q::Medium, 19000}, {Q::Fast, 1000}, {Q::Fast, 15000},
                 {Q::Fast, 16500}};
    for (const auto& c : cases) {
        const double hz = c.hz;
        SCOPED_TRACE(std::to_string(hz) + (c.quality == Q::Fast ? " fast" : " medium"));
        std::vector<int16_t> s(44100);
        // 13107 / 32768 is 0.4, the amplitude the results are divided by below.
        for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(std::lrint(13107 * std::sin(2 * M_PI * hz * double(i) / 44100)));
        auto in = AudioClip::Create("tone", 44100, 1, std::move(s));
        std::string error;
        auto out = AudioClip::ConvertRate(in, 48000, &error, nullptr, c.quality);
        ASSERT_TRUE(out) << error;
        EXPECT_EQ(out->frequency(), 48000);
        EXPECT_EQ(out->samples(), 48000) << "the same second of sound";
        EXPECT_NEAR(Amplitude(*out, hz) / 0.4, 1.0, 0.06) << "no dulling within the band (0.5 dB)";
        // Upsampling by interpolation leaves an image of the tone mirrored at 44.1 kHz, which at
        // 48 kHz sounds at hz + 3.9 kHz.
        EXPECT_LT(Amplitude(*out, hz + 3900) / 0.4, 1e-3) << "images 60 dB down";
    }
    auto same = AudioClip::Create("same", 48000, 2, std::vector<int16_t>(200, 1));
    // At the clip's own rate the same clip comes back, not a copy.
    EXPECT_EQ(AudioClip::ConvertRate(same, 48000, nullptr), same);
    // Set before the call, so the result does not depend on timing.
    std::atomic<bool> cancel{true};
    std::string error;
    EXPECT_EQ(AudioClip::ConvertRate(AudioClip::Create("c", 44100, 1, std::vector<int16_t>(1000)), 48000, &error, &cancel),
              nullptr);
    EXPECT_EQ(error, "cancelled");
}

// A song is converted in pieces of about ten seconds on several threads: across the seams (at 10
// and 20 s here) the result is the same tone, sample for sample.
TEST(AudioClipTest, ALongSoundConvertsInPiecesWithoutSeams) {
    const double hz = 1234.5, a = 0.4;
    const int in = 44100, out = 48000;
    std::vector<int16_t> s(size_t(25.3 * in) * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) {
        // The right channel is the left negated, so swapped or mixed channels would miss the ideal
        // wave by far more than the limit.
        s[2 * i] = int16_t(std::lrint(32768 * a * std::sin(2 * M_PI * hz * double(i) / in)));
        s[2 * i + 1] = int16_t(-s[2 * i]);
    }
    std::string error;
    auto clip = AudioClip::ConvertRate(AudioClip::Create("long", in, 2, std::move(s)), out, &error);
    ASSERT_TRUE(clip) << error;
    ASSERT_EQ(clip->samples(), int(std::lround(25.3 * out)));
    std::vector<float> got(size_t(clip->samples()) * 2);
    ASSERT_TRUE(clip->GetData(got.data(), got.size(), 0));
    double worst = 0;
    // The first and last 200 frames are left out, since the converter has no sound beyond the ends
    // to work from.
    for (size_t k = 200; k + 200 < got.size() / 2; ++k) {
        double ideal = a * std::sin(2 * M_PI * hz * double(k) / out);
        worst = std::max({worst, std::fabs(got[2 * k] - ideal), std::fabs(got[2 * k + 1] + ideal)});
    }
    // The limit is about 16 steps of a 16-bit sample, each 1/32768.
    EXPECT_LT(worst, 5e-4) << "one sample out of place would be 0.04";
}

TEST(AudioClipTest, Mp3DecodesGaplessAtItsOwnRateAndLayout) {
    std::string error;
    auto stereo = AudioClip::DecodeMp3(ReadFixture("tone_stereo_44k.mp3"), "song", &error);
    ASSERT_TRUE(stereo) << error;
    EXPECT_EQ(stereo->frequency(), 44100);
    EXPECT_EQ(stereo->channels(), 2);
    // Exactly the two seconds that were encoded: the encoder's delay and padding are gone.
    EXPECT_EQ(stereo->samples(), 88200);
    EXPECT_FLOAT_EQ(stereo->length(), 2.0f);
    EXPECT_EQ(stereo->memoryBytes(), 88200u * 2 * 2);
    // 440 Hz on the left, 880 Hz on the right, over the middle second.
    EXPECT_NEAR(Crossings(*stereo, 0, 22050, 44100), 440, 2);
    EXPECT_NEAR(Crossings(*stereo, 1, 22050, 44100), 880, 2);

    auto mono = AudioClip::Decode(ReadFixture("tone_mono_48k.mp3"), "mono", &error);
    ASSERT_TRUE(mono) << error;
    EXPECT_EQ(mono->frequency(), 48000);
    EXPECT_EQ(mono->channels(), 1);
    EXPECT_EQ(mono->samples(), 24000);
    // 500 cycles in 24000 frames, half a second at 48 kHz, is a 1 kHz tone.
    EXPECT_NEAR(Crossings(*mono, 0, 0, 24000), 500, 2);
}

TEST(AudioClipTest, WavDecodesThroughTheSameEntry) {
    std::string error;
    // The name has no extension, so Decode must tell WAV from MP3 by the bytes.
    auto click = AudioClip::Decode(ReadFixture("click.wav"), "Click_002", &error);
    ASSERT_TRUE(click) << error;
    EXPECT_EQ(click->frequency(), 48000);
    EXPECT_EQ(click->channels(), 1);
    EXPECT_EQ(click->samples(), 2400);
}

TEST(AudioClipTest, BytesWithoutSoundGiveNoClipAndAReason) {
    std::string mp3 = ReadFixture("tone_stereo_44k.mp3");
    std::string wav = ReadFixture("click.wav");
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"zeros", std::string(8192, '\0')},
        {"text", std::string(3000, 'x') + "<html>404</html>"},
        {"a WAV header and nothing else", wav.substr(0, 20)},
        {"an MP3 cut inside its first frame", mp3.substr(0, 40)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The wording of the reason is left free; only a null clip and some text are required.
        EXPECT_FALSE(AudioClip::Decode(c.bytes, "x", &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(AudioClipTest, ACancelledDecodeStops) {
    std::atomic<bool> cancel{true};
    std::string error;
    EXPECT_FALSE(AudioClip::DecodeMp3(ReadFixture("tone_stereo_44k.mp3"), "x", &error, &cancel));
    EXPECT_EQ(error, "cancelled");
}

TEST(AudioClipTest, ResourcesLoadByPathOnceAndPreferWav) {
    testweb::TempDir dir;
    std::filesystem::create_directories(dir.path() + "/Resources/Audio");
    std::filesystem::copy_file(FixturePath("click.wav"), dir.path() + "/Resources/Audio/Click_002.wav");
    std::filesystem::copy_file(FixturePath("tone_mono_48k.mp3"), dir.path() + "/Resources/Audio/coin.mp3");
    // Same name, other format: 24000 frames against the WAV's 2400, so the frame count tells which
    // was loaded.
    std::filesystem::copy_file(FixturePath("tone_mono_48k.mp3"), dir.path() + "/Resources/Audio/Click_002.mp3");
    engine::AppConfig config;
    config.assetsDir = dir.path();
    config.persistentDir = dir.path();
    engine::Application::Configure(config);
    AudioClip::ClearResourceCache();

    auto click = AudioClip::LoadResource("Audio/Click_002");
    ASSERT_TRUE(click);
    EXPECT_EQ(click->name(), "Click_002");
    EXPECT_EQ(click->samples(), 2400) << "the WAV, not the MP3 of the same name";
    EXPECT_EQ(AudioClip::LoadResource("Audio/Click_002"), click);
    auto coin = AudioClip::LoadResource("Audio/coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->samples(), 24000);
    EXPECT_FALSE(AudioClip::LoadResource("Audio/missing"));
    // The path would lead back to the existing coin.mp3, so it is refused for its form, not for a
    // missing file.
    EXPECT_FALSE(AudioClip::LoadResource("../Resources/Audio/coin"));
    // A destroyed clip is loaded afresh.
    click->Destroy();
    auto again = AudioClip::LoadResource("Audio/Click_002");
    ASSERT_TRUE(again && again->loaded());
    // The cache may not hand back the destroyed clip: a new object is expected, not the old one
    // filled again.
    EXPECT_NE(again, click);
    AudioClip::ClearResourceCache();
}

}  // namespace
