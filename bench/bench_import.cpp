// The player's own song, from the drop to a run ready to start: a three-minute MP3 imported
// (read, decoded, analysed and charted on the worker), then loaded as a run loads it. Reports
// the seconds to each point and the worst main-thread frame while the worker charts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/FileUtil.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/MySongsManager.h"
#include "services/ConfigData.h"
#include "support_bench/BenchHost.h"

static void BM_ImportThreeMinuteSong(benchmark::State& state) {
    // Two copies of song 1001 one after the other: 3 min 4 s of MP3 frames.
    auto song = engine::ReadFile(std::string(VELMORA_BUILD_DIR) + "/assets/StreamingAssets/Song/1001.mp3");
    if (!song) {
        state.SkipWithError("song 1001 is not built");
        return;
    }
    const std::string file = (std::filesystem::temp_directory_path() / "velmora-bench-import.mp3").string();
    engine::AtomicWriteFile(file, *song + *song, nullptr, false);
    using clock = std::chrono::steady_clock;
    double imported = 0, playable = 0, worst = 0, median = 0;
    int frames = 0, worstAt = -1;
    double worstLater = 0;
    for (auto _ : state) {
        BenchHost bench([](HostOptions& o) { o.loadingScreen = false; });
        for (int i = 0; i < 600 && !ConfigData::Instance().Loaded(); ++i) bench.Step(1);
        MySongsManager& mine = MySongsManager::Instance();
        const auto start = clock::now();
        mine.Import(file);
        std::vector<double> ms;
        // Frames at the game's pace, as the window runs them, while the worker charts.
        while (mine.Busy() && ms.size() < 20000) {
            const auto a = clock::now();
            bench.Step(1);
            ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - a).count());
            std::this_thread::sleep_for(std::chrono::microseconds(11111));
        }
        imported = std::chrono::duration<double>(clock::now() - start).count();
        if (mine.LastImported() < 0) {
            state.SkipWithError("the import failed");
            return;
        }
        GameCtrl& ctrl = GameCtrl::Instance();
        ctrl.GameReady(mine.LastImported());
        for (int i = 0; i < 20000 && !ctrl.IsReadyToStart(); ++i) {
            bench.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        playable = std::chrono::duration<double>(clock::now() - start).count();
        frames = int(ms.size());
        // The first frame shows the download screen as it opens; the rest only wait on the worker.
        worstLater = ms.size() > 1 ? *std::max_element(ms.begin() + 1, ms.end()) : 0;
        worstAt = int(std::max_element(ms.begin(), ms.end()) - ms.begin());
        worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
        std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
        median = ms.empty() ? 0 : ms[ms.size() / 2];
    }
    std::filesystem::remove(file);
    state.counters["imported_s"] = imported;
    state.counters["playable_s"] = playable;
    state.counters["worst_frame_ms"] = worst;
    state.counters["median_frame_ms"] = median;
    state.counters["frames"] = frames;
    state.counters["worst_frame_at"] = worstAt;
    state.counters["worst_later_frame_ms"] = worstLater;
}
BENCHMARK(BM_ImportThreeMinuteSong)->Iterations(1)->Unit(benchmark::kMillisecond);
