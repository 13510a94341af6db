/*
 * Sizes and places a canvas so that it fills the camera's view, and keeps a shared list of enabled
 * canvases. Enabling adds a canvas to the list and lays it out at once; disabling removes it.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/ui/Camera.h"

namespace engine {

void Canvas::Layout() {
    RectTransform* rt = transform();
    if (!rt) return;
    float w = float(Application::screenWidth()), h = float(Application::screenHeight());
    // The logarithms and divisions below need positive sizes.
    if (w <= 0 || h <= 0) return;
    float logW = std::log2(w / referenceResolution.x);
    float logH = std::log2(h / referenceResolution.y);
    // Blending logarithms balances opposite ratios: width 2x and height 0.5x at match 0.5 give
    // scale 1, not 1.25.
    scaleFactor_ = std::exp2(Lerp(logW, logH, matchWidthOrHeight));
    Vector2 size{w / scaleFactor_, h / scaleFactor_};
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta(size);
    Camera* cam = worldCamera ? worldCamera : Camera::main;
    float ortho = cam ? cam->orthographicSize : 9.6f;
    // A canvas height of 1920 with orthographic size 9.6 gives 0.01 world units per canvas unit.
    float unitsPerCanvas = 2 * ortho / size.y;
    rt->SetLocalRotation(0);
    rt->SetLocalScale({unitsPerCanvas, unitsPerCanvas, unitsPerCanvas});
    Vector2 c = cam ? cam->Center() : Vector2{};
    // Place the canvas centre on the camera centre, whatever the parents hold.
    rt->SetPosition({c.x, c.y, 0});
}

namespace {
std::vector<Canvas*>& ActiveList() {
    static std::vector<Canvas*> list;
    return list;
}
}  // namespace

// Sorts on each call, so changed sorting orders take effect then. The reference is to the live
// list: enabling or disabling a canvas while iterating invalidates iterators.
const std::vector<Canvas*>& Canvas::Active() {
    // Insertion sort: stable, in place, no allocation, and the list is tiny.
    auto& list = ActiveList();
    for (size_t i = 1; i < list.size(); ++i)
        for (size_t j = i; j > 0 && list[j - 1]->sortingOrder > list[j]->sortingOrder; --j) std::swap(list[j - 1], list[j]);
    return list;
}

void Canvas::OnEnable() {
    ActiveList().push_back(this);
    Layout();
}

void Canvas::OnDisable() { std::erase(ActiveList(), this); }

void Canvas::RemapReferences(const CloneMap& map) { worldCamera = map.Map(worldCamera); }

}  // namespace engine
