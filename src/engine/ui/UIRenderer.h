#pragma once
// Walks the canvases in draw order: builds the frame's draw list, and answers which raycast
// target (or collider) is topmost under a screen point.
#include <functional>
#include <vector>

#include "engine/Math.h"
#include "engine/render/DrawList.h"

namespace engine {

class Graphic;
class Component;

class UIRenderer {
public:
    static void LayoutCanvases();
    static void BuildDrawList(DrawList& list);
    // Graphics that take pointer hits at this screen point, topmost first.
    static void RaycastAll(Vector2 screenPoint, std::vector<Graphic*>& out);
    // Every active, enabled component of type T in draw order (first drawn first).
    static void CollectInDrawOrder(const std::function<void(Component*)>& visit);
    static Affine2 ScreenFromWorld();   // world units to screen pixels (origin top-left, y down)
};

}  // namespace engine
