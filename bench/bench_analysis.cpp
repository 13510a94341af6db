// The chart tool's analysis against real time: a rendered song decoded and analysed as the
// tool does it, the analysis alone on a minute of piano-like notes, and its tempo step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "engine/FileUtil.h"
#include "engine/audio/AudioClip.h"
#include "platform/MusicAnalyzer.h"
#include "platform/Tempo.h"

namespace {

platform::MonoSignal PianoMinute() {
    platform::MonoSignal s;
    s.rate = 44100;
    s.samples.assign(size_t(60 * s.rate), 0.f);
    std::mt19937 rng(5);
    for (double t = 0.5; t < 59; t += 0.25) {
        double f = 220 * std::pow(2.0, double(rng() % 24) / 12);
        size_t start = size_t(t * s.rate);
        for (size_t i = 0; i < size_t(s.rate) && start + i < s.samples.size(); ++i) {
            double x = double(i) / s.rate;
            double v = 0;
            for (int h = 1; h <= 5; ++h) v += std::sin(2 * 3.14159265358979 * f * h * x) / (h * h);
            s.samples[start + i] += float(0.1 * std::min(1.0, x / 0.002) * std::exp(-3 * x) * v);
        }
    }
    return s;
}

void BM_AnalyzeMinuteOfPiano(benchmark::State& state) {
    const auto signal = PianoMinute();
    platform::MusicAnalyzer analyzer;
    size_t onsets = 0;
    for (auto _ : state) {
        auto r = analyzer.Analyze(signal, 6);
        onsets = r.onsets.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["onsets"] = double(onsets);
}
BENCHMARK(BM_AnalyzeMinuteOfPiano)->Unit(benchmark::kMillisecond);

// Song 1045 as the build renders it: reading, decoding and analysing, the tool's work per song.
void BM_ChartToolSong1045(benchmark::State& state) {
    auto bytes = engine::ReadFile(std::string(VELMORA_BUILD_DIR) + "/assets/StreamingAssets/Song/1045.mp3");
    if (!bytes) {
        state.SkipWithError("song 1045 is not built");
        return;
    }
    platform::MusicAnalyzer analyzer;
    double length = 0;
    for (auto _ : state) {
        std::string error;
        auto clip = engine::AudioClip::Decode(*bytes, "1045", &error);
        auto r = analyzer.Analyze(platform::MixToMono(*clip), 6);
        length = r.length;
        benchmark::DoNotOptimize(r);
    }
    state.counters["x_realtime"] = benchmark::Counter(length * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["song_s"] = length;
}
BENCHMARK(BM_ChartToolSong1045)->Unit(benchmark::kMillisecond);

}  // namespace

// The tempo step alone on that minute's onsets: the sound of every onset and the beat level.
void BM_TempoOfMinuteOfPiano(benchmark::State& state) {
    const auto signal = PianoMinute();
    const auto found = platform::MusicAnalyzer().Analyze(signal, 6);
    double bpm = 0;
    for (auto _ : state) {
        bpm = platform::TempoFromOnsets(found.onsets, 60, 200, found.strengths, platform::OnsetSounds(signal, found.onsets));
        benchmark::DoNotOptimize(bpm);
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bpm"] = bpm;
}
BENCHMARK(BM_TempoOfMinuteOfPiano)->Unit(benchmark::kMillisecond);
