// The UI framework's hot paths on a headless game: opening a screen the first time (template
// copy included) and again, one recycling step of a list view with 10 items (which must not
// allocate), and taking the free object at the end of a pool of 200.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "app/GameHost.h"
#include "core/Common.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/ui/ScrollRect.h"
#include "ui/GamePoolManager.h"
#include "ui/ScrollView.h"
#include "ui/UIPanelManager.h"

// The bench binary counts every allocation (bench_tween.cpp replaces operator new).
size_t BenchAllocations();

using namespace engine;

namespace {
// A started headless game in a throwaway data folder; gone with the benchmark.
struct Game {
    GameHost host;
    std::filesystem::path dir;
    Game() {
        dir = std::filesystem::temp_directory_path() / ("velmora-bench-ui-" + std::to_string(::getpid()));
        HostOptions o;
        o.headless = true;
        o.dataDir = dir.string();
        o.assetsDir = std::string(VELMORA_BUILD_DIR) + "/assets";
        std::string error;
        if (!host.Start(o, &error)) std::fprintf(stderr, "bench_ui: %s\n", error.c_str());
        Log::SetConsoleEnabled(false);
        host.Step();
    }
    ~Game() {
        host.Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_OpenScreenFirstTime(benchmark::State& state) {
    Game g;
    auto& ui = UIPanelManager::Instance();
    for (auto _ : state) {
        ui.OpenPanel(PanelType::DownLoadPanel);
        state.PauseTiming();
        if (!ui.IsOpen(PanelType::DownLoadPanel)) state.SkipWithError("the screen did not open");
        ui.DestroyPanel(PanelType::DownLoadPanel);
        g.host.Step();   // frees the disposed screen
        Scene::Get().ProcessDestroys(1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenScreenFirstTime)->Unit(benchmark::kMicrosecond);

void BM_OpenScreenAgain(benchmark::State& state) {
    Game g;
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::DownLoadPanel);
    for (auto _ : state) {
        ui.ClosePanel(PanelType::DownLoadPanel);
        ui.OpenPanel(PanelType::DownLoadPanel);
    }
    state.SetLabel("hide + reopen");
}
BENCHMARK(BM_OpenScreenAgain)->Unit(benchmark::kMicrosecond);

struct Refill {
    long calls = 0;
    void On(RectTransform*, int) { ++calls; }
};

void BM_ListViewStep(benchmark::State& state) {
    Game g;
    constexpr float kPitch = 150;
    SceneObject* window = SceneObject::Create("SongList", Common::FirstLayerObj());
    window->transform()->SetSizeDelta({1000, 1200});
    auto* rect = window->AddComponent<ScrollRect>();
    SceneObject* c = SceneObject::Create("Content", window);
    RectTransform* content = c->transform();
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetSizeDelta({0, 0});
    rect->content = content;
    for (int k = 0; k < 10; ++k) {
        SceneObject* item = SceneObject::Create("Item", c);
        item->transform()->SetAnchors({0.5f, 1}, {0.5f, 1});
        item->transform()->SetPivot({0.5f, 1});
        item->transform()->SetSizeDelta({900, kPitch});
        item->transform()->SetAnchoredPosition({0, -kPitch * float(k)});
    }
    Refill refill;
    ScrollView view(window->transform(), kPitch, 10, 1000000, ScrollType::BottomToTop,
                    ScrollView::MoveCallBack(&refill, &Refill::On));
    // The content moves a pitch down and back again, so every call wraps one item, forward and
    // backward in turn (the first forward wrap needs a little more than the margin).
    size_t allocs = 0;
    long steps = 0;
    for (auto _ : state) {
        content->SetAnchoredPosition({0, steps % 2 ? 20.f : 20.f + kPitch});
        size_t before = BenchAllocations();
        view.UpdateListView();
        allocs += BenchAllocations() - before;
        ++steps;
    }
    if (refill.calls != steps + 1) state.SkipWithError("a step did not wrap an item");
    state.counters["allocs_per_step"] = double(allocs) / double(steps ? steps : 1);
}
BENCHMARK(BM_ListViewStep);

void BM_PoolTakeFreeOf200(benchmark::State& state) {
    Game g;
    std::string file = Application::resourcesPath() + "/BenchFixtures/Tile" + std::to_string(::getpid()) + ".json";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << R"({"name": "Tile", "rect": {"size": [270, 480]}})";
    auto& cfg = PoolConfigScriptObject::Instance();
    cfg.configArr = {{PoolType::Block, "BenchFixtures/Tile" + std::to_string(::getpid())}};
    auto& pools = GamePoolManager::Instance();
    // 199 tiles in use on the field, the 200th parked: the scan walks the whole pool.
    for (int i = 0; i < 200; ++i) {
        SceneObject* o = pools.GetObjByPoolType(PoolType::Block);
        if (i < 199) o->transform()->SetLocalPosition({float(i), 0, 0});
    }
    SceneObject* last = nullptr;
    for (auto _ : state) benchmark::DoNotOptimize(last = pools.GetObjByPoolType(PoolType::Block));
    if (pools.poolDic[PoolType::Block].size() != 200) state.SkipWithError("the pool grew");
    state.counters["per_object_ns"] = benchmark::Counter(200, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    std::filesystem::remove(file);
}
BENCHMARK(BM_PoolTakeFreeOf200);
}  // namespace
