// The song list with 200 songs: opening it the first time (ten recycled rows plus the rows of the
// new and hot tabs) and again (every row refreshed), and a fling through the whole list, one
// frame at a time: the scroll step rebinds rows without allocating.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/Scene.h"
#include "engine/ui/ScrollRect.h"
#include "screens/song/SongPanel.h"
#include "services/ConfigData.h"
#include "support_bench/BenchHost.h"
#include "ui/UIPanelManager.h"

size_t BenchAllocations();

using namespace engine;

namespace {
// A started game whose song table holds `count` songs: the shipped rows again and again under
// new ids (tags, prices and levels as they are).
struct SongGame {
    BenchHost game;
    explicit SongGame(int count) {
        auto& data = ConfigData::Instance();
        for (int i = 0; i < 2000 && !data.Loaded(); ++i) {
            game.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<SongConfigure> base = data.SongDataArr;
        data.SongDataArr.clear();
        for (int i = 0; i < count && !base.empty(); ++i) {
            SongConfigure s = base[size_t(i) % base.size()];
            s.id = 5000 + i;
            data.SongDataArr.push_back(s);
            data.songConfigureDic[s.id] = s;
        }
    }
    SongPanel* list() {
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::SongPanel);
        return logic ? dynamic_cast<SongPanel*>(logic->uiPanel.get()) : nullptr;
    }
};

void BM_OpenSongList(benchmark::State& state, bool again) {
    SongGame g(200);
    auto& ui = UIPanelManager::Instance();
    if (again) ui.OpenPanel(PanelType::SongPanel);
    for (auto _ : state) {
        if (again) {
            ui.ClosePanel(PanelType::SongPanel);
            ui.OpenPanel(PanelType::SongPanel);
            continue;
        }
        ui.OpenPanel(PanelType::SongPanel);
        state.PauseTiming();
        if (!g.list()) state.SkipWithError("the song list did not open");
        ui.DestroyPanel(PanelType::SongPanel);
        g.game.Step(1);   // frees the disposed screen
        Scene::Get().ProcessDestroys(1);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_OpenSongList, first, false)->Name("BM_OpenSongList/first")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OpenSongList, again, true)->Name("BM_OpenSongList/again")->Unit(benchmark::kMicrosecond);

// One frame of a fling: the content moves 60 units (5400 units a second) and the game steps.
// At either end the fling turns round.
void BM_SongListFling(benchmark::State& state) {
    const int songs = int(state.range(0));
    SongGame g(songs);
    UIPanelManager::Instance().OpenPanel(PanelType::SongPanel);
    SongPanel* list = g.list();
    ScrollRect* rect = list ? list->songList.Get() : nullptr;
    if (!rect || !list->scrollView) {
        state.SkipWithError("no song list");
        return;
    }
    const float end = list->itemHeight * float(songs - 10);
    float y = 0, dir = 1;
    auto frame = [&] {
        y += dir * 60;
        if (y > end || y < 0) {
            dir = -dir;
            y += 2 * dir * 60;
        }
        rect->SetContentAnchoredPosition({0, y});
    };
    // Once down and back: every row's texts have grown to the longest they show.
    for (int i = 0; i < 2 * int(end / 60) + 4; ++i) frame();
    size_t allocs = 0;
    long steps = 0, wraps = 0;
    int lastStart = list->scrollView->startIndex;
    for (auto _ : state) {
        size_t before = BenchAllocations();
        frame();
        allocs += BenchAllocations() - before;
        ++steps;
        wraps += list->scrollView->startIndex != lastStart;
        lastStart = list->scrollView->startIndex;
        g.game.Step(1);
    }
    if (wraps == 0) state.SkipWithError("the list never recycled a row");
    state.counters["allocs_per_step"] = double(allocs) / double(steps ? steps : 1);
    state.counters["wraps_per_step"] = double(wraps) / double(steps ? steps : 1);
}
BENCHMARK(BM_SongListFling)->Arg(200)->Unit(benchmark::kMicrosecond);
}  // namespace
