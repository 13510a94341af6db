// A whole run of song 1045 played headless by the autoplay bot, frame by frame as the program
// plays it: the worst frame (stars earned, background stages, every tap) and the allocations
// of the run's frames and taps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "app/PlayFlag.h"
#include "engine/Input.h"
#include "gameplay/GameCtrl.h"
#include "support_bench/BenchHost.h"

size_t BenchThreadAllocations();   // the main thread's: the frame's own, not the decoding workers'

namespace {
constexpr int kSong = 1045;

struct RunFrame {
    double ms;
    size_t allocations;
    int taps;   // fingers that came down in this frame
};

// Starts the run as --play does (the song loads in wall time), then plays it to its end.
// False when the run never started.
bool PlayRun(std::vector<RunFrame>& frames) {
    BenchHost bench([](HostOptions& o) {
        o.autoplay = true;
        o.loadingScreen = false;
    });
    // A player reaches a run after the loading screen, when the start-up's advert preloads have
    // been answered; those answers are start-up work, not the run's.
    for (int i = 0; i < 270; ++i) {
        bench.Step(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    PlayFlag play(kSong);
    for (int i = 0; i < 20000 && play.Waiting(); ++i) {
        bench.Step(1);
        play.Step();
        if (play.Waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    GameCtrl& ctrl = GameCtrl::Instance();
    if (ctrl.GameState != GameState::GameStart && ctrl.GameState != GameState::GameRunning) return false;
    const int ended = ctrl.RunsEnded();
    frames.clear();
    frames.reserve(20000);
    using clock = std::chrono::steady_clock;
    while (ctrl.RunsEnded() == ended && frames.size() < 20000) {
        const size_t before = BenchThreadAllocations();
        const auto start = clock::now();
        bench.Step(1);
        const auto end = clock::now();
        const size_t allocations = BenchThreadAllocations() - before;
        int taps = 0;
        for (const auto& t : engine::Input::touches())
            if (t.phase == engine::TouchPhase::Began) ++taps;
        frames.push_back({std::chrono::duration<double, std::milli>(end - start).count(), allocations, taps});
    }
    return ctrl.RunsEnded() != ended;
}
}  // namespace

// Runs repeat frame for frame (fixed step, the same taps), so each frame counts at the least time
// it took over three plays: a frame another program on the machine pre-empted once is not a frame
// of ours. `worst_single_ms` is the raw worst of all plays.
static void BM_RunWorstFrame(benchmark::State& state) {
    constexpr int kPlays = 3;
    std::vector<double> ms;
    double worst = 0, worstSingle = 0, median = 0;
    int over4 = 0, over1 = 0;
    for (auto _ : state) {
        ms.clear();
        worstSingle = 0;
        for (int play = 0; play < kPlays; ++play) {
            std::vector<RunFrame> frames;
            if (!PlayRun(frames)) {
                state.SkipWithError("the run of song 1045 did not play to its end");
                return;
            }
            // The last frame ends the run and opens the results: not a frame of play.
            if (!frames.empty()) frames.pop_back();
            if (play == 0) {
                for (auto& f : frames) ms.push_back(f.ms);
            } else {
                ms.resize(std::min(ms.size(), frames.size()));
                for (size_t i = 0; i < ms.size(); ++i) ms[i] = std::min(ms[i], frames[i].ms);
            }
            for (auto& f : frames) worstSingle = std::max(worstSingle, f.ms);
        }
        worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        over4 = int(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 4; }));
        over1 = int(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1; }));
        std::vector<double> sorted = ms;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    state.counters["worst_ms"] = worst;
    state.counters["worst_single_ms"] = worstSingle;
    state.counters["over_4ms"] = over4;
    state.counters["over_1ms"] = over1;
    state.counters["median_ms"] = median;
    state.counters["frames"] = double(ms.size());
}
BENCHMARK(BM_RunWorstFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

static void BM_RunAllocations(benchmark::State& state) {
    std::vector<RunFrame> frames;
    size_t total = 0, inTapFrames = 0, firstSecond = 0;
    int taps = 0;
    for (auto _ : state) {
        if (!PlayRun(frames)) {
            state.SkipWithError("the run of song 1045 did not play to its end");
            return;
        }
        if (!frames.empty()) frames.pop_back();   // the run's end and the results screen
        total = inTapFrames = firstSecond = 0;
        taps = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            total += frames[i].allocations;
            if (i < 90) firstSecond += frames[i].allocations;
            if (frames[i].taps) {
                inTapFrames += frames[i].allocations;
                taps += frames[i].taps;
            }
        }
    }
    state.counters["per_frame"] = frames.empty() ? 0 : double(total) / double(frames.size());
    state.counters["per_tap"] = taps ? double(inTapFrames) / taps : 0;
    state.counters["first_second"] = double(firstSecond);
    state.counters["taps"] = taps;
    state.counters["frames"] = double(frames.size());
}
BENCHMARK(BM_RunAllocations)->Iterations(1)->Unit(benchmark::kMillisecond);
