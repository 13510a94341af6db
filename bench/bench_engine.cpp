// The frame loop's own cost: a headless frame of a screen full of widgets (update plus
// building the draw list, which is what a headless frame draws), and template copies.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"
#include "support_bench/BenchHost.h"

using namespace engine;

size_t BenchAllocations();   // counted by the bench binary's operator new

namespace {
SceneObject* BuildScreen(SceneObject* parent, int objects) {
    SceneObject* screen = SceneObject::Create("Screen", parent);
    screen->transform()->SetAnchors({0, 0}, {1, 1});
    screen->transform()->SetSizeDelta({0, 0});
    for (int i = 0; i < objects; ++i) {
        SceneObject* o = SceneObject::Create("Item" + std::to_string(i), screen);
        o->transform()->SetSizeDelta({120, 60});
        o->transform()->SetAnchoredPosition({float((i % 8) * 130 - 450), float((i / 8) * 50 - 900)});
        if (i % 5 == 4) {
            auto* t = o->AddComponent<Text>();
            t->text = "分数 " + std::to_string(i);
        } else {
            auto* img = o->AddComponent<Image>();
            img->color = Color::FromRGBA8(uint8_t(i * 7), 120, 200);
        }
    }
    return screen;
}

// A running game with a full screen of widgets on the top layer, settled for a few frames.
struct ScreenBench {
    ScreenBench() {
        BuildScreen(Scene::Get().Find("Game/UIRoot/ThirdLayer"), 300);
        host.Step(3);
    }
    BenchHost host;
};
}  // namespace

static void BM_HeadlessFrame300(benchmark::State& state) {
    ScreenBench bench;
    DrawList list;
    for (auto _ : state) {
        Engine::Step(1.0f / 90);
        UIRenderer::BuildDrawList(list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    size_t before = BenchAllocations();
    for (int i = 0; i < 100; ++i) {
        Engine::Step(1.0f / 90);
        UIRenderer::BuildDrawList(list);
    }
    state.counters["allocs_per_frame"] = double(BenchAllocations() - before) / 100;
}
BENCHMARK(BM_HeadlessFrame300)->Unit(benchmark::kMicrosecond);

// The two halves apart: the update pass alone and the draw-list pass alone.
static void BM_UpdateOnly300(benchmark::State& state) {
    ScreenBench bench;
    for (auto _ : state) Engine::Step(1.0f / 90);
}
BENCHMARK(BM_UpdateOnly300)->Unit(benchmark::kMicrosecond);

static void BM_DrawListOnly300(benchmark::State& state) {
    ScreenBench bench;
    DrawList list;
    for (auto _ : state) {
        UIRenderer::BuildDrawList(list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
}
BENCHMARK(BM_DrawListOnly300)->Unit(benchmark::kMicrosecond);

static void BM_Instantiate100(benchmark::State& state) {
    BenchHost host;
    SceneObject* parent = Scene::Get().Find("Game/UIRoot/ThirdLayer");
    // A detached 100-object tree, as a template is.
    std::unique_ptr<SceneObject> tree = std::make_unique<SceneObject>("Row");
    for (int i = 0; i < 99; ++i) {
        auto child = std::make_unique<SceneObject>("Cell" + std::to_string(i));
        child->AddComponent<Image>();
        tree->AddChild(std::move(child));
    }
    for (auto _ : state) {
        SceneObject* copy = Scene::Get().Instantiate(*tree, parent);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        DestroyImmediate(copy);
        Scene::Get().ProcessDestroys(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Instantiate100)->Unit(benchmark::kMicrosecond);

// Reading a frame's input with N fingers down, each moving: finding a finger is a table look-up,
// so the cost per touch stays flat from a thousand fingers to ten thousand.
static void BM_InputFrameTouches(benchmark::State& state) {
    const int n = int(state.range(0));
    Input::Reset();
    for (int i = 0; i < n; ++i) Input::FeedTouch(i * 7, TouchPhase::Began, {float(i), 0});
    Input::BeginFrame();
    float y = 0;
    for (auto _ : state) {
        y += 1;
        for (int i = 0; i < n; ++i) Input::FeedTouch(i * 7, TouchPhase::Moved, {float(i), y});
        Input::BeginFrame();
        benchmark::DoNotOptimize(Input::touches().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);   // touches per second
    Input::Reset();
}
BENCHMARK(BM_InputFrameTouches)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
