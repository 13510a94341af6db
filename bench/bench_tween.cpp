// Tween and timer frame costs, and proof that a steady frame allocates nothing.
//
// This file replaces the global operator new/delete of the bench binary with a counting
// pass-through to malloc/free; BenchAllocations() reads the count (any bench may use it through
// `size_t BenchAllocations();`), BenchThreadAllocations() those of the calling thread alone (a
// frame's, without the workers decoding beside it). Another replacement in bench/ would clash at
// link time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/MonoUpdateManager.h"
#include "core/Timer.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "platform/tween/Tween.h"

namespace {
std::atomic<size_t> g_allocations{0};
thread_local size_t t_allocations = 0;
}

size_t BenchAllocations() { return g_allocations.load(std::memory_order_relaxed); }
size_t BenchThreadAllocations() { return t_allocations; }

// GCC takes malloc inside a replaced operator new for a mismatch with the free below; it is not.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

// 1000 endless tweens of every kind the game uses, spread over 250 objects.
void MakeRunningTweens(std::vector<SceneObject*>& objects, float& sink) {
    for (int i = 0; i < 250; ++i) {
        SceneObject* o = SceneObject::Create("t");
        Image* img = o->AddComponent<Image>();
        objects.push_back(o);
        tween::Scale(o->transform(), 1.2f, 1).Loops(-1, tween::Loop::Yoyo);
        tween::AnchorPos(o->transform(), {0, 400}, 0.7f).Loops(-1).Ease(tween::Ease::InOutSine);
        tween::Fade(img, 0.4f, 0.8f).Loops(-1, tween::Loop::Yoyo).OnUpdate([&sink, img] { sink += img->color.a; });
        tween::Value(0, 1, 5, [&sink](float v) { sink += v; }).Loops(-1).BindTo(img);
    }
}

void TearDown() {
    tween::Clear();
    MonoUpdateManager::ClearAll();
    Scene::Get().Clear();
    SingletonRegistry::ResetAll();
}

void BM_TweenFrame1000(benchmark::State& state) {
    std::vector<SceneObject*> objects;
    float sink = 0;
    MakeRunningTweens(objects, sink);
    for (int i = 0; i < 10; ++i) tween::Update(1 / 90.f, 1 / 90.f);   // every tween started
    const size_t before = BenchAllocations();
    for (auto _ : state) {
        tween::Update(1 / 90.f, 1 / 90.f);
        benchmark::DoNotOptimize(sink);
    }
    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(BenchAllocations() - before) / frames;
    state.counters["ns_per_tween"] = benchmark::Counter(frames * tween::ActiveCount(),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(frames) * tween::ActiveCount());
    TearDown();
}
BENCHMARK(BM_TweenFrame1000);

// Short tweens made and finished every frame (score pops, judgement words): the pool reuses
// its slots, so after warm-up nothing is allocated either.
void BM_TweenChurn(benchmark::State& state) {
    SceneObject* o = SceneObject::Create("pop");
    int done = 0;
    auto frame = [&] {
        for (int i = 0; i < 20; ++i)
            tween::Scale(o->transform(), 2, 0.1f).From(1.f).OnComplete([&done] { ++done; });
        tween::Update(1 / 90.f, 1 / 90.f);
    };
    for (int i = 0; i < 30; ++i) frame();
    const size_t before = BenchAllocations();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] = double(BenchAllocations() - before) / double(state.iterations());
    state.counters["live_tweens"] = tween::ActiveCount();
    benchmark::DoNotOptimize(done);
    TearDown();
}
BENCHMARK(BM_TweenChurn);

// 100 looping timers through the per-frame registry, as the game's frame runs them.
void BM_TimerFrame100(benchmark::State& state) {
    float sink = 0;
    FloatCallBack progress([&sink](float e) { sink += e; });
    for (int i = 0; i < 100; ++i) Timer::Register(0.5f + i * 0.01f, CallBack(), progress, true, false);
    double now = 0;
    auto frame = [&] {
        now += 1 / 90.0;
        Time::BeginFrame(1 / 90.f, now);
        Scene::Get().Update();
    };
    for (int i = 0; i < 10; ++i) frame();
    const size_t before = BenchAllocations();
    for (auto _ : state) frame();
    state.counters["allocs_per_frame"] = double(BenchAllocations() - before) / double(state.iterations());
    benchmark::DoNotOptimize(sink);
    TearDown();
    Time::Reset();
}
BENCHMARK(BM_TimerFrame100);

}  // namespace
