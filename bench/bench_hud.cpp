// What the HUD and the hit bursts add to a running frame: the progress message every frame, a
// judgement (word, combo and score pop) per tap, and a burst played on a reused effect.
#include <benchmark/benchmark.h>

#include <string>

#include "core/MessageManager.h"
#include "core/Timer.h"
#include "gameplay/EffectManager.h"
#include "platform/tween/Tween.h"
#include "screens/game/GamePanel.h"
#include "support_bench/BenchHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

size_t BenchAllocations();

namespace {
struct HudBench {
    HudBench() {
        host.Step(1);
        UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
        auto* hud = dynamic_cast<GamePanel*>(UIPanelManager::Instance().GetLogic(PanelType::GamePanel)->uiPanel.get());
        hud->SetBtnState(false);
    }
    BenchHost host;
};

template <class F>
void Measure(benchmark::State& state, F&& body) {
    size_t allocs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        size_t before = BenchAllocations();
        body();
        allocs += BenchAllocations() - before;
        ++n;
    }
    state.counters["allocs_per_op"] = n ? double(allocs) / double(n) : 0;
}
}  // namespace

static void BM_HudProgressMessage(benchmark::State& state) {
    HudBench bench;
    const std::string name = "OnHandleProgressMessage";   // as the run controller keeps it
    float p = 0;
    Measure(state, [&] {
        MessageManager::BroadMessage(name, p);
        p += 1e-6f;
    });
}
BENCHMARK(BM_HudProgressMessage)->Unit(benchmark::kNanosecond);

static void BM_HudJudgement(benchmark::State& state) {
    HudBench bench;
    int score = 0, combo = 0;
    Measure(state, [&] {
        score += 3;
        MessageManager::BroadMessage("OnHandleScore", score, ++combo);
        tween::Update(1.0f / 90, 1.0f / 90);
    });
}
BENCHMARK(BM_HudJudgement)->Unit(benchmark::kMicrosecond);

static void BM_HitBurst(benchmark::State& state) {
    HudBench bench;
    auto& effects = EffectManager::Instance();
    const Color tint{0.4f, 0.8f, 1, 1};
    effects.PlayEffect(EffectPoolType::BlockEffect, {0, -5, 0}, 1.0f, tint);
    Effect& first = *effects.effectDic[EffectPoolType::BlockEffect][0];
    Measure(state, [&] {
        first.StopParticle();   // finished: the next hit reuses it
        effects.PlayEffect(EffectPoolType::BlockEffect, {0, -5, 0}, 1.0f, tint);
        TimerManager::Instance().OnUpdate();   // the frame's timer pass drops the replaced end
    });
}
BENCHMARK(BM_HitBurst)->Unit(benchmark::kMicrosecond);
