#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/render/Backends.h"
#include "engine/render/Fonts.h"
#include "engine/render/RenderTestUtil.h"

using namespace engine;
using namespace rendertest;

namespace {

const Color kBackground{0.1f, 0.1f, 0.3f, 1};
const Rgba kBg{26, 26, 77, 255};

std::unique_ptr<SdlRenderer> Software(int w, int h) {
    auto r = CreateSoftwareRenderer(w, h);
    EXPECT_NE(r, nullptr);
    return std::unique_ptr<SdlRenderer>(static_cast<SdlRenderer*>(r.release()));
}

DrawList NewList(int w, int h) {
    DrawList list;
    list.width = w;
    list.height = h;
    list.clearColor = kBackground;
    return list;
}

// Four solid 8x8 quadrants: red, green / blue, white.
std::shared_ptr<Texture> Quadrants() {
    auto t = std::make_shared<Texture>(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            t->SetPixel(x, y, y < 8 ? (x < 8 ? Color{1, 0, 0} : Color{0, 1, 0}) : (x < 8 ? Color{0, 0, 1} : Color::White()));
    return t;
}

TextRun& AddText(DrawList& list, const std::string& text, float x, float y, float w, float h, TextAnchor anchor,
                 Color color = {1, 1, 0, 1}, float size = 28) {
    TextRun& run = list.AddText({0, 0, -1, -1});
    run.text = text;
    run.fontSize = size;
    run.color = color;
    run.alignment = anchor;
    run.wrap = true;
    run.bold = false;
    run.lineSpacing = 1;
    run.width = w;
    run.height = h;
    run.toScreen = Affine2{1, 0, 0, 1, x, y};
    return run;
}

}  // namespace

// One frame with the main kinds of drawing, checked pixel by pixel and through its PNG.
TEST(SdlRenderer, DrawsQuadsBlendingClipAndChineseText) {
    auto r = Software(240, 240);
    auto tex = Quadrants();
    DrawList list = NewList(240, 240);
    AddQuad(list, nullptr, 10, 10, 60, 60, {1, 0, 0, 1});
    AddQuad(list, nullptr, 35, 10, 60, 60, {1, 1, 1, 0.5f});                     // half over the red
    AddQuad(list, tex.get(), 80, 10, 160, 90, Color::White());
    AddQuad(list, tex.get(), 170, 10, 230, 70, {1, 1, 1, 0.5f});                  // modulated, blended
    AddQuad(list, nullptr, 10, 70, 70, 110, {0, 1, 0, 1}, {10, 70, 30, 40});      // clipped to its left half
    AddQuad(list, nullptr, 80, 100, 120, 110, {1, 0, 1, 1}, {80, 100, 0, 10});    // empty clip: nothing
    AddText(list, "中文测试", 10, 130, 220, 100, TextAnchor::MiddleCenter);
    r->Render(list);
    Frame f = Read(*r);

    struct Probe {
        int x, y;
        Rgba want;
    } probes[] = {
        {20, 30, {255, 0, 0, 255}},       // plain colour
        {50, 30, {255, 128, 128, 255}},   // straight alpha over red
        {5, 5, kBg},
        {95, 25, {255, 0, 0, 255}}, {145, 25, {0, 255, 0, 255}},   // texture quadrants, v down
        {95, 75, {0, 0, 255, 255}}, {145, 75, {255, 255, 255, 255}},
        {180, 20, {141, 13, 38, 255}},    // half red over the background
        {20, 90, {0, 255, 0, 255}},       // inside the clip
        {50, 90, kBg},                    // clipped off
        {100, 105, kBg},                  // empty clip
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(Near(f.at(p.x, p.y), p.want)) << p.x << "," << p.y << " is " << f.at(p.x, p.y).r << " "
                                                   << f.at(p.x, p.y).g << " " << f.at(p.x, p.y).b;

    // The text: yellow ink centred in its rectangle, nothing outside it.
    Box ink = InkBox(f, kBg, 0, 120, 240, 120);
    ASSERT_GT(ink.count, 200);
    EXPECT_GE(ink.y0, 130);
    EXPECT_LE(ink.y1, 230);
    EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 120, 4);
    EXPECT_NEAR((ink.y0 + ink.y1) / 2.0, 180, 6);
    EXPECT_GT(ink.width(), 4 * 20);   // four glyphs of about 28 px
    int yellow = 0;
    for (int y = ink.y0; y <= ink.y1; ++y)
        for (int x = ink.x0; x <= ink.x1; ++x) yellow += Near(f.at(x, y), {255, 255, 0, 255}, 10);
    EXPECT_GT(yellow, 100);

    // The screenshot holds exactly this frame.
    auto dir = TempDir("render");
    std::string png = (dir / "frame.png").string();
    r->Present();
    ASSERT_TRUE(r->SaveScreenshot(png));
    auto back = Texture::LoadFile(png);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->width(), 240);
    ASSERT_EQ(back->height(), 240);
    EXPECT_EQ(back->pixels(), f.px);
    std::filesystem::remove_all(dir);
}

// The pieces of a sliced image at a fractional scale meet at fractional pixels: drawn as
// rectangle copies they must leave no seam of background between them.
TEST(SdlRenderer, UprightQuadsThatShareAnEdgeLeaveNoSeam) {
    auto r = Software(160, 40);
    auto white = std::make_shared<Texture>(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) white->SetPixel(x, y, Color::White());
    DrawList list = NewList(160, 40);
    const float edges[] = {10.6f, 37.3f, 50.45f, 90.7f, 117.5f, 130.2f};
    auto upright = [&](const Texture* tex, float x0, float y0, float x1, float y1) {
        // Lower-left, upper-left, upper-right, lower-right, as the UI emits boxes.
        uint32_t base = uint32_t(list.vertices.size());
        const Color c = Color::White();
        list.vertices.push_back({x0, y1, c.r, c.g, c.b, c.a, 0, 1});
        list.vertices.push_back({x0, y0, c.r, c.g, c.b, c.a, 0, 0});
        list.vertices.push_back({x1, y0, c.r, c.g, c.b, c.a, 1, 0});
        list.vertices.push_back({x1, y1, c.r, c.g, c.b, c.a, 1, 1});
        list.commands.push_back({DrawCommand::Triangles, tex, uint32_t(list.indices.size()), 6, 0, {0, 0, -1, -1}});
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
    };
    for (size_t i = 0; i + 1 < std::size(edges); ++i) {
        upright(white.get(), edges[i], 5.3f, edges[i + 1], 17.6f);   // textured
        upright(nullptr, edges[i], 22.4f, edges[i + 1], 34.7f);      // plain colour
    }
    r->Render(list);
    Frame f = Read(*r);
    for (int y : {11, 28})
        for (int x = 11; x < 130; ++x)
            ASSERT_TRUE(Near(f.at(x, y), {255, 255, 255, 255})) << "a seam at " << x << "," << y;
}

// Rotation and scale of a run's affine reach the glyphs; alignment places the block.
TEST(SdlRenderer, TextFollowsItsAffineAndAlignment) {
    auto r = Software(300, 300);
    auto inkOf = [&](auto fill) {
        DrawList list = NewList(300, 300);
        fill(list);
        r->Render(list);
        return InkBox(Read(*r), kBg);
    };
    Box flat = inkOf([](DrawList& l) { AddText(l, "Velmora", 20, 20, 260, 60, TextAnchor::MiddleCenter); });
    ASSERT_GT(flat.count, 50);
    EXPECT_GT(flat.width(), 2 * flat.height());

    // A quarter turn about the rectangle's centre: the ink stands upright.
    Box turned = inkOf([](DrawList& l) {
        TextRun& run = AddText(l, "Velmora", 0, 0, 260, 60, TextAnchor::MiddleCenter);
        run.toScreen = Affine2::TRS({150, 150}, 90, {1, 1}) * Affine2{1, 0, 0, 1, -130, -30};
    });
    EXPECT_GT(turned.height(), 2 * turned.width());
    EXPECT_NEAR(turned.height(), flat.width(), 3);
    EXPECT_NEAR((turned.y0 + turned.y1) / 2.0, 150, 4);

    Box doubled = inkOf([](DrawList& l) {
        TextRun& run = AddText(l, "Velmora", 0, 0, 130, 30, TextAnchor::MiddleCenter);
        run.toScreen = Affine2{2, 0, 0, 2, 20, 20};
    });
    EXPECT_NEAR(doubled.width(), 2 * flat.width(), 6);

    struct Case {
        TextAnchor anchor;
        int edgeX;   // -1 left, 0 centre, 1 right
        int edgeY;   // -1 top, 0 middle, 1 bottom
    } cases[] = {{TextAnchor::UpperLeft, -1, -1}, {TextAnchor::MiddleCenter, 0, 0}, {TextAnchor::LowerRight, 1, 1},
                 {TextAnchor::UpperRight, 1, -1}, {TextAnchor::LowerLeft, -1, 1}};
    for (const Case& c : cases) {
        Box b = inkOf([&](DrawList& l) { AddText(l, "Ag", 50, 50, 200, 200, c.anchor, {1, 1, 0, 1}, 40); });
        SCOPED_TRACE(int(c.anchor));
        if (c.edgeX < 0) { EXPECT_LT(b.x0, 56); }
        if (c.edgeX > 0) { EXPECT_GT(b.x1, 244); }
        if (c.edgeX == 0) { EXPECT_NEAR((b.x0 + b.x1) / 2.0, 150, 3); }
        if (c.edgeY < 0) { EXPECT_LT(b.y0, 50 + 20); }   // the font's ascent sits above the ink
        if (c.edgeY > 0) { EXPECT_GT(b.y1, 250 - 20); }
        if (c.edgeY == 0) { EXPECT_NEAR((b.y0 + b.y1) / 2.0, 150, 8); }
    }
}

// Wrapped lines stay inside the width, for words and for Chinese without spaces.
TEST(SdlRenderer, WrapsInsideTheRectangle) {
    auto r = Software(300, 400);
    for (const char* text : {"tap the tiles as they reach the line", "点击落到线上的黑色方块就能得分"}) {
        SCOPED_TRACE(text);
        DrawList list = NewList(300, 400);
        AddText(list, text, 50, 20, 160, 360, TextAnchor::UpperLeft);
        r->Render(list);
        Box b = InkBox(Read(*r), kBg);
        EXPECT_GE(b.x0, 50);
        EXPECT_LE(b.x1, 210);
        EXPECT_GT(b.height(), 2 * 28);   // more than one line
    }
}

TEST(SdlRenderer, MeasuresLikeItDraws) {
    auto r = Software(64, 64);
    Vector2 one = r->MeasureText("中文", 30, false, 0);
    Vector2 two = r->MeasureText("中文中文", 30, false, 0);
    EXPECT_NEAR(one.x, 60, 4);   // CJK glyphs are one em wide
    EXPECT_NEAR(two.x, 2 * one.x, 2);
    Vector2 lines = r->MeasureText("中文\n中文", 30, false, 0);
    EXPECT_NEAR(lines.x, one.x, 0.5);
    EXPECT_GT(lines.y, 1.8 * one.y);
    Vector2 wrapped = r->MeasureText("中文中文中文中文", 30, false, 100);
    EXPECT_LE(wrapped.x, 100);
    EXPECT_NEAR(wrapped.y, 3 * one.y, 2);   // three glyphs a line, eight glyphs
    EXPECT_GE(r->MeasureText("Bold", 30, true, 0).x, r->MeasureText("Bold", 30, false, 0).x);
    Vector2 half = r->MeasureText("中文", 15, false, 0);
    EXPECT_NEAR(half.x, one.x / 2, 2);
    EXPECT_EQ(r->MeasureText("", 30, false, 0).x, 0);
}

// Copies follow the pixels' version and die with the texture; a new texture is never drawn
// with a dead one's pixels, whatever address it gets.
TEST(SdlRenderer, TextureCacheFollowsVersionAndLifetime) {
    auto r = Software(40, 40);
    auto drawWith = [&](const Texture* t) {
        DrawList list = NewList(40, 40);
        AddQuad(list, t, 0, 0, 40, 40, Color::White());
        r->Render(list);
        return Read(*r).at(20, 20);
    };
    auto solid = [](Color c) {
        auto t = std::make_shared<Texture>(4, 4);
        for (int i = 0; i < 16; ++i) t->SetPixel(i % 4, i / 4, c);
        return t;
    };
    auto tex = solid({1, 0, 0});
    EXPECT_TRUE(Near(drawWith(tex.get()), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(drawWith(tex.get()), {255, 0, 0, 255}));
    EXPECT_EQ(r->textureUploads(), 1u);

    auto& px = tex->MutablePixels();
    for (size_t i = 0; i < px.size(); i += 4) px[i] = 0, px[i + 2] = 255;
    EXPECT_TRUE(Near(drawWith(tex.get()), {0, 0, 255, 255}));
    EXPECT_EQ(r->textureUploads(), 2u);
    EXPECT_EQ(r->cachedTextureCount(), 1u);

    tex.reset();
    drawWith(nullptr);
    EXPECT_EQ(r->cachedTextureCount(), 0u);
    auto green = solid({0, 1, 0});
    EXPECT_TRUE(Near(drawWith(green.get()), {0, 255, 0, 255}));
}

TEST(SdlRenderer, RejectsBadCommandsAndScalesOtherSizes) {
    auto r = Software(100, 100);
    LogCapture log;
    EXPECT_FALSE(r->SaveScreenshot("/nonexistent/never.png"));   // nothing rendered yet
    DrawList list = NewList(50, 50);   // laid out for half the size
    AddQuad(list, nullptr, 0, 0, 25, 25, {1, 0, 0, 1});
    list.commands.push_back({DrawCommand::Triangles, nullptr, 4, 600, 0, {0, 0, -1, -1}});   // past the indices
    list.commands.push_back({DrawCommand::Text, nullptr, 0, 0, 7, {0, 0, -1, -1}});           // no such text
    r->Render(list);
    Frame f = Read(*r);
    EXPECT_TRUE(Near(f.at(45, 45), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(f.at(55, 55), kBg));
    EXPECT_FALSE(r->SaveScreenshot("/nonexistent/dir/shot.png"));
    EXPECT_GE(log.Count(LogType::Error), 2);
}

// Without a usable font: one clear error, no text, no crash; a good font brings text back.
TEST(SdlRenderer, MissingFontDrawsNoText) {
    auto r = Software(120, 60);
    LogCapture log;
    SetFontFaces({"/nonexistent/font.ttc", 2});
    for (int i = 0; i < 3; ++i) {
        DrawList list = NewList(120, 60);
        AddText(list, "中文", 0, 0, 120, 60, TextAnchor::MiddleCenter);
        r->Render(list);
        EXPECT_EQ(InkBox(Read(*r), kBg).count, 0);
        EXPECT_EQ(r->MeasureText("中文", 20, false, 0).x, 0);
    }
    EXPECT_EQ(log.Count(LogType::Error), 1) << log.Dump();
    EXPECT_TRUE(log.HasPrefix(LogType::Error, "cannot open font /nonexistent/font.ttc")) << log.Dump();

    SetFontFaces({});
    DrawList list = NewList(120, 60);
    AddText(list, "中文", 0, 0, 120, 60, TextAnchor::MiddleCenter);
    r->Render(list);
    EXPECT_GT(InkBox(Read(*r), kBg).count, 50);
}

// A score label changing every frame keeps only recent pictures.
TEST(SdlRenderer, ChangingLabelsDoNotPileUp) {
    auto r = Software(200, 60);
    const int frames = int(SdlRenderer::kTextIdleFrames) * 2;
    for (int i = 0; i < frames; ++i) {
        DrawList list = NewList(200, 60);
        AddText(list, std::to_string(i * 37), 0, 0, 200, 60, TextAnchor::MiddleCenter);
        AddText(list, "得分", 0, 0, 200, 60, TextAnchor::UpperLeft);
        r->Render(list);
    }
    EXPECT_LE(r->cachedTextCount(), SdlRenderer::kTextIdleFrames + 64 + 2);
    EXPECT_GE(r->cachedTextCount(), 2u);
}
