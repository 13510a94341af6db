/*
 * Draws sprites and raw textures into a rectangle and tests whether a screen point hits a graphic.
 * Corners are worked out in the transform's local space, with y up, and taken to the screen by the
 * matrix from ScreenMatrix; texture v runs down, so the bottom edge has the larger v. Image::Draw
 * first settles the rectangle and texture box, then takes one path: nine slices, one whole box, a
 * cut box, or a radial fan. Both Draw methods send their boxes through EmitBox.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/render/DrawContext.h"
#include "engine/ui/Camera.h"

namespace engine {

// The test is made in local space, so a rotated graphic is hit along its own axes. The whole
// rectangle counts, whatever the sprite's transparency or fill amount. Without a main camera
// nothing is hit.
bool Graphic::Raycast(Vector2 screenPoint) const {
    RectTransform* rt = transform();
    Camera* cam = Camera::main;
    if (!rt || !cam) return false;
    Vector2 world = cam->ScreenToWorldPoint(screenPoint);
    Vector2 local = rt->InverseTransformPoint(world);
    return rt->rect().Contains(local);
}

namespace {
struct UvBox {
    float u0, v0, u1, v1;   // v0 bottom, v1 top, in texture v-down space: v0 > v1
};
// Flips the sprite's bottom-up pixel rectangle: y 20 and height 30 in a texture 100 high give v0
// 0.8 and v1 0.5. A missing or empty texture gets the full box, which also avoids dividing by
// zero.
UvBox SpriteUv(const Sprite* s) {
    if (!s || !s->texture || s->texture->width() == 0 || s->texture->height() == 0) return {0, 1, 1, 0};
    float tw = float(s->texture->width()), th = float(s->texture->height());
    return {s->rect.x / tw, 1 - s->rect.y / th, (s->rect.x + s->rect.width) / tw, 1 - (s->rect.y + s->rect.height) / th};
}

void EmitBox(DrawContext& ctx, const Texture* tex, const Affine2& m, float x0, float y0, float x1, float y1,
             float u0, float v0, float u1, float v1, Color c) {
    // Nine-slice cells with no width or height end here, such as those of a border that is zero.
    if (x1 <= x0 || y1 <= y0) return;
    ctx.AddQuad(tex, {m.Apply({x0, y0}), m.Apply({x0, y1}), m.Apply({x1, y1}), m.Apply({x1, y0})},
                {Vector2{u0, v0}, Vector2{u0, v1}, Vector2{u1, v1}, Vector2{u1, v0}}, c);
}

// Where the ray from the centre at `deg` meets the rectangle's edge.
Vector2 EdgePoint(const Rect& r, float deg) {
    float rad = deg * kDeg2Rad;
    float dx = std::cos(rad), dy = std::sin(rad);
    float hx = r.width / 2, hy = r.height / 2;
    // A direction almost parallel to a side would divide by nearly zero, so that side is put out
    // of reach. The nearer side wins: in a 200 by 100 rectangle at 45 degrees tx is about 141 and
    // ty about 71, so the ray leaves through the top.
    float tx = std::fabs(dx) > 1e-6f ? hx / std::fabs(dx) : 1e30f;
    float ty = std::fabs(dy) > 1e-6f ? hy / std::fabs(dy) : 1e30f;
    float t = std::min(tx, ty);
    Vector2 c = r.Center();
    return {c.x + dx * t, c.y + dy * t};
}
}  // namespace

void Image::SetNativeSize() {
    if (!sprite || !transform()) return;
    transform()->SetSizeDelta({sprite->rect.width / pixelsPerUnit, sprite->rect.height / pixelsPerUnit});
}

void Image::Draw(DrawContext& ctx) {
    RectTransform* rt = transform();
    if (!rt) return;
    Rect r = rt->rect();
    if (r.width <= 0 || r.height <= 0) return;
    const Texture* tex = sprite && sprite->texture ? sprite->texture.get() : nullptr;
    const Color color = DrawColor();
    Affine2 m = ctx.ScreenMatrix(*rt);
    UvBox uv = SpriteUv(sprite.get());

    if (preserveAspect && sprite && sprite->rect.width > 0 && sprite->rect.height > 0) {
        // Shrinks the longer side and centres the result. A 200 by 100 sprite in a 300 by 100
        // rectangle has ratios 2 and 3, so the width becomes 200 and x moves by 50.
        float sa = sprite->rect.width / sprite->rect.height, ra = r.width / r.height;
        if (ra > sa) {
            float w = r.height * sa;
            r.x += (r.width - w) / 2;
            r.width = w;
        } else {
            float h = r.width / sa;
            r.y += (r.height - h) / 2;
            r.height = h;
        }
    }

    if (type == Type::Sliced && sprite && sprite->HasBorder() && tex) {
        float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
        // The border order is left, bottom, right, top, in sprite pixels.
        float bl = sprite->border[0] / ppu, bb = sprite->border[1] / ppu;
        float br = sprite->border[2] / ppu, bt = sprite->border[3] / ppu;
        // Borders too wide for the rectangle shrink together instead of crossing: 30 + 30 in a
        // width of 40 scales both to 20 and leaves no middle.
        float sx = (bl + br) > r.width ? r.width / (bl + br) : 1;
        float sy = (bb + bt) > r.height ? r.height / (bb + bt) : 1;
        bl *= sx; br *= sx; bb *= sy; bt *= sy;
        float xs[4] = {r.x, r.x + bl, r.x + r.width - br, r.x + r.width};
        float ys[4] = {r.y, r.y + bb, r.y + r.height - bt, r.y + r.height};
        float tw = float(tex->width()), th = float(tex->height());
        // Texture cuts use the unscaled border pixels, so shrunken corners still show the whole
        // corner art. Going up lowers v, hence the minus for the bottom border and the plus for
        // the top.
        float us[4] = {uv.u0, uv.u0 + sprite->border[0] / tw, uv.u1 - sprite->border[2] / tw, uv.u1};
        float vs[4] = {uv.v0, uv.v0 - sprite->border[1] / th, uv.v1 + sprite->border[3] / th, uv.v1};
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix)
                EmitBox(ctx, tex, m, xs[ix], ys[iy], xs[ix + 1], ys[iy + 1], us[ix], vs[iy], us[ix + 1], vs[iy + 1], color);
        return;
    }

    // A sliced image without a border or texture is also drawn here, as one box.
    if (type != Type::Filled || fillAmount >= 1) {
        EmitBox(ctx, tex, m, r.x, r.y, r.x + r.width, r.y + r.height, uv.u0, uv.v0, uv.u1, uv.v1, color);
        return;
    }
    float f = Clamp01(fillAmount);
    if (f <= 0) return;
    // Rectangle and texture range are cut by the same fraction, so the picture is cropped and not
    // squeezed. At 0.25 from the left, a width of 200 draws 50 units with the first quarter of the
    // u range.
    if (fillMethod == FillMethod::Horizontal) {
        if (fillOrigin == 0)
            EmitBox(ctx, tex, m, r.x, r.y, r.x + r.width * f, r.y + r.height, uv.u0, uv.v0, Lerp(uv.u0, uv.u1, f), uv.v1, color);
        else
            EmitBox(ctx, tex, m, r.x + r.width * (1 - f), r.y, r.x + r.width, r.y + r.height, Lerp(uv.u0, uv.u1, 1 - f),
                    uv.v0, uv.u1, uv.v1, color);
        return;
    }
    if (fillMethod == FillMethod::Vertical) {
        if (fillOrigin == 0)
            EmitBox(ctx, tex, m, r.x, r.y, r.x + r.width, r.y + r.height * f, uv.u0, uv.v0, uv.u1, Lerp(uv.v0, uv.v1, f), color);
        else
            EmitBox(ctx, tex, m, r.x, r.y + r.height * (1 - f), r.x + r.width, r.y + r.height, uv.u0,
                    Lerp(uv.v0, uv.v1, 1 - f), uv.u1, uv.v1, color);
        return;
    }
    // Radial: a fan from the centre, starting at the origin side and sweeping fill × 360°.
    static const float kStart[4] = {-90, 0, 90, 180};
    float start = kStart[std::clamp(fillOrigin, 0, 3)];
    // Angles grow counter-clockwise with y up, so a clockwise fill needs a negative sweep.
    float sweep = 360 * f * (fillClockwise ? -1 : 1);
    constexpr int kSteps = 48;
    // Half a fill takes 24 steps. Full fills have returned above, so f is below 1 and steps cannot
    // exceed kSteps, which the fixed arrays rely on.
    int steps = std::max(2, int(std::ceil(kSteps * f)));
    DrawVertex verts[kSteps + 2];
    uint32_t idx[kSteps * 3];
    Color c = color;
    auto vertex = [&](Vector2 local) {
        Vector2 s = m.Apply(local);
        // Texture coordinates follow the position in the rectangle, so the fan shows the same
        // picture as the whole box would. The size is above zero here because of the early return.
        float tu = (local.x - r.x) / r.width, tv = (local.y - r.y) / r.height;
        return DrawVertex{s.x, s.y, c.r, c.g, c.b, c.a, Lerp(uv.u0, uv.u1, tu), Lerp(uv.v0, uv.v1, tv)};
    };
    verts[0] = vertex(r.Center());
    // One more edge point than there are triangles, since neighbouring triangles share an edge.
    for (int i = 0; i <= steps; ++i) verts[i + 1] = vertex(EdgePoint(r, start + sweep * float(i) / float(steps)));
    for (int i = 0; i < steps; ++i) {
        idx[i * 3] = 0;
        idx[i * 3 + 1] = uint32_t(i + 1);
        idx[i * 3 + 2] = uint32_t(i + 2);
    }
    ctx.AddMesh(tex, verts, size_t(steps + 2), idx, size_t(steps * 3));
}

void RawImage::Draw(DrawContext& ctx) {
    RectTransform* rt = transform();
    if (!rt) return;
    Rect r = rt->rect();
    Affine2 m = ctx.ScreenMatrix(*rt);
    const Color color = DrawColor();
    float u0 = uvRect.x, u1 = uvRect.x + uvRect.width;
    // uvRect counts from the bottom; the default rectangle gives v0 1 and v1 0. Values outside
    // 0..1 are passed on unchanged.
    float v0 = 1 - uvRect.y, v1 = 1 - (uvRect.y + uvRect.height);
    EmitBox(ctx, texture.get(), m, r.x, r.y, r.x + r.width, r.y + r.height, u0, v0, u1, v1, color);
}

}  // namespace engine
