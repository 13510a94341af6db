// A running frame of the tile field, its draw list, and building a chart's tiles.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Common.h"
#include "core/Timer.h"
#include "engine/Input.h"
#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "engine/ui/UIRenderer.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameCtrl.h"
#include "platform/tween/Tween.h"
#include "support_bench/BenchHost.h"

using namespace engine;

size_t BenchAllocations();

namespace {
// `n` tiles: taps walking the four lanes eight a second, a long tile every 16th.
std::vector<SongConfig> MakeChart(int n) {
    std::vector<SongConfig> chart;
    const float lanes[4] = {-2, -1, 1, 2};
    float t = 1;
    for (int i = 0; i < n; ++i, t += 0.125f) {
        SongConfig c;
        c.time = t;
        c.posx = lanes[i % 4];
        c.bpm = 0.5f;
        if (i % 16 == 15) {
            c.type = 31;
            chart.push_back(c);
            c.type = 32;
            c.time = t + 0.1f;
        } else {
            c.type = 11;
        }
        chart.push_back(c);
    }
    return chart;
}

struct FieldBench {
    explicit FieldBench(int n, JudgeMode mode = JudgeMode::Casual) : chart(MakeChart(n)), mode(mode) {
        host.Step(1);
        Load();
    }
    void Load() {
        GameCtrl::Instance().judgeMode = mode;
        BlockManager::Instance().LoadConfig(chart, 1);
        GameCtrl& ctrl = GameCtrl::Instance();
        ctrl.GameState = GameState::GameRunning;
        ctrl.totalTime = 0;
        Common::BlockTrans()->SetAnchoredPosition({0, 0});
    }
    // One running frame as the per-frame registry runs it; misses cost nothing, so the run goes on.
    void Frame() {
        GameCtrl& ctrl = GameCtrl::Instance();
        ctrl.FullBlood();
        ctrl.OnUpdaten(Time::deltaTime);
    }
    BenchHost host;
    std::vector<SongConfig> chart;
    JudgeMode mode;
};
}  // namespace

// Precise runs (range 1) also miss tiles by time, in order, from a cursor.
static void BM_RunFrame(benchmark::State& state) {
    FieldBench bench(int(state.range(0)), state.range(1) ? JudgeMode::Precise : JudgeMode::Casual);
    Time::deltaTime = 1.0f / 90;
    for (int i = 0; i < 200; ++i) bench.Frame();   // warm: the field is moving, tiles falling
    size_t allocs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        if (GameCtrl::Instance().GameState != GameState::GameRunning) {
            state.PauseTiming();
            bench.Load();
            state.ResumeTiming();
        }
        size_t before = BenchAllocations();
        bench.Frame();
        allocs += BenchAllocations() - before;
        ++frames;
    }
    state.counters["tiles"] = double(state.range(0));
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0;
}
BENCHMARK(BM_RunFrame)->Args({1000, 0})->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// The same with a player's touches: ten a second, on the dead line in the lanes in turn (most
// land on a tile: judgement, fade, hit burst), and the tweens and timers those start. Per frame
// on average.
static void BM_RunFrameTouch(benchmark::State& state) {
    FieldBench bench(int(state.range(0)));
    Time::deltaTime = 1.0f / 90;
    for (int i = 0; i < 200; ++i) bench.Frame();
    int frame = 0, touch = 0;
    for (auto _ : state) {
        if (GameCtrl::Instance().GameState != GameState::GameRunning) {
            state.PauseTiming();
            bench.Load();
            state.ResumeTiming();
        }
        if (++frame % 9 == 0) {
            state.PauseTiming();
            const float lanes[4] = {-2, -1, 1, 2};
            float y = GameCtrl::Instance().DeadLineY + 2 - BlockManager::Instance().ContainerY();
            Vector2 p = BlockManager::FieldToScreen({BlockBase::LaneX(lanes[touch % 4]), y});
            Input::FeedTouch(touch % 8, TouchPhase::Began, p);
            Input::FeedTouch((touch + 7) % 8, TouchPhase::Ended, p);
            Input::BeginFrame();
            ++touch;
            state.ResumeTiming();
        }
        bench.Frame();
        // The hits' fades and bursts run out as they do in the game.
        tween::Update(Time::deltaTime, Time::deltaTime);
        TimerManager::Instance().OnUpdate();
    }
    state.counters["tiles"] = double(state.range(0));
}
BENCHMARK(BM_RunFrameTouch)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A whole engine frame of the same field: input, the scene's update and late-update passes over
// every object (tiles, HUD, screens), the per-frame registry (the field above), tweens, timers.
static void BM_RunEngineFrame(benchmark::State& state) {
    FieldBench bench(int(state.range(0)));
    for (int i = 0; i < 200; ++i) {
        GameCtrl::Instance().FullBlood();
        bench.host.Step(1);
    }
    for (auto _ : state) {
        if (GameCtrl::Instance().GameState != GameState::GameRunning) {
            state.PauseTiming();
            bench.Load();
            state.ResumeTiming();
        }
        GameCtrl::Instance().FullBlood();
        bench.host.Step(1);
    }
    state.counters["tiles"] = double(state.range(0));
}
BENCHMARK(BM_RunEngineFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void BM_RunFrameDrawList(benchmark::State& state) {
    FieldBench bench(int(state.range(0)));
    Time::deltaTime = 1.0f / 90;
    for (int i = 0; i < 900; ++i) bench.Frame();   // ten seconds in: the screen full of tiles
    DrawList list;
    for (auto _ : state) {
        UIRenderer::BuildDrawList(list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    state.counters["tiles"] = double(state.range(0));
}
BENCHMARK(BM_RunFrameDrawList)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void BM_BuildChart(benchmark::State& state) {
    BenchHost host;
    host.Step(1);
    std::vector<SongConfig> chart = MakeChart(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        BlockManager::Instance().GameEnd();
        state.ResumeTiming();
        BlockManager::Instance().LoadConfig(chart, 1);
        benchmark::DoNotOptimize(BlockManager::Instance().blockList.data());
    }
    state.counters["tiles"] = double(state.range(0));
}
BENCHMARK(BM_BuildChart)->Arg(3000)->Unit(benchmark::kMillisecond);
