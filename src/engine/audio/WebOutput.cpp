#include "engine/audio/WebOutput.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/audio/Mixer.h"

// The page's side (main thread). Module.velmoraAudio holds the context, so the page's first
// touch can resume it.
// A page may ask for SDL's own output instead (self.velmoraSdlAudio), to compare the two.
EM_JS(int, velmora_audio_supported, (), {
  return (!self.velmoraSdlAudio && typeof AudioWorkletNode !== 'undefined' && typeof SharedArrayBuffer !== 'undefined' &&
          self.isSecureContext && self.crossOriginIsolated !== false) ? 1 : 0;
});

EM_JS(int, velmora_audio_open, (float* ring, int capacity, int* ctrl), {
  var Ctx = self.AudioContext || self.webkitAudioContext;
  var ctx;
  // The mixer's own rate if the page's audio takes it (it resamples to the device itself).
  try { ctx = new Ctx({ latencyHint: 'interactive', sampleRate: 48000 }); } catch (e) { ctx = null; }
  if (!ctx) {
    try { ctx = new Ctx({ latencyHint: 'interactive' }); } catch (e) { return 0; }
  }
  // `shared`: the control words, for a look from the page's console.
  var A = Module.velmoraAudio = { ctx: ctx, node: null, failed: false, shared: new Int32Array(wasmMemory.buffer, ctrl, 5) };
  ctx.audioWorklet.addModule('audio-output.js').then(function () {
    if (Module.velmoraAudio !== A) return;
    A.node = new AudioWorkletNode(ctx, 'velmora-output', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
      processorOptions: { memory: wasmMemory.buffer, ring: ring, capacity: capacity, ctrl: ctrl } });
    A.node.connect(ctx.destination);
  }).catch(function (e) {
    A.failed = true;
    console.error('velmora: the sound cannot start: ' + e);
  });
  return ctx.sampleRate | 0;
});

// 1 playing, 0 held (before the first touch, or the page hidden), -1 failed.
EM_JS(int, velmora_audio_state, (), {
  var A = Module.velmoraAudio;
  if (!A || A.failed) return -1;
  return A.node && A.ctx.state === 'running' ? 1 : 0;
});

// Seconds from the worklet's output to the speaker: the output latency where the browser
// reports one, else the base latency of its processing.
EM_JS(double, velmora_audio_latency, (int which), {
  var A = Module.velmoraAudio;
  if (!A) return 0;
  var v = which === 0 ? A.ctx.outputLatency : A.ctx.baseLatency;
  return typeof v === 'number' && isFinite(v) && v > 0 ? v : 0;
});

EM_JS(void, velmora_audio_close, (), {
  var A = Module.velmoraAudio;
  Module.velmoraAudio = null;
  if (!A) return;
  if (A.node) A.node.disconnect();
  A.ctx.close();
});

namespace engine::detail {
namespace {

constexpr uint32_t kCapacity = 8192;   // ring frames (a power of two), far more than kAhead
constexpr int kBlock = 128;            // mixer frames per block: one render quantum at 48 kHz

// Shared with the worklet, word for word (see web/audio-output.js).
struct Control {
    std::atomic<uint32_t> written{0};
    std::atomic<uint32_t> played{0};
    std::atomic<int32_t> shortQuanta{0};
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> rate{0};
};
static_assert(sizeof(Control) == 20);

struct State {
    alignas(16) float ring[kCapacity * 2] = {};
    Control ctrl;
    std::atomic<bool> stop{false};
    std::atomic<double> latency{0};
    std::thread thread;
    bool open = false;
    bool told = false;
    int shortTold = 0;           // short quanta already reported
    double shortToldAt = 0;
};
State& S() {
    static State* s = new State;   // the worklet may read it until the page closes
    return *s;
}

// Copies `n` stereo frames into the ring after the frames already written.
void Put(State& s, const float* frames, uint32_t n) {
    const uint32_t w = s.ctrl.written.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = (w + i) & (kCapacity - 1);
        s.ring[2 * at] = frames[2 * i];
        s.ring[2 * at + 1] = frames[2 * i + 1];
    }
    s.ctrl.written.store(w + n, std::memory_order_release);
}

void MixerMain() {
    State& s = S();
    Mixer& mixer = Mixer::Get();
    const int rate = s.ctrl.rate.load();
    const uint32_t target = uint32_t(std::lround(WebOutput::kAhead * rate));
    std::vector<float> block(size_t(kBlock) * 2);
    // At another rate, mixed frames wait here and are read out with linear steps of
    // kRate / rate mixer frames.
    const bool resample = rate != Mixer::kRate;
    const double step = double(Mixer::kRate) / rate;
    std::vector<float> staged, out;
    double phase = 0;
    while (!s.stop.load()) {
        // The clock and the worklet's count read together: a thread held up between the two
        // reads would time what it mixes by a count that has moved on.
        uint32_t played;
        double now;
        do {
            played = s.ctrl.played.load(std::memory_order_acquire);
            now = Engine::realTime();
        } while (played != s.ctrl.played.load(std::memory_order_acquire));
        const int32_t ahead = int32_t(s.ctrl.written.load(std::memory_order_relaxed) - played);
        if (s.ctrl.running.load() != 1 || ahead >= int32_t(target)) {
            // The worklet wakes this after every quantum it takes.
            emscripten_futex_wait(&s.ctrl.played, played, 5.0);
            continue;
        }
        if (ahead < 0) {
            // This thread came too late: the worklet played silence in place of -ahead frames.
            // They are mixed unheard, so every voice stands where the clock does when the ring
            // picks up again at the worklet's place.
            const double stagedAhead = double(staged.size() / 2) - phase;
            const double latency = s.latency.load();
            int missed = int(std::lround(std::max(-double(ahead) * Mixer::kRate / rate - stagedAhead, 0.0)));
            for (int done = 0; done < missed; done += kBlock) {
                const int n = std::min(kBlock, missed - done);
                mixer.MixAt(block.data(), n, now + latency - double(missed - done) / Mixer::kRate);
            }
            staged.clear();
            phase = 0;
            s.ctrl.written.store(played, std::memory_order_release);
            continue;
        }
        const double latency = s.latency.load();
        if (!resample) {
            mixer.MixAt(block.data(), kBlock, now + double(ahead) / rate + latency);
            Put(s, block.data(), kBlock);
            continue;
        }
        const size_t have = staged.size() / 2;
        if (double(have) - phase < 2) {
            // The new block is heard once the ring and what is staged before it have played.
            const double before = double(ahead) / rate + (double(have) - phase) / Mixer::kRate;
            mixer.MixAt(block.data(), kBlock, now + before + latency);
            staged.insert(staged.end(), block.begin(), block.end());
            continue;
        }
        out.clear();
        const uint32_t want = target - uint32_t(ahead);
        while (out.size() / 2 < want) {
            const size_t i = size_t(phase);
            if (i + 1 >= staged.size() / 2) break;
            const float t = float(phase - double(i));
            for (int c = 0; c < 2; ++c)
                out.push_back(staged[2 * i + c] + (staged[2 * (i + 1) + c] - staged[2 * i + c]) * t);
            phase += step;
        }
        Put(s, out.data(), uint32_t(out.size() / 2));
        const size_t used = std::min(size_t(phase), staged.size() / 2);
        staged.erase(staged.begin(), staged.begin() + std::ptrdiff_t(2 * used));
        phase -= double(used);
    }
}

}  // namespace

bool WebOutput::Supported() { return velmora_audio_supported() == 1; }

bool WebOutput::Open() {
    Close();
    State& s = S();
    s.ctrl.written = 0;
    s.ctrl.played = 0;
    s.ctrl.shortQuanta = 0;
    s.ctrl.running = 0;
    const int rate = velmora_audio_open(s.ring, int(kCapacity), reinterpret_cast<int*>(&s.ctrl));
    if (rate < 8000) {
        velmora_audio_close();
        return false;
    }
    s.ctrl.rate = rate;
    s.stop = false;
    s.told = false;
    s.shortTold = 0;
    s.shortToldAt = 0;
    s.latency = 0;
    {
        std::lock_guard<std::mutex> lock(Mixer::Get().mutex());
        Mixer::Get().SetMixAheadLocked(kAhead + 0.5);
    }
    s.thread = std::thread(MixerMain);
    s.open = true;
    return true;
}

void WebOutput::Close() {
    State& s = S();
    if (!s.open) return;
    s.open = false;
    s.stop = true;
    s.ctrl.running = 0;
    emscripten_futex_wake(&s.ctrl.played, 1 << 30);
    if (s.thread.joinable()) s.thread.join();
    velmora_audio_close();
    s.ctrl.rate = 0;
}

void WebOutput::Poll() {
    State& s = S();
    if (!s.open) return;
    const int state = velmora_audio_state();
    const double output = velmora_audio_latency(0), base = velmora_audio_latency(1);
    s.latency = std::clamp(output > 0 ? output : base, 0.0, 0.5);
    if (s.ctrl.running.exchange(state) != state) emscripten_futex_wake(&s.ctrl.played, 1);
    if (state == 1 && !s.told) {
        s.told = true;
        char line[160];
        std::snprintf(line, sizeof line, "audio: page output at %d Hz, output latency %.1f ms, base latency %.1f ms",
                      s.ctrl.rate.load(), output * 1000, base * 1000);
        Log::Info(line);
    }
    // The mixer fell behind the worklet: heard as a gap (at most one line every 5 s).
    const int shorts = s.ctrl.shortQuanta.load();
    const double now = Engine::realTime();
    if (shorts > s.shortTold && now - s.shortToldAt >= 5) {
        Log::Warning("audio: the page's output ran short " + std::to_string(shorts) + " times");
        s.shortTold = shorts;
        s.shortToldAt = now;
    }
}

int WebOutput::rate() { return S().ctrl.rate.load(); }
int WebOutput::underruns() { return S().ctrl.shortQuanta.load(); }
std::string WebOutput::name() { return "page audio worklet"; }

}  // namespace engine::detail

#else

namespace engine::detail {
bool WebOutput::Supported() { return false; }
bool WebOutput::Open() { return false; }
void WebOutput::Close() {}
void WebOutput::Poll() {}
int WebOutput::rate() { return 0; }
int WebOutput::underruns() { return 0; }
std::string WebOutput::name() { return {}; }
}  // namespace engine::detail

#endif
