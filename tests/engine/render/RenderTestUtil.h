/*
 * Builds quads as raw vertices, indices and commands, then turns the rendered target into plain
 * pixels that tests can probe or measure. The usual path is AddQuad, the renderer's Render, Read,
 * and then Near on single pixels or InkBox on a region.
 */
#pragma once
// Small helpers for back-end tests: quads into a DrawList, and reading the frame back.
#include <SDL.h>

#include <cstdint>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/SdlRenderer.h"

namespace rendertest {

inline void AddQuad(engine::DrawList& list, const engine::Texture* tex, float x0, float y0, float x1, float y1,
                    engine::Color c, engine::ClipRect clip = {0, 0, -1, -1}) {
    // Indices are absolute within the list: a second quad has base 4 and adds 4, 5, 6, 4, 6, 7.
    // The command must be pushed before its indices, because it records the current index count as
    // its start.
    uint32_t base = uint32_t(list.vertices.size());
    list.vertices.push_back({x0, y0, c.r, c.g, c.b, c.a, 0, 0});
    list.vertices.push_back({x1, y0, c.r, c.g, c.b, c.a, 1, 0});
    list.vertices.push_back({x1, y1, c.r, c.g, c.b, c.a, 1, 1});
    list.vertices.push_back({x0, y1, c.r, c.g, c.b, c.a, 0, 1});
    list.commands.push_back({engine::DrawCommand::Triangles, tex, uint32_t(list.indices.size()), 6, 0, clip});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
}

struct Rgba {
    int r, g, b, a;
};

struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> px;   // RGBA, rows from the top
    // Does no bounds check; x and y must lie inside w and h.
    Rgba at(int x, int y) const {
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

inline Frame Read(engine::SdlRenderer& r) {
    Frame f;
    SDL_GetRendererOutputSize(r.sdl(), &f.w, &f.h);
    f.px.resize(size_t(f.w) * size_t(f.h) * 4);
    SDL_RenderReadPixels(r.sdl(), nullptr, SDL_PIXELFORMAT_RGBA32, f.px.data(), f.w * 4);
    return f;
}

// Alpha is not compared.
inline bool Near(Rgba a, Rgba b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Bounding box of the pixels that differ from the background, inside a region.
struct Box {
    // With no ink found these start values remain and width() is negative, so check count first.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};
inline Box InkBox(const Frame& f, Rgba background, int rx = 0, int ry = 0, int rw = -1, int rh = -1) {
    Box b;
    // A negative size means the whole frame, not the rest after rx or ry, so a region with an
    // offset needs its own size.
    if (rw < 0) rw = f.w;
    if (rh < 0) rh = f.h;
    for (int y = ry; y < ry + rh; ++y)
        for (int x = rx; x < rx + rw; ++x)
            if (!Near(f.at(x, y), background, 24)) {
                b.x0 = std::min(b.x0, x); b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x); b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

// A fresh folder for files a test writes.
inline std::filesystem::path TempDir(const std::string& name) {
    // The process id keeps parallel test processes apart; the same name used again in one process
    // wipes the earlier folder.
    auto dir = std::filesystem::temp_directory_path() / ("velmora_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace rendertest
