#include "engine/ui/Text.h"

#include <cmath>

#include "engine/RectTransform.h"
#include "engine/render/DrawContext.h"

namespace engine {

void Text::Draw(DrawContext& ctx) {
    RectTransform* rt = transform();
    if (!rt || text.empty()) return;
    Color c = DrawColor();
    c.a *= ctx.alpha;
    if (c.a <= 0) return;
    Rect r = rt->rect();
    Affine2 m = ctx.ScreenMatrix(*rt);
    float scale = std::sqrt(m.a * m.a + m.b * m.b);   // pixels per canvas unit
    if (scale <= 0 || fontSize <= 0) return;
    std::array<Vector2, 4> corners = {m.Apply({r.x, r.y}), m.Apply({r.x, r.y + r.height}),
                                      m.Apply({r.x + r.width, r.y + r.height}), m.Apply({r.x + r.width, r.y})};
    if (ctx.IsClippedOut(corners)) return;
    TextRun& run = ctx.AddText();
    run.text = text;
    run.fontSize = fontSize * scale;
    run.color = c;
    run.alignment = alignment;
    run.wrap = wrap;
    run.bold = bold;
    run.lineSpacing = lineSpacing;
    run.width = r.width * scale;
    run.height = r.height * scale;
    // Run space: origin at the top-left corner, x right, y down, in pixels.
    Affine2 toLocal{1 / scale, 0, 0, -1 / scale, r.x, r.y + r.height};
    run.toScreen = m * toLocal;
}

}  // namespace engine
