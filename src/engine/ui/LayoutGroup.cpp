/*
 * Positions the active children of a container one after another or in grid cells, then optionally
 * resizes the container to match. Stacks keep each child's own size, while the grid imposes
 * cellSize. It runs on each LateUpdate, so positions set on the children by hand are overwritten.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"

namespace engine {

void LayoutGroup::Layout() {
    RectTransform* self = transform();
    if (!self) return;
    std::vector<RectTransform*> kids;
    // Skipped children leave no gap, as neither their size nor their spacing is counted.
    for (auto& ch : gameObject()->children())
        if (ch->activeSelf() && !ch->destroyed()) kids.push_back(ch->transform());
    Rect r = self->rect();
    auto place = [&](RectTransform* t, float left, float top, Vector2 size) {
        // Anchor each child to the top-left so the container may grow without moving them.
        t->SetAnchors({0, 1}, {0, 1});
        t->SetSizeDelta(size);
        Vector2 p = t->pivot();
        // The pivot decides which point is placed, and y is negative because it runs up from the
        // top anchor. Left 10, top 20, size 100 by 50 and a centred pivot give (60, -45).
        t->SetAnchoredPosition({left + size.x * p.x, -(top + size.y * (1 - p.y))});
    };
    float innerW = r.width - paddingLeft - paddingRight;
    float innerH = r.height - paddingTop - paddingBottom;
    if (kind == Kind::Vertical) {
        float y = paddingTop;
        for (auto* t : kids) {
            Vector2 s = t->size();
            float x = paddingLeft + (centerChildren ? (innerW - s.x) / 2 : 0);
            place(t, x, y, s);
            y += s.y + spacing;
        }
        if (fitContent) {
            // The loop adds a spacing after the last child too, so it is taken off again. Two
            // children 50 high with spacing 5 and padding 10 end at y 120, for a total of 125.
            float total = kids.empty() ? paddingTop + paddingBottom : y - spacing + paddingBottom;
            self->SetSizeWithCurrentAnchors(false, total);
        }
        return;
    }
    if (kind == Kind::Horizontal) {
        float x = paddingLeft;
        for (auto* t : kids) {
            Vector2 s = t->size();
            float y = paddingTop + (centerChildren ? (innerH - s.y) / 2 : 0);
            place(t, x, y, s);
            x += s.x + spacing;
        }
        if (fitContent) {
            float total = kids.empty() ? paddingLeft + paddingRight : x - spacing + paddingRight;
            self->SetSizeWithCurrentAnchors(true, total);
        }
        return;
    }
    // A row has one gap fewer than cells, so one gap is added before dividing: width 320, cells
    // 100 and gap 10 give 330 / 110 = 3. At least one column is kept, as the loop divides by cols.
    int cols = constraintCount > 0 ? constraintCount
                                   : std::max(1, int(std::floor((innerW + gridSpacing.x) / (cellSize.x + gridSpacing.x))));
    float rowW = cols * cellSize.x + (cols - 1) * gridSpacing.x;
    // A row wider than the space starts at the left padding and does not stick out on the left.
    float x0 = paddingLeft + (centerChildren ? std::max(0.f, (innerW - rowW) / 2) : 0);
    for (size_t i = 0; i < kids.size(); ++i) {
        int col = int(i) % cols, row = int(i) / cols;
        place(kids[i], x0 + col * (cellSize.x + gridSpacing.x), paddingTop + row * (cellSize.y + gridSpacing.y), cellSize);
    }
    if (fitContent) {
        // Rounds up, so 7 children in 3 columns need 3 rows.
        int rows = kids.empty() ? 0 : (int(kids.size()) + cols - 1) / cols;
        float total = paddingTop + paddingBottom + rows * cellSize.y + std::max(0, rows - 1) * gridSpacing.y;
        self->SetSizeWithCurrentAnchors(false, total);
    }
}

}  // namespace engine
