// Audio costs: MP3 decoding against real time, the memory of a decoded 3-minute song, the mixer's
// cost per device callback with four sources playing, and the device buffer the engine opens.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/Mixer.h"

extern char** environ;

namespace {

void PutLE(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xff));
}

// Three minutes of piano-like notes (a few decaying harmonics, eight notes a second, panned),
// so the encoder has as much to do as with a real song.
void WriteSongWav(const std::string& path, double seconds, int rate) {
    const size_t frames = size_t(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    PutLE(out, uint32_t(36 + frames * 4), 4);
    out.write("WAVEfmt ", 8);
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);
    PutLE(out, 2, 2);
    PutLE(out, rate, 4);
    PutLE(out, rate * 4, 4);
    PutLE(out, 4, 2);
    PutLE(out, 16, 2);
    out.write("data", 4);
    PutLE(out, uint32_t(frames * 4), 4);
    const double scale[] = {261.63, 293.66, 329.63, 392.0, 440.0, 523.25, 587.33, 659.25};
    const size_t noteLen = rate / 8;
    std::vector<char> buf;
    buf.reserve(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        size_t note = i / noteLen;
        double t = double(i % noteLen) / rate;
        double f = scale[(note * 5 + note / 8) % 8] * ((note % 3) ? 1 : 0.5);
        double env = std::exp(-t * 6);
        double v = 0;
        for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * f * h * t) / (h * h);
        v *= 0.35 * env;
        double pan = 0.5 + 0.4 * std::sin(double(note) * 0.7);
        int16_t l = int16_t(v * (1 - pan) * 2 * 32767 * 0.7), r = int16_t(v * pan * 2 * 32767 * 0.7);
        buf.push_back(char(l & 0xff));
        buf.push_back(char((l >> 8) & 0xff));
        buf.push_back(char(r & 0xff));
        buf.push_back(char((r >> 8) & 0xff));
    }
    out.write(buf.data(), std::streamsize(buf.size()));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A 3-minute 192 kbps MP3 at `rate`, made once per build folder with lame.
std::string MakeBenchSong(int rate) {
    std::string dir = std::string(VELMORA_BUILD_DIR) + "/bench-data";
    std::string mp3 = dir + "/song180-" + std::to_string(rate) + ".mp3";
    if (std::filesystem::exists(mp3)) return mp3;
    std::filesystem::create_directories(dir);
    std::string wav = dir + "/song180-" + std::to_string(rate) + ".wav";
    WriteSongWav(wav, 180, rate);
    std::string tmp = mp3 + ".tmp";
    const char* args[] = {"lame", "--silent", "-b", "192", wav.c_str(), tmp.c_str(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "lame", nullptr, nullptr, const_cast<char**>(args), environ) == 0)
        waitpid(pid, &status, 0);
    std::filesystem::remove(wav);
    if (status != 0) return "";
    std::filesystem::rename(tmp, mp3);
    return mp3;
}

}  // namespace

// The 3-minute song as songs ship: 48 kHz, the device's rate. Also used by bench_web.cpp.
std::string BenchSong180Path() { return MakeBenchSong(48000); }
// The same at 44.1 kHz, as an imported song or an older download may come.
static std::string BenchSong180Path44k() { return MakeBenchSong(44100); }

// The mixer benches' music: the 3-minute song decoded at the device's rate (null: skipped, said why).
static std::shared_ptr<engine::AudioClip> SongToMix(benchmark::State& state) {
    std::string path = BenchSong180Path();
    std::string error;
    auto song = path.empty() ? nullptr : engine::AudioClip::DecodeMp3(ReadAll(path), "song", &error);
    if (song) song = engine::AudioClip::ConvertRate(song, 48000, &error);
    if (!song) state.SkipWithError("no song to mix");
    return song;
}

// A short tap sound for the effect sources.
static std::shared_ptr<engine::AudioClip> Click() {
    std::vector<int16_t> clickSamples(4800);
    for (size_t i = 0; i < clickSamples.size(); ++i)
        clickSamples[i] = int16_t(12000 * std::exp(-double(i) / 800) * std::sin(double(i) * 0.26));
    return engine::AudioClip::Create("click", 48000, 1, clickSamples);
}

static void BM_DecodeMp3Song3Min(benchmark::State& state) {
    std::string path = BenchSong180Path();
    if (path.empty()) {
        state.SkipWithError("cannot make the 3-minute song (is lame installed?)");
        return;
    }
    std::string bytes = ReadAll(path);
    size_t memory = 0;
    float length = 0;
    for (auto _ : state) {
        std::string error;
        auto clip = engine::AudioClip::DecodeMp3(bytes, "song", &error);
        if (!clip) {
            state.SkipWithError(error.c_str());
            return;
        }
        memory = clip->memoryBytes();
        length = clip->length();
        benchmark::DoNotOptimize(clip);
    }
    // Seconds of song per second of decoding.
    state.counters["x_realtime"] = benchmark::Counter(double(length) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["song_s"] = length;
    state.counters["mp3_MB"] = double(bytes.size()) / 1e6;
    state.counters["decoded_MB"] = double(memory) / 1e6;
}
BENCHMARK(BM_DecodeMp3Song3Min)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 3-minute song from its MP3 bytes to a clip the mixer plays, as the web worker makes it for a
// run (AudioClip::DecodeSong at the device's rate). BM_SongReady3Min: a shipped song, beside
// BM_DecodeMp3Song3Min on the same file; ...Imported44k: one at 44.1 kHz, converted.
static void SongReady(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("cannot make the 3-minute song (is lame installed?)");
        return;
    }
    std::string bytes = ReadAll(path);
    float length = 0;
    int rate = 0;
    for (auto _ : state) {
        std::string error;
        auto clip = engine::AudioClip::DecodeSong(bytes, "song", engine::Audio::kOutputRate, &error);
        if (!clip) {
            state.SkipWithError(error.c_str());
            return;
        }
        length = clip->length();
        rate = clip->frequency();
        benchmark::DoNotOptimize(clip);
    }
    state.counters["song_s"] = length;
    state.counters["rate"] = rate;
}
static void BM_SongReady3Min(benchmark::State& state) { SongReady(state, BenchSong180Path()); }
BENCHMARK(BM_SongReady3Min)->Unit(benchmark::kMillisecond)->Iterations(5);
static void BM_SongReady3MinImported44k(benchmark::State& state) { SongReady(state, BenchSong180Path44k()); }
BENCHMARK(BM_SongReady3MinImported44k)->Unit(benchmark::kMillisecond)->Iterations(3);

// One device callback (480 frames, 10 ms at 48 kHz) with the game's four sources busy: the run's
// music, a preview at another pitch, and two effect sources each with a few one-shots.
static void BM_MixerCallbackFourSources(benchmark::State& state) {
    auto song = SongToMix(state);
    if (!song) return;
    auto click = Click();

    engine::SceneObject audio("Audio");
    auto* music = audio.AddComponent<engine::AudioSource>();
    auto* preview = audio.AddComponent<engine::AudioSource>();
    auto* clips = audio.AddComponent<engine::AudioSource>();
    auto* sounds = audio.AddComponent<engine::AudioSource>();
    music->SetClip(song);
    music->Play();
    preview->SetClip(song);
    preview->SetPitch(1.1f);
    preview->SetLoop(true);
    preview->SetTime(60);
    preview->Play();
    std::vector<float> out(480 * 2);
    int callbacks = 0;
    for (auto _ : state) {
        if (callbacks++ % 5 == 0) {
            clips->PlayOneShot(click);
            sounds->PlayOneShot(click, 0.5f);
            clips->Update();
            sounds->Update();
        }
        engine::detail::Mixer::Get().Mix(out.data(), 480);
        benchmark::DoNotOptimize(out.data());
    }
    // The callback's budget is its 10 ms of sound; the time per iteration is the cost.
    state.counters["callback_frames"] = 480;
}
BENCHMARK(BM_MixerCallbackFourSources)->Unit(benchmark::kMicrosecond);

// Converting a decoded 3-minute 44.1 kHz stereo song to the device's 48 kHz, as the decoding
// worker does once for such a song: Arg 1 with the fast converter it uses for an MP3, Arg 0 with
// the medium one (a WAV's, and every song's before).
static void BM_ConvertSongTo48k3Min(benchmark::State& state) {
    std::string path = BenchSong180Path44k();
    std::string error;
    auto song = path.empty() ? nullptr : engine::AudioClip::DecodeMp3(ReadAll(path), "song", &error);
    if (!song) {
        state.SkipWithError("no song to convert");
        return;
    }
    const auto quality = state.range(0) ? engine::AudioClip::RateQuality::Fast : engine::AudioClip::RateQuality::Medium;
    float length = song->length();
    for (auto _ : state) {
        auto out = engine::AudioClip::ConvertRate(song, 48000, &error, nullptr, quality);
        if (!out) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["x_realtime"] = benchmark::Counter(double(length) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["song_s"] = length;
}
BENCHMARK(BM_ConvertSongTo48k3Min)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same callback as BM_MixerCallbackFourSources with the run's music following a clock: the
// comparison with the target and the nudged rate at every callback.
static void BM_MixerCallbackFollowing(benchmark::State& state) {
    auto song = SongToMix(state);
    if (!song) return;
    auto click = Click();

    engine::SceneObject audio("Audio");
    auto* music = audio.AddComponent<engine::AudioSource>();
    auto* preview = audio.AddComponent<engine::AudioSource>();
    auto* clips = audio.AddComponent<engine::AudioSource>();
    auto* sounds = audio.AddComponent<engine::AudioSource>();
    music->SetClip(song);
    preview->SetClip(song);
    preview->SetPitch(1.1f);
    preview->SetLoop(true);
    preview->SetTime(60);
    preview->Play();
    std::vector<float> out(480 * 2);
    // The device runs 300 ppm fast against the frame clock; a frame every 9 callbacks or so.
    const double perFrame = 1.0 / (48000 * 1.0003);
    double clock = 0, run = 10;
    int callbacks = 0;
    for (auto _ : state) {
        if (callbacks % 9 == 0) {
            state.PauseTiming();
            engine::Time::time = clock;
            music->FollowClock(run);
            state.ResumeTiming();
        }
        if (callbacks++ % 5 == 0) {
            clips->PlayOneShot(click);
            sounds->PlayOneShot(click, 0.5f);
            clips->Update();
            sounds->Update();
        }
        engine::detail::Mixer::Get().Mix(out.data(), 480, {clock, perFrame});
        clock += 480 * perFrame;
        run += 480 * perFrame;
        if (run > 170) {   // near the song's end: start following afresh
            run = 10;
            music->Stop();
            music->ResetSyncStats();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["callback_frames"] = 480;
    state.counters["worst_ms"] = music->syncStats().worstMs;
}
BENCHMARK(BM_MixerCallbackFollowing)->Unit(benchmark::kMicrosecond);

// A practice loop's callback: the music following the clock at 50 % speed through the time
// stretcher (pitch kept), a 10 s section looped, with the preview and two effect sources as in
// BM_MixerCallbackFollowing. "budget_share" is the callback's cost over its 10 ms period.
static void BM_MixerCallbackStretch50(benchmark::State& state) {
    auto song = SongToMix(state);
    if (!song) return;
    engine::SceneObject audio("Audio");
    auto* music = audio.AddComponent<engine::AudioSource>();
    auto* preview = audio.AddComponent<engine::AudioSource>();
    music->SetClip(song);
    music->SetTempo(0.5f);
    music->SetFollowSection(20, 30);
    preview->SetClip(song);
    preview->SetLoop(true);
    preview->SetVolume(0);
    preview->Play();
    std::vector<float> out(480 * 2);
    const double perFrame = 1.0 / 48000;
    double clock = 0, run = 19.5;
    int callbacks = 0;
    for (auto _ : state) {
        if (callbacks++ % 9 == 0) {
            state.PauseTiming();
            engine::Time::time = clock;
            music->FollowClock(run);
            state.ResumeTiming();
        }
        engine::detail::Mixer::Get().Mix(out.data(), 480, {clock, perFrame});
        clock += 480 * perFrame;
        run += 480 * perFrame * 0.5;
        if (run > 30.5) run = 19.5;   // the loop's next pass
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["callback_frames"] = 480;
    state.counters["budget_share"] = benchmark::Counter(double(state.iterations()) * 0.010,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerCallbackStretch50)->Unit(benchmark::kMicrosecond);

// The device buffer the engine asks for and what SDL grants (with SDL's dummy driver when no sound
// system is present, which grants what is asked).
static void BM_AudioDeviceBuffer(benchmark::State& state) {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 0);
    bool opened = false;
    for (auto _ : state) opened = engine::Audio::Init(false);
    state.counters["opened"] = opened;
    state.counters["requested_frames"] = engine::Audio::kRequestedBufferFrames;
    state.counters["granted_frames"] = engine::Audio::deviceBufferFrames();
    state.counters["buffer_ms"] = engine::Audio::deviceBufferSeconds() * 1000;
    engine::Audio::Shutdown();
}
BENCHMARK(BM_AudioDeviceBuffer)->Iterations(1)->Unit(benchmark::kMillisecond);
