#include "platform/MusicAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/audio/AudioClip.h"
#include "platform/OnsetScore.h"

using platform::MusicAnalyzer;
using platform::ScoreOnsets;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A little piano-like tune: struck tones (harmonics, fast attack, long decay) on a beat grid at
// `bpm`, eighths and some chords, each onset listed in `onsets`.
platform::MonoSignal Tune(double bpm, double seconds, std::vector<double>& onsets, unsigned seed) {
    platform::MonoSignal s;
    s.rate = 44100;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::mt19937 rng(seed);
    const double beat = 60.0 / bpm;
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (double t = 0.5; t < seconds - 1; t += beat / 2) {
        if (int(std::lround(t / (beat / 2))) % 2 == 1 && rng() % 3 == 0) continue;   // some eighths rest
        onsets.push_back(t);
        int notes = rng() % 4 == 0 ? 3 : 1;
        for (int n = 0; n < notes; ++n) {
            double f = 220 * std::pow(2.0, (scale[rng() % 8] + 12 * n) / 12.0);
            double amp = 0.08 + 0.1 * double(rng() % 100) / 100;
            size_t start = size_t(t * s.rate);
            for (size_t i = 0; i < size_t(1.5 * s.rate) && start + i < s.samples.size(); ++i) {
                double x = double(i) / s.rate;
                double env = std::min(1.0, x / 0.002) * std::exp(-x * 3);
                double v = 0;
                for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * f * h * x) / (h * h);
                s.samples[start + i] += float(amp * env * v);
            }
        }
    }
    return s;
}

TEST(MusicAnalyzerTest, FindsEveryStruckNoteOnTimeAndTheTempo) {
    struct Case {
        double bpm;
        bool hard;   // a room's echo and noise 15 dB below the music
    };
    for (const Case& c : {Case{96, false}, Case{150, false}, Case{120, true}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << (c.hard ? " hard" : ""));
        std::vector<double> truth;
        auto signal = Tune(c.bpm, 20, truth, unsigned(c.bpm));
        if (c.hard) {
            double energy = 0;
            for (float v : signal.samples) energy += double(v) * v;
            const double noise = std::sqrt(energy / double(signal.samples.size())) * std::pow(10.0, -15.0 / 20);
            std::mt19937 rng(9);
            std::normal_distribution<double> gauss(0, noise);
            auto dry = signal.samples;
            for (size_t i = 0; i < dry.size(); ++i) {
                double wet = 0;
                for (double delay : {0.023, 0.041, 0.067, 0.097})
                    if (i >= size_t(delay * signal.rate)) wet += 0.3 * dry[i - size_t(delay * signal.rate)];
                signal.samples[i] = float(dry[i] + wet + gauss(rng));
            }
        }
        MusicAnalyzer analyzer;
        auto result = analyzer.Analyze(signal, 6);
        auto score = ScoreOnsets(truth, result.onsets);
        // A guard against faults, not the quality targets: those are measured on the real songs.
        EXPECT_GE(score.f, c.hard ? 0.85 : 0.95) << score.matched << " of " << score.truth << ", found " << score.found;
        EXPECT_LE(std::fabs(score.meanErrorMs), c.hard ? 15 : 10);
        ASSERT_FALSE(result.beats.empty());
        EXPECT_NEAR(result.beats.back().bpm / c.bpm, 1.0, 0.01);
        EXPECT_NEAR(result.length, 20, 1e-9);
    }
}

// A cymbal's tick on the tune's empty off-beats, so quiet that under hiss only the treble shows
// it: found where the grid expects a note, and nothing is found on the empty lines without it.
TEST(MusicAnalyzerTest, QuietTicksOnEmptyOffBeatsUnderHiss) {
    std::vector<double> truth;
    const double bpm = 120, beat = 60 / bpm;
    const auto tune = Tune(bpm, 20, truth, 7);
    std::vector<double> empty;   // off-beats with no note
    for (double t = 0.5 + beat / 2; t < 19; t += beat)
        if (std::none_of(truth.begin(), truth.end(), [&](double o) { return std::fabs(o - t) < 0.01; }))
            empty.push_back(t);
    ASSERT_GE(empty.size(), 8u);
    double energy = 0;
    for (float v : tune.samples) energy += double(v) * v;
    const double rms = std::sqrt(energy / double(tune.samples.size()));
    auto found = [&](bool ticks, double hatHz) {
        auto signal = tune;
        std::mt19937 rng(3);
        std::normal_distribution<double> gauss(0, 1);
        for (size_t i = 0; i < signal.samples.size(); ++i) signal.samples[i] += float(rms * 0.15 * gauss(rng));
        if (ticks)
            for (double t : empty) {
                double prev = 0;
                for (size_t i = 0; i < size_t(0.03 * signal.rate); ++i) {
                    const double n = gauss(rng), x = double(i) / signal.rate;
                    signal.samples[size_t(t * signal.rate) + i] += float(rms * 0.12 * (n - prev) * std::exp(-x / 0.01));
                    prev = n;
                }
            }
        platform::AnalyzerSettings settings;
        settings.hatHz = hatHz;
        auto onsets = MusicAnalyzer(settings).Analyze(signal, 6).onsets;
        return size_t(std::count_if(empty.begin(), empty.end(), [&](double t) {
            return std::any_of(onsets.begin(), onsets.end(), [&](double o) { return std::fabs(o - t) <= 0.05; });
        }));
    };
    EXPECT_GE(found(true, 5000), empty.size() * 8 / 10);
    EXPECT_LE(found(true, 0), empty.size() * 3 / 10);   // the broad flux alone does not hear them
    EXPECT_LE(found(false, 5000), 1u);
}

TEST(MusicAnalyzerTest, TempoIsTheSlowestGridTheOnsetsFit) {
    struct Case {
        double bpm;
        std::vector<double> steps;   // in beats, repeated to the end
        double guess;                // the beat tracker's tempo, 0 for none
    };
    const std::vector<Case> cases{
        {96, {0.5}, 0},                  // eighths: not 192
        {140, {1}, 0},                   // quarters
        {72, {0.25, 0.25, 0.5}, 73.1},   // sixteenths and eighths: the guess picks 72, not 144
        {168, {1, 0.5, 0.5, 2}, 0},      // with held notes
        {138, {0.5}, 92},                // a guess on no beat of the grid is not taken
        {100, {0.5, 0.5, 1}, 202},       // one that is, is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bpm);
        std::vector<double> onsets;
        double t = 1.3, beat = 60 / c.bpm;
        for (size_t i = 0; t < 90; ++i) {
            onsets.push_back(t);
            t += c.steps[i % c.steps.size()] * beat;
        }
        double expected = c.guess > 150 ? 2 * c.bpm : c.bpm;
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, c.guess) / expected, 1.0, 0.002);
    }
    EXPECT_EQ(platform::TempoFromOnsets({1, 2, 3}, 60, 200), 0);   // too few to tell
}

TEST(MusicAnalyzerTest, SilenceAndEmptyClipsGiveNothing) {
    MusicAnalyzer analyzer;
    int done = 0;
    int id = analyzer.AddDoneListener([&](const platform::AnalysisResult& r) {
        ++done;
        EXPECT_TRUE(r.onsets.empty());
        EXPECT_TRUE(r.beats.empty());
    });
    auto silence = engine::AudioClip::Create("silence", 44100, 2, std::vector<int16_t>(44100 * 2 * 3, 0));
    analyzer.AnalyzeAudio(*silence, 6);
    EXPECT_EQ(done, 1);
    analyzer.RemoveDoneListener(id);
    analyzer.AnalyzeAudio(*silence, 6);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(analyzer.Analyze(platform::MonoSignal{}, 6).onsets.empty());
}

}  // namespace
