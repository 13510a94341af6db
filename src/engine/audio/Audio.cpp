/*
 * Plays the mixer's output through one of three clocks and keeps the choice in a single State
 * object. With a real device, SDL's audio thread pulls blocks through Callback, or the page's
 * worklet is filled. Otherwise AdvanceHeadless works out once per frame how far the device has
 * played, mixes up to or past that point, and passes the blocks to the capture buffer and the WAV
 * writer. Init and InitSimulated begin with Shutdown, and StartClock then restarts the device's
 * and the mixer's clocks together. Mixer calls ending in Locked are made with its mutex held.
 */
#include "engine/audio/Audio.h"

#include "engine/GlobalResets.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/audio/Mixer.h"
#include "engine/audio/WebOutput.h"

namespace engine {
namespace {

// A 16-bit stereo WAV written as it plays; the sizes are filled in when it is finished.
class WavWriter {
public:
    bool Open(const std::string& path, std::string* error) {
        Close();
        file_ = std::fopen(path.c_str(), "wb");
        if (!file_) {
            if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        path_ = path;
        frames_ = 0;
        // With no frames yet this header carries zero sizes; it holds the 44 bytes that Close
        // later overwrites in place.
        WriteHeader();
        return true;
    }
    void Write(const float* samples, int frames) {
        if (!file_) return;
        buf_.resize(size_t(frames) * 2);
        // Clamping comes before scaling, so a loud mix flattens instead of wrapping round in 16
        // bits: 1.5 becomes 32767, -2 becomes -32767.
        for (size_t i = 0; i < buf_.size(); ++i)
            buf_[i] = int16_t(std::lrint(std::clamp(samples[i], -1.f, 1.f) * 32767.f));
        // After a short write the file is dropped, and later calls return at the null check, so
        // the error is logged once.
        if (std::fwrite(buf_.data(), sizeof(int16_t), buf_.size(), file_) != buf_.size()) {
            Log::Error("audio: cannot write the sound to " + path_);
            std::fclose(file_);
            file_ = nullptr;
            return;
        }
        frames_ += uint64_t(frames);
    }
    void Close() {
        if (!file_) return;
        std::fseek(file_, 0, SEEK_SET);
        WriteHeader();
        if (std::fclose(file_) != 0) Log::Error("audio: cannot finish " + path_);
        file_ = nullptr;
    }

private:
    // Low byte first, as WAV wants, whatever the machine's own order: Put(0x1234, 2) writes 34,
    // then 12 (hex).
    void Put(uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xff), file_);
    }
    void WriteHeader() {
        // The size fields have 32 bits, so the frame count is capped to keep 36 + data within
        // them: 1073741814 frames, a little over six hours.
        const uint64_t max = (0xffffffffull - 36) / 4;
        const uint32_t data = uint32_t(std::min(frames_, max) * 4);
        std::fwrite("RIFF", 1, 4, file_);
        Put(36 + data, 4);
        std::fwrite("WAVEfmt ", 1, 8, file_);
        Put(16, 4);
        Put(1, 2);   // PCM
        Put(2, 2);
        Put(Audio::kOutputRate, 4);
        Put(Audio::kOutputRate * 4, 4);
        Put(4, 2);
        Put(16, 2);
        std::fwrite("data", 1, 4, file_);
        Put(data, 4);
    }
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t frames_ = 0;
    std::vector<int16_t> buf_;
};

// Null is also what a failed Init leaves behind, so AdvanceHeadless keeps the sounds moving in
// silence.
enum class Mode { Null, Sim, Real };

struct State {
    Mode mode = Mode::Null;
    SDL_AudioDeviceID device = 0;
    bool web = false;            // the page's worklet plays
    int bufferFrames = 0;
    bool subsystem = false;
    double driftPpm = 0;
    double latency = 0;          // simulated: heard this many seconds after the mix says
    std::string deviceName;
    // The null and simulated devices' clock: output frames played (with the fraction), and the
    // frame clock when it was last advanced.
    double deviceFrames = 0;
    double lastClock = 0;
    // False until the first advance after StartClock; lastClock means nothing before that.
    bool clockValid = false;
    std::vector<float> scratch;
    bool capture = false;
    std::vector<float> captured;
    WavWriter out;
};
State& S() {
    static State s;
    return s;
}

// SDL counts in bytes and a stereo float frame takes 8, so 3840 bytes ask for 480 frames.
void Callback(void*, Uint8* stream, int len) {
    detail::Mixer::Get().MixNow(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

void StartClock(Mode mode) {
    State& s = S();
    s.mode = mode;
    s.deviceFrames = 0;
    s.clockValid = false;
    auto& mixer = detail::Mixer::Get();
    mixer.ResetClock();
    std::lock_guard<std::mutex> lock(mixer.mutex());
    mixer.SetWallClockedLocked(mode == Mode::Real);
    mixer.SetMixAheadLocked(0);
}

}  // namespace

bool Audio::Init(bool headless) {
    Shutdown();
    State& s = S();
    // Set before anything can fail, so each early return below leaves a working null clock.
    StartClock(Mode::Null);
    if (headless) return true;
    if (detail::WebOutput::Supported()) {
        // In a page the mixer fills the page's worklet from a thread of its own.
        if (!detail::WebOutput::Open()) {
            Log::Warning("audio: the page has no sound, playing silently");
            return false;
        }
        s.web = true;
        s.bufferFrames = int(std::lround(detail::WebOutput::kAhead * kOutputRate));
        s.deviceName = detail::WebOutput::name();
        StartClock(Mode::Real);
        std::lock_guard<std::mutex> lock(detail::Mixer::Get().mutex());
        // Must follow StartClock, which sets the mix-ahead back to 0.
        detail::Mixer::Get().SetMixAheadLocked(detail::WebOutput::kAhead + 0.5);
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("audio: no sound system, playing silently: ") + SDL_GetError());
        return false;
    }
    s.subsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kRequestedBufferFrames;
    want.callback = Callback;
    // No allowed changes: SDL converts if the hardware differs, so the mixer always sees 48 kHz.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!s.device) {
        Log::Warning(std::string("audio: cannot open the sound device, playing silently: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.subsystem = false;
        return false;
    }
    s.bufferFrames = have.samples;
    const char* name = SDL_GetAudioDeviceName(0, 0);
    s.deviceName = name && *name ? name : std::string(SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "sound") + " default device";
    // SDL opens a device paused, so the callback cannot run before the clocks are reset; unpausing
    // comes last.
    StartClock(Mode::Real);
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

void Audio::InitSimulated(double driftPpm) {
    Shutdown();
    State& s = S();
    StartClock(Mode::Sim);
    s.driftPpm = std::isfinite(driftPpm) ? driftPpm : 0;
    s.bufferFrames = kRequestedBufferFrames;
}

// The device goes first, so its callback has stopped before the clocks restart. The capture flag
// and captured frames are left alone.
void Audio::Shutdown() {
    State& s = S();
    if (s.web) {
        detail::WebOutput::Close();
        s.web = false;
    }
    if (s.device) {
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
    }
    if (s.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.subsystem = false;
    }
    s.bufferFrames = 0;
    s.driftPpm = 0;
    s.latency = 0;
    s.deviceName.clear();
    s.out.Close();
    StartClock(Mode::Null);
}

void Audio::AdvanceHeadless(float seconds) {
    State& s = S();
    if (s.web) detail::WebOutput::Poll();
    // Written as !(seconds > 0) so that NaN is turned away too.
    if (s.mode == Mode::Real || !(seconds > 0) || !std::isfinite(seconds)) return;
    auto& mixer = detail::Mixer::Get();
    // This stretch of the device's clock and the frame clock's: from the last advance to now.
    const double c1 = Time::time;
    // Normally the stretch starts where the last one ended. On the first advance, or when
    // Time::time has gone back, the start is reckoned from the step: at time 3 with 0.02 s and
    // timeScale 0.5 it is 2.99.
    const double c0 = s.clockValid && s.lastClock <= c1 ? s.lastClock : c1 - double(seconds) * Time::timeScale;
    s.lastClock = c1;
    s.clockValid = true;
    const double speed = s.mode == Mode::Sim ? 1 + s.driftPpm * 1e-6 : 1;
    const double f0 = s.deviceFrames;
    // The fraction is kept from frame to frame: 0.01 s at 100 ppm adds 480.048 frames.
    const double f1 = f0 + double(seconds) * kOutputRate * speed;
    s.deviceFrames = f1;
    // Frame clock seconds per output frame. While timeScale is 0 this is 0: the device plays on
    // but the time given to the mixer stands still.
    const double perFrame = (c1 - c0) / (f1 - f0);
    {
        std::lock_guard<std::mutex> lock(mixer.mutex());
        mixer.SetDeviceNowLocked(f1);
    }
    auto mix = [&](int n) {
        // The mixer may stand before or after f0, so the block's time is drawn along the line from
        // (f0, c0): 480 frames past f0 at normal speed gives c0 + 0.01.
        const double at = double(mixer.mixedFrames());
        s.scratch.resize(size_t(n) * 2);
        mixer.Mix(s.scratch.data(), n, {c0 + (at - f0) * perFrame, perFrame});
        if (s.capture) s.captured.insert(s.captured.end(), s.scratch.begin(), s.scratch.end());
        s.out.Write(s.scratch.data(), n);
    };
    if (s.mode == Mode::Sim) {
        // A callback as the device reaches each block: it mixes ahead of what is heard.
        while (double(mixer.mixedFrames()) <= f1) mix(kRequestedBufferFrames);
        return;
    }
    constexpr int kChunk = 4096;
    while (true) {
        // Whole frames only; at f1 = 800.8 it mixes up to 800 and the rest waits in deviceFrames
        // for the next call.
        double left = std::floor(f1) - double(mixer.mixedFrames());
        if (left < 1) break;
        mix(int(std::min(left, double(kChunk))));
    }
}

bool Audio::deviceOpen() { return S().device != 0 || S().web; }
bool Audio::simulated() { return S().mode == Mode::Sim; }
int Audio::deviceBufferFrames() { return S().bufferFrames; }
float Audio::deviceBufferSeconds() { return float(S().bufferFrames) / kOutputRate; }

bool Audio::SetOutputFile(const std::string& path, std::string* error) {
    State& s = S();
    if (!s.out.Open(path, error)) return false;
    // What is heard starts the output path's delay late.
    if (s.mode == Mode::Sim && s.latency > 0) {
        std::vector<float> silence(size_t(std::lround(s.latency * kOutputRate)) * 2, 0.0f);
        s.out.Write(silence.data(), int(silence.size() / 2));
    }
    return true;
}

void Audio::SetSimulatedLatency(double seconds) { S().latency = std::isfinite(seconds) && seconds > 0 ? seconds : 0; }
double Audio::simulatedLatency() { return S().mode == Mode::Sim ? S().latency : 0; }

std::string Audio::deviceName() {
    const State& s = S();
    if (s.mode == Mode::Sim) return "simulated device";
    if (s.mode == Mode::Real && !s.deviceName.empty()) return s.deviceName;
    return "no sound device";
}

// Turning capture off also discards what has not been taken.
void Audio::SetCapture(bool capture) {
    S().capture = capture;
    if (!capture) S().captured.clear();
}

// The swap leaves the buffer empty and capture running, so each call returns what was mixed since
// the one before.
std::vector<float> Audio::TakeCapture() {
    std::vector<float> out;
    out.swap(S().captured);
    return out;
}

}  // namespace engine

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Services, [] { engine::Audio::Shutdown(); }};
}  // namespace
