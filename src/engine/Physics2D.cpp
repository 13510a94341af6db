/*
 * Answers which box colliders lie under a world point, by testing the components that UIRenderer
 * collects in draw order.
 */
#include "engine/Physics2D.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/UIRenderer.h"

namespace engine {

bool BoxCollider2D::ContainsWorldPoint(Vector2 world) const {
    RectTransform* rt = transform();
    if (!rt) return false;
    // Testing in local space keeps the box axis-aligned however the object is turned. Points on
    // the edge count as inside.
    Vector2 local = rt->InverseTransformPoint(world) - offset;
    return std::fabs(local.x) <= size.x / 2 && std::fabs(local.y) <= size.y / 2;
}

void Physics2D::OverlapPointAll(Vector2 world, std::vector<BoxCollider2D*>& out) {
    out.clear();
    UIRenderer::CollectInDrawOrder([&](Component* c) {
        auto* box = dynamic_cast<BoxCollider2D*>(c);
        if (box && box->ContainsWorldPoint(world)) out.push_back(box);
    });
    // Last drawn comes first, which OverlapPoint relies on.
    std::reverse(out.begin(), out.end());
}

BoxCollider2D* Physics2D::OverlapPoint(Vector2 world) {
    std::vector<BoxCollider2D*> hits;
    OverlapPointAll(world, hits);
    return hits.empty() ? nullptr : hits.front();
}

}  // namespace engine
