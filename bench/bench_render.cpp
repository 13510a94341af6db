// Headless software rendering at the reference canvas size (1080 x 1920): what a captured frame
// costs, and what each sprite quad and text run adds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/Texture.h"
#include "engine/render/Backends.h"

using namespace engine;

namespace {

// Builds synthetic draw lists and times a software renderer on them. The helpers append sprites or
// text runs to a list, which each benchmark then hands to its own renderer. Where the content is
// fixed, one untimed render comes before the loop, so first-use work stays out of the result; the
// changing-text case builds a new list inside the timing. Lists hold a raw atlas pointer, so the
// shared pointer must outlive every render of them.
constexpr int kW = 1080, kH = 1920, kQuads = 300, kTexts = 20;

std::shared_ptr<Texture> Atlas() {
    auto t = std::make_shared<Texture>(512, 512);
    auto& px = t->MutablePixels();
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            uint8_t* p = &px[(size_t(y) * 512 + size_t(x)) * 4];
            p[0] = uint8_t(x / 2); p[1] = uint8_t(y / 2); p[2] = uint8_t((x ^ y) & 255);
            // Cells are 128 px, a quarter of the atlas; the first 8 columns and rows of each are
            // clear, so x = 130 is transparent and x = 136 can be opaque.
            p[3] = (x % 128 < 8 || y % 128 < 8) ? 0 : 255;   // transparent gutters between sprites
        }
    return t;
}

// Sprites of 100 px spread over the screen in rows; every fifth is turned, as effects are.
void AddSprites(DrawList& list, const Texture* atlas) {
    for (int i = 0; i < kQuads; ++i) {
        // The strides scatter the centres yet repeat on every run: i = 10 gives 970 % 960 = 10, so
        // cx = 70. Unturned sprites stay wholly on the canvas.
        float cx = 60 + float((i * 97) % 960), cy = 60 + float((i * 53) % 1800);
        float angle = i % 5 == 0 ? 0.26f : 0;
        // Steps through the 16 atlas cells: i = 6 takes column 2, row 1, so u0 = 0.5 and v0 =
        // 0.25.
        float u0 = float(i % 4) * 0.25f, v0 = float((i / 4) % 4) * 0.25f;
        // Must be read before the corners are pushed, since the six indices below count from it.
        uint32_t base = uint32_t(list.vertices.size());
        const float dx[4] = {-50, 50, 50, -50}, dy[4] = {-50, -50, 50, 50};
        const float du[4] = {0, 0.25f, 0.25f, 0}, dv[4] = {0, 0, 0.25f, 0.25f};
        for (int k = 0; k < 4; ++k) {
            float x = cx + dx[k] * std::cos(angle) - dy[k] * std::sin(angle);
            float y = cy + dx[k] * std::sin(angle) + dy[k] * std::cos(angle);
            list.vertices.push_back({x, y, 1, 1, 1, 1, u0 + du[k], v0 + dv[k]});
        }
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + k);
    }
    // One command covers all 300 quads (1800 indices). Its range starts at 0, so the list must
    // hold no indices before this function runs.
    list.commands.push_back({DrawCommand::Triangles, atlas, 0, uint32_t(list.indices.size()), 0, {0, 0, -1, -1}});
}

void AddTexts(DrawList& list, int frame) {
    static const char* labels[] = {"完美", "连击 x12", "金币不足", "每日签到", "开始游戏", "Perfect", "Great", "设置",
                                   "幸运转盘", "歌曲列表"};
    for (int i = 0; i < kTexts; ++i) {
        TextRun& run = list.AddText({0, 0, -1, -1});
        // A negative frame picks the fixed labels; otherwise the numbers never repeat between
        // frames: frame 3 gives 60 to 79, frame 4 starts at 80.
        run.text = frame < 0 ? labels[i % 10] : std::to_string(frame * kTexts + i);
        run.fontSize = 40;
        run.color = {1, 1, 1, 1};
        run.alignment = TextAnchor::MiddleCenter;
        run.wrap = true;
        run.bold = i % 3 == 0;
        run.lineSpacing = 1;
        run.width = 400;
        run.height = 80;
        run.toScreen = Affine2{1, 0, 0, 1, float(40 + (i % 2) * 600), float(40 + i * 90)};
    }
}

DrawList NewList() {
    DrawList list;
    list.width = kW;
    list.height = kH;
    list.clearColor = {0.05f, 0.05f, 0.15f, 1};
    return list;
}

// A whole frame as the game draws it: sprites and labels whose text stays the same.
void BM_SoftwareFrame(benchmark::State& state) {
    auto r = CreateSoftwareRenderer(kW, kH);
    auto atlas = Atlas();
    DrawList list = NewList();
    AddSprites(list, atlas.get());
    AddTexts(list, -1);
    r->Render(list);   // uploads and text rasterising happen once
    for (auto _ : state) r->Render(list);
    // Inverting the rate yields time per quad: a 6 ms frame over 300 quads reads 20 µs. Here that
    // includes the labels' share.
    state.counters["per_quad"] = benchmark::Counter(kQuads, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoftwareFrame)->Unit(benchmark::kMillisecond);

// Same sprites without labels, so the gap to BM_SoftwareFrame is the cost of drawing text already
// prepared.
void BM_SoftwareQuadsOnly(benchmark::State& state) {
    auto r = CreateSoftwareRenderer(kW, kH);
    auto atlas = Atlas();
    DrawList list = NewList();
    AddSprites(list, atlas.get());
    r->Render(list);
    for (auto _ : state) r->Render(list);
    state.counters["per_quad"] = benchmark::Counter(kQuads, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoftwareQuadsOnly)->Unit(benchmark::kMillisecond);

// Labels that change every frame (score, combo): each run is laid out and rasterised anew.
void BM_SoftwareChangingText(benchmark::State& state) {
    auto r = CreateSoftwareRenderer(kW, kH);
    int frame = 0;
    for (auto _ : state) {
        DrawList list = NewList();
        AddTexts(list, frame++);
        r->Render(list);
    }
    state.counters["per_run"] = benchmark::Counter(kTexts, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoftwareChangingText)->Unit(benchmark::kMillisecond);

void BM_Screenshot(benchmark::State& state) {
    auto r = CreateSoftwareRenderer(kW, kH);
    auto atlas = Atlas();
    DrawList list = NewList();
    AddSprites(list, atlas.get());
    AddTexts(list, -1);
    // Gives the renderer a frame to save; the loop then times only SaveScreenshot, rewriting the
    // same path each time.
    r->Render(list);
    auto path = (std::filesystem::temp_directory_path() / "velmora_bench_shot.png").string();
    for (auto _ : state) benchmark::DoNotOptimize(r->SaveScreenshot(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

}  // namespace
