#pragma once
// State of the draw pass while it walks a canvas: the list being filled, the map from world
// units to screen pixels, the clip of the enclosing masks and the alpha of canvas groups.
#include <array>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine {

class RectTransform;

class DrawContext {
public:
    DrawContext(DrawList& list, const Affine2& screenFromWorld) : list_(list), screenFromWorld_(screenFromWorld) {}

    DrawList& list() { return list_; }
    const Affine2& screenFromWorld() const { return screenFromWorld_; }
    // Local units of `rt` to screen pixels (top-left origin, y down).
    Affine2 ScreenMatrix(const RectTransform& rt) const;

    // Corners in the order lower-left, upper-left, upper-right, lower-right (screen pixels);
    // uv likewise (v down from the top of the texture).
    void AddQuad(const Texture* texture, const std::array<Vector2, 4>& corners,
                 const std::array<Vector2, 4>& uv, Color color);
    // Triangles from a vertex run (screen pixels already); indices relative to the run.
    void AddMesh(const Texture* texture, const DrawVertex* vertices, size_t vertexCount,
                 const uint32_t* indices, size_t indexCount);
    TextRun& AddText() { return list_.AddText(clip); }

    ClipRect clip{0, 0, -1, -1};
    float alpha = 1;
    bool IsClippedOut(const std::array<Vector2, 4>& corners) const;

private:
    DrawList& list_;
    Affine2 screenFromWorld_;
};

}  // namespace engine
