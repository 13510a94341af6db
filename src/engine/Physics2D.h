#pragma once
// 2D box colliders and a point query. Plain geometry: a box of `size` around `offset` in the
// object's local units, turned and scaled with it.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class BoxCollider2D : public ComponentOf<BoxCollider2D> {
public:
    const char* TypeName() const override { return "BoxCollider2D"; }
    Vector2 size{1, 1};
    Vector2 offset{0, 0};
    bool ContainsWorldPoint(Vector2 world) const;
};

class Physics2D {
public:
    // The collider under a world point, topmost in draw order first; null when none.
    static BoxCollider2D* OverlapPoint(Vector2 world);
    static void OverlapPointAll(Vector2 world, std::vector<BoxCollider2D*>& out);
};

}  // namespace engine
