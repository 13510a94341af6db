/*
 * Turns quads and meshes into the vertices, indices and commands of the draw list. Both adders
 * multiply the group alpha into their vertices, append them to the shared array and rebase their
 * indices by the count that was there before. A command is extended as long as texture and clip
 * stay the same, and a new one is opened otherwise, so commands keep the order of the calls.
 */
#include "engine/render/DrawContext.h"

#include <algorithm>

#include "engine/RectTransform.h"

namespace engine {

// The right-hand map applies first: local units to world, then world to screen.
Affine2 DrawContext::ScreenMatrix(const RectTransform& rt) const { return screenFromWorld_ * rt.LocalToWorld(); }

// Tests the bounding box of the corners, so a rotated quad may be kept although it lies outside. A
// box that only touches an edge is kept too.
bool DrawContext::IsClippedOut(const std::array<Vector2, 4>& c) const {
    float minX = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), maxX = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    float minY = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), maxY = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    if (maxX < 0 || maxY < 0 || minX > float(list_.width) || minY > float(list_.height)) return true;
    if (clip.none()) return false;
    return maxX < float(clip.x) || minX > float(clip.x + clip.w) || maxY < float(clip.y) || minY > float(clip.y + clip.h);
}

namespace {
// Extends the last command only if its indices end where the next ones will go; a text run in
// between forces a new command. The reference holds until the next push to commands.
DrawCommand& CommandFor(DrawList& list, const Texture* texture, const ClipRect& clip) {
    if (!list.commands.empty()) {
        DrawCommand& last = list.commands.back();
        if (last.kind == DrawCommand::Triangles && last.texture == texture && last.clip == clip &&
            last.firstIndex + last.indexCount == list.indices.size())
            return last;
    }
    // firstIndex is the present end of the index array, so callers must ask for the command before
    // they append their indices.
    list.commands.push_back({DrawCommand::Triangles, texture, uint32_t(list.indices.size()), 0, 0, clip});
    return list.commands.back();
}
}  // namespace

void DrawContext::AddQuad(const Texture* texture, const std::array<Vector2, 4>& corners,
                          const std::array<Vector2, 4>& uv, Color color) {
    color.a *= alpha;
    if (color.a <= 0 || IsClippedOut(corners)) return;
    uint32_t base = uint32_t(list_.vertices.size());
    for (int i = 0; i < 4; ++i)
        list_.vertices.push_back({corners[i].x, corners[i].y, color.r, color.g, color.b, color.a, uv[i].x, uv[i].y});
    DrawCommand& cmd = CommandFor(list_, texture, clip);
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i : idx) list_.indices.push_back(base + i);
    cmd.indexCount += 6;
}

void DrawContext::AddMesh(const Texture* texture, const DrawVertex* vertices, size_t vertexCount,
                          const uint32_t* indices, size_t indexCount) {
    if (!vertexCount || !indexCount) return;
    // Meshes get no bounds test here, unlike quads; the clip stored in the command still applies
    // to them.
    uint32_t base = uint32_t(list_.vertices.size());
    for (size_t i = 0; i < vertexCount; ++i) {
        DrawVertex v = vertices[i];
        v.a *= alpha;
        list_.vertices.push_back(v);
    }
    DrawCommand& cmd = CommandFor(list_, texture, clip);
    for (size_t i = 0; i < indexCount; ++i) list_.indices.push_back(base + indices[i]);
    cmd.indexCount += uint32_t(indexCount);
}

}  // namespace engine
