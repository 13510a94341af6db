#include "engine/audio/Audio.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "engine/Log.h"
#include "engine/audio/Mixer.h"

namespace engine {
namespace {

struct State {
    SDL_AudioDeviceID device = 0;
    int bufferFrames = 0;
    bool subsystem = false;
    double pendingFrames = 0;   // fractions of a frame the clock has not yet paid out
    std::vector<float> scratch;
    bool capture = false;
    std::vector<float> captured;
};
State& S() {
    static State s;
    return s;
}

void Callback(void*, Uint8* stream, int len) {
    detail::Mixer::Get().Mix(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

}  // namespace

bool Audio::Init(bool headless) {
    Shutdown();
    State& s = S();
    s.pendingFrames = 0;
    if (headless) return true;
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
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

void Audio::Shutdown() {
    State& s = S();
    if (s.device) {
        SDL_CloseAudioDevice(s.device);
        s.device = 0;
    }
    if (s.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.subsystem = false;
    }
    s.bufferFrames = 0;
}

void Audio::AdvanceHeadless(float seconds) {
    State& s = S();
    if (s.device || !(seconds > 0) || !std::isfinite(seconds)) return;
    s.pendingFrames += double(seconds) * kOutputRate;
    int frames = int(s.pendingFrames);
    s.pendingFrames -= frames;
    constexpr int kChunk = 4096;
    while (frames > 0) {
        int n = frames < kChunk ? frames : kChunk;
        s.scratch.resize(size_t(n) * 2);
        detail::Mixer::Get().Mix(s.scratch.data(), n);
        if (s.capture) s.captured.insert(s.captured.end(), s.scratch.begin(), s.scratch.end());
        frames -= n;
    }
}

bool Audio::deviceOpen() { return S().device != 0; }
int Audio::deviceBufferFrames() { return S().bufferFrames; }
float Audio::deviceBufferSeconds() { return float(S().bufferFrames) / kOutputRate; }

void Audio::SetCapture(bool capture) {
    S().capture = capture;
    if (!capture) S().captured.clear();
}

std::vector<float> Audio::TakeCapture() {
    std::vector<float> out;
    out.swap(S().captured);
    return out;
}

}  // namespace engine
