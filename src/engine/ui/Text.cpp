#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>

#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/render/DrawContext.h"

namespace engine {

float Text::FittedFontSize() {
    RectTransform* rt = transform();
    Renderer* renderer = Engine::renderer();
    if (!bestFit || !rt || text.empty() || fontSize <= 0 || !renderer) return fontSize;
    Rect r = rt->rect();
    if (text == fitText_ && fontSize == fitFor_ && r.width == fitWidth_ && r.height == fitHeight_) return fitted_;
    fitText_ = text;
    fitFor_ = fontSize;
    fitWidth_ = r.width;
    fitHeight_ = r.height;
    const float least = minFontSize > 0 ? std::min(minFontSize, fontSize) : fontSize / 2;
    float size = fontSize;
    // Measured in canvas units; a step of about 5 % is finer than the eye tells apart.
    for (;;) {
        Vector2 need = renderer->MeasureText(text, size, bold, wrap ? r.width : 0);
        // One line fits when its letters (the em) do, though its line box with the leading is taller.
        bool oneLine = need.y <= size * 1.6f;
        bool fits = need.x <= r.width && (need.y <= r.height || (oneLine && size <= r.height));
        if (fits || size <= least) break;
        size = std::max(least, std::floor(size * 0.95f));
    }
    fitted_ = size;
    return fitted_;
}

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
    const float size = FittedFontSize();
    TextRun& run = ctx.AddText();
    run.text = text;
    run.fontSize = size * scale;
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
