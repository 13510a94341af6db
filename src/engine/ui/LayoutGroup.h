#pragma once
// Lays out the active children of a container: a vertical or horizontal stack, or a grid of
// fixed cells, from the top-left corner inside the padding. Optionally grows the container to
// fit them (list contents). Runs before each draw.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class LayoutGroup : public ComponentOf<LayoutGroup> {
public:
    enum class Kind { Vertical, Horizontal, Grid };
    const char* TypeName() const override { return "LayoutGroup"; }
    Kind kind = Kind::Vertical;
    float spacing = 0;           // vertical/horizontal
    Vector2 cellSize{100, 100};  // grid
    Vector2 gridSpacing{0, 0};
    int constraintCount = 0;     // grid columns (0: as many as fit)
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    bool centerChildren = true;  // centre across the stacking direction / centre the grid rows
    bool fitContent = false;     // grow the container along the stacking direction

    void Layout();
    void LateUpdate() override { Layout(); }
};

}  // namespace engine
