/*
 * Walks the active canvases depth first, parents before children, and turns them into the frame's
 * draw list or into the graphics under a point. DrawTree and HitTree share one pattern: a first
 * pass over an object's components gathers group and mask settings, a second acts on them, then
 * the children follow under the narrowed clip. Clip and alpha live in a DrawContext, and each walk
 * puts back what it changed, so siblings and the next canvas start from the same values. Both must
 * keep the same order, since RaycastAll reverses it to put the topmost graphic first.
 */
#include "engine/ui/UIRenderer.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace engine {

// Without a main camera the screen height spans 19.2 world units centred on the origin. On a 1080
// by 1920 screen that is 100 pixels per unit: world (0, 0) lands on (540, 960) and (1, 1) on (640,
// 860), because y is negated.
Affine2 UIRenderer::ScreenFromWorld() {
    Camera* cam = Camera::main;
    float h = float(Application::screenHeight()), w = float(Application::screenWidth());
    float ppu = cam ? cam->PixelsPerUnit() : h / 19.2f;
    Vector2 c = cam ? cam->Center() : Vector2{};
    return {ppu, 0, 0, -ppu, w / 2 - c.x * ppu, h / 2 + c.y * ppu};
}

void UIRenderer::LayoutCanvases() {
    for (Canvas* c : Canvas::Active()) c->Layout();
}

namespace {
// A clip that is none() sets no limit, so the other one is returned. Spans 0 to 100 and 50 to 150
// give start 50 and size 50; the size is held at 0 when the two do not meet.
ClipRect Intersect(const ClipRect& a, const ClipRect& b) {
    if (a.none()) return b;
    if (b.none()) return a;
    int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The upright pixel box around the four transformed corners, so a rotated mask clips to its
// bounding box. It is rounded outwards: 10.4 to 20.2 becomes start 10, width 11.
ClipRect ScreenBox(const DrawContext& ctx, const RectTransform& rt) {
    Affine2 m = ctx.ScreenMatrix(rt);
    Rect r = rt.rect();
    Vector2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.x, r.y + r.height}), m.Apply({r.x + r.width, r.y + r.height}),
                    m.Apply({r.x + r.width, r.y})};
    float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}), x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
    float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}), y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
    return {int(std::floor(x0)), int(std::floor(y0)), int(std::ceil(x1) - std::floor(x0)), int(std::ceil(y1) - std::floor(y0))};
}

void DrawTree(SceneObject& obj, DrawContext& ctx) {
    if (!obj.activeSelf() || obj.destroyed()) return;
    ClipRect savedClip = ctx.clip;
    float savedAlpha = ctx.alpha;
    Mask* mask = nullptr;
    // Group alpha and the mask are gathered before anything is drawn, so they count wherever they
    // stand in the component list. Nested groups multiply: 0.5 inside 0.5 draws at 0.25.
    for (auto& c : obj.components()) {
        if (!c->enabled()) continue;
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get())) ctx.alpha *= g->alpha;
        if (auto* m = dynamic_cast<Mask*>(c.get())) mask = m;
    }
    if (ctx.alpha > 0) {
        for (auto& c : obj.components()) {
            if (!c->enabled()) continue;
            if (mask && !mask->showMaskGraphic && dynamic_cast<Graphic*>(c.get())) continue;
            c->Draw(ctx);
        }
        // Narrowed only after the object's own components are drawn: the mask cuts its children,
        // not its own graphic.
        if (mask) ctx.clip = Intersect(ctx.clip, ScreenBox(ctx, *obj.transform()));
        for (size_t i = 0; i < obj.children().size(); ++i) DrawTree(*obj.children()[i], ctx);
    }
    ctx.clip = savedClip;
    ctx.alpha = savedAlpha;
}

// Draw-order walk for hit tests: `visit` sees each enabled component with the clip in force.
// A template, so a tap's walk builds no callable on the heap.
template <class Visit>
void HitTree(SceneObject& obj, DrawContext& ctx, bool blocked, Visit& visit) {
    if (!obj.activeSelf() || obj.destroyed()) return;
    ClipRect saved = ctx.clip;
    bool maskHere = false;
    for (auto& c : obj.components()) {
        if (!c->enabled()) continue;
        // `blocked` is passed down by value: once a group sets it, no group further down can clear
        // it, while siblings are not affected.
        if (auto* g = dynamic_cast<CanvasGroup*>(c.get()); g && !g->blocksRaycasts) blocked = true;
        if (dynamic_cast<Mask*>(c.get())) maskHere = true;
    }
    // A blocked object is not visited, but its children are still walked with the flag set.
    if (!blocked)
        for (auto& c : obj.components())
            if (c->enabled()) visit(c.get(), ctx.clip);
    if (maskHere) ctx.clip = Intersect(ctx.clip, ScreenBox(ctx, *obj.transform()));
    for (size_t i = 0; i < obj.children().size(); ++i) HitTree(*obj.children()[i], ctx, blocked, visit);
    ctx.clip = saved;
}

// All four borders count as inside: x 10 with width 20 accepts both 10 and 30.
bool InClip(const ClipRect& clip, Vector2 topLeftPoint) {
    if (clip.none()) return true;
    return topLeftPoint.x >= float(clip.x) && topLeftPoint.x <= float(clip.x + clip.w) &&
           topLeftPoint.y >= float(clip.y) && topLeftPoint.y <= float(clip.y + clip.h);
}
}  // namespace

void UIRenderer::BuildDrawList(DrawList& list) {
    list.Clear();
    list.width = Application::screenWidth();
    list.height = Application::screenHeight();
    if (Camera::main) list.clearColor = Camera::main->backgroundColor;
    DrawContext ctx(list, ScreenFromWorld());
    for (Canvas* c : Canvas::Active())
        if (c->gameObject() && c->gameObject()->activeInHierarchy()) DrawTree(*c->gameObject(), ctx);
}

void UIRenderer::RaycastAll(Vector2 screenPoint, std::vector<Graphic*>& out) {
    out.clear();
    DrawList scratch;
    scratch.width = Application::screenWidth();
    scratch.height = Application::screenHeight();
    DrawContext ctx(scratch, ScreenFromWorld());
    // Clip boxes count y down from the top while screenPoint counts it up from the bottom. At
    // height 1920, y 100 becomes 1820; Raycast still gets the point unflipped.
    Vector2 topLeft{screenPoint.x, float(Application::screenHeight()) - screenPoint.y};
    for (Canvas* canvas : Canvas::Active()) {
        if (!canvas->gameObject() || !canvas->gameObject()->activeInHierarchy()) continue;
        auto visit = [&](Component* c, const ClipRect& clip) {
            auto* g = dynamic_cast<Graphic*>(c);
            if (g && g->raycastTarget && InClip(clip, topLeft) && g->Raycast(screenPoint)) out.push_back(g);
        };
        HitTree(*canvas->gameObject(), ctx, false, visit);
    }
    std::reverse(out.begin(), out.end());
}

void UIRenderer::CollectInDrawOrder(const std::function<void(Component*)>& visit) {
    DrawList scratch;
    DrawContext ctx(scratch, ScreenFromWorld());
    for (Canvas* canvas : Canvas::Active()) {
        if (!canvas->gameObject() || !canvas->gameObject()->activeInHierarchy()) continue;
        auto each = [&](Component* c, const ClipRect&) { visit(c); };
        HitTree(*canvas->gameObject(), ctx, false, each);
    }
}

}  // namespace engine
