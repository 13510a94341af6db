/*
 * Draws a DrawList through an SDL_Renderer, either into a frame texture that Present copies to the
 * window or straight to the output. Render walks the commands in order, uploading textures on
 * demand and turning text runs into cached white pictures that are tinted when drawn. Measuring
 * text uses the same pixel size, wrapping and line layout as drawing it. Texture, text and
 * measurement caches live across frames: a version number refreshes textures, the font generation
 * empties the text caches, and the end of each Render sweeps out dead textures and surplus text.
 * ReadFrame gives back the last frame, drawing it again if its pixels are gone.
 */
#include "engine/render/SdlRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/render/Fonts.h"
#include "engine/render/TextLayout.h"

namespace engine {
namespace {

// Textures go up as they are kept (RGBA bytes) where the renderer takes that layout natively,
// else converted to the layout every SDL renderer takes.
constexpr Uint32 kPixelFormat = SDL_PIXELFORMAT_RGBA32;
constexpr Uint32 kFallbackFormat = SDL_PIXELFORMAT_ARGB8888;
// When this many sizes are cached, the whole map is dropped before the next is added.
constexpr size_t kMaxMeasures = 2048;

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
uint8_t To8(float v) { return uint8_t(Clamp01(v) * 255.f + 0.5f); }

// 0 left, 1 centre, 2 right; used both for the lines inside a block and for the block inside its
// rectangle.
int HAlign(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft: case TextAnchor::MiddleLeft: case TextAnchor::LowerLeft: return 0;
        case TextAnchor::UpperCenter: case TextAnchor::MiddleCenter: case TextAnchor::LowerCenter: return 1;
        default: return 2;
    }
}

// 0 top, 1 middle, 2 bottom.
int VAlign(TextAnchor a) {
    switch (a) {
        case TextAnchor::UpperLeft: case TextAnchor::UpperCenter: case TextAnchor::UpperRight: return 0;
        case TextAnchor::MiddleLeft: case TextAnchor::MiddleCenter: case TextAnchor::MiddleRight: return 1;
        default: return 2;
    }
}

// Text is rasterised at whole pixel sizes and scaled by the rest, so a size tween stays smooth
// without a new font per frame.
int PixelSize(float fontSize) {
    // A size of 20.4 uses the 20 pixel font, scaled by 1.02; a size of 600 is held at 512 and
    // scaled by about 1.17.
    long px = std::lround(fontSize);
    return int(std::clamp<long>(px, 1, Fonts::kMaxPixelSize));
}

// Wrap widths are whole font pixels, so drawing and measuring break lines alike.
float WrapPixels(float w) { return w > 0 ? std::floor(w + 1e-3f) : 0; }

// The view need not end in a zero byte, so it is copied into a string for SDL2_ttf. A failed
// measurement counts as width 0.
float MeasureUtf8(TTF_Font* font, std::string_view s) {
    if (s.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, std::string(s).c_str(), &w, &h) != 0) return 0;
    return float(w);
}

// Negative spacing counts as 0, which puts all lines on top of each other instead of running
// upwards.
float LineAdvance(TTF_Font* font, float spacing) { return float(TTF_FontLineSkip(font)) * std::max(0.f, spacing); }

// One advance between neighbouring lines plus the full height of the last. Three lines with a line
// skip of 20, spacing 1.5 and a font height of 18 give 2 * 30 + 18 = 78.
int BlockHeight(TTF_Font* font, size_t lines, float spacing) {
    return int(std::lround(float(lines ? lines - 1 : 0) * LineAdvance(font, spacing))) + TTF_FontHeight(font);
}

// Holds what changes the picture. Horizontal alignment is part of it because it places the lines
// within the block; vertical alignment and colour are left out, as they are applied when the block
// is drawn. Spacing counts in thousandths, so tiny differences share one entry.
std::string TextKey(const std::string& text, int px, bool bold, float wrap, int hAlign, float spacing) {
    std::string key;
    key.reserve(text.size() + 32);
    key += text;
    key += '\0';
    key += std::to_string(px);
    key += bold ? 'b' : 'r';
    key += std::to_string(long(wrap));
    key += char('0' + hAlign);
    key += std::to_string(std::lround(spacing * 1000));
    return key;
}

}  // namespace

// Takes ownership of the renderer and of the surface, which may be null; the destructor releases
// both. The frame texture is used only if it was asked for and the renderer supports render
// targets.
SdlRenderer::SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool frameTarget)
    : renderer_(renderer), surface_(surface), useTarget_(frameTarget && SDL_RenderTargetSupported(renderer)) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    // The fallback stands if the renderer cannot be queried or does not list the native layout.
    uploadFormat_ = kFallbackFormat;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        bool native = software_;   // the software one takes any layout
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) native |= info.texture_formats[i] == kPixelFormat;
        if (native) uploadFormat_ = kPixelFormat;
    }
    Fonts::Acquire();
    fontGeneration_ = Fonts::generation();
}

// Draws six indices as one rectangle if they form an axis-aligned quad of a single colour. True
// means they are dealt with, even when nothing was visible; false leaves them to be drawn as
// triangles.
bool SdlRenderer::DrawUprightQuad(SDL_Texture* tex, const Texture* source, const DrawVertex* v, const uint32_t* idx) {
    uint32_t b = idx[0];
    // This is the index pattern AddQuad writes, so the four vertices lie in a row from b on, in
    // its corner order.
    if (idx[1] != b + 1 || idx[2] != b + 2 || idx[3] != b || idx[4] != b + 2 || idx[5] != b + 3) return false;
    const DrawVertex& ll = v[b];
    const DrawVertex& ul = v[b + 1];
    const DrawVertex& ur = v[b + 2];
    const DrawVertex& lr = v[b + 3];
    auto same = [](float a, float c) { return std::fabs(a - c) < 0.01f; };
    if (!same(ll.x, ul.x) || !same(ul.y, ur.y) || !same(ur.x, lr.x) || !same(lr.y, ll.y)) return false;
    // A rectangle copy takes one colour for the whole area, so a gradient has to go through
    // triangles.
    for (const DrawVertex* o : {&ul, &ur, &lr})
        if (o->r != ll.r || o->g != ll.g || o->b != ll.b || o->a != ll.a) return false;
    // Both edges rounded to whole pixels: quads that share an edge (the pieces of a sliced
    // image at a fractional scale) then share its pixel column, with no seam between them.
    int x0 = int(std::lround(std::min(ll.x, ur.x))), x1 = int(std::lround(std::max(ll.x, ur.x)));
    int y0 = int(std::lround(std::min(ll.y, ur.y))), y1 = int(std::lround(std::max(ll.y, ur.y)));
    SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    // A quad whose opposite edges round to the same pixel is dropped, for example one from x 10.1
    // to 10.4.
    if (dst.w <= 0 || dst.h <= 0) return true;   // nothing to draw
    if (!tex) {
        SDL_SetRenderDrawColor(renderer_, To8(ll.r), To8(ll.g), To8(ll.b), To8(ll.a));
        SDL_RenderFillRect(renderer_, &dst);
        return true;
    }
    // The texels under the screen's top-left and bottom-right corners tell the source and flips.
    float u0 = ul.u, u1 = ur.u, v0 = ul.v, v1 = ll.v;
    int flip = SDL_FLIP_NONE;
    // The first corners may lie on the right or at the bottom of the screen when the quad is
    // mirrored by its transform. Swapping makes u0 and v0 belong to the screen's left and top.
    if (ll.x > ur.x) std::swap(u0, u1);
    if (ul.y > ll.y) std::swap(v0, v1);
    // Source rectangles need a positive size, so a descending range is turned round and drawn
    // flipped. On a texture 128 wide, u from 0.5 to 0.25 becomes x 32, width 32, flipped
    // horizontally.
    if (u0 > u1) {
        std::swap(u0, u1);
        flip |= SDL_FLIP_HORIZONTAL;
    }
    if (v0 > v1) {
        std::swap(v0, v1);
        flip |= SDL_FLIP_VERTICAL;
    }
    float tw = float(source->width()), th = float(source->height());
    SDL_Rect src{int(std::lround(u0 * tw)), int(std::lround(v0 * th)), int(std::lround((u1 - u0) * tw)),
                 int(std::lround((v1 - v0) * th))};
    // A source range below half a texel rounds to nothing, as when one texel is stretched from its
    // centre; triangles can still sample it.
    if (src.w <= 0 || src.h <= 0) return false;
    SDL_SetTextureColorMod(tex, To8(ll.r), To8(ll.g), To8(ll.b));
    SDL_SetTextureAlphaMod(tex, To8(ll.a));
    SDL_RenderCopyEx(renderer_, tex, &src, &dst, 0, nullptr, SDL_RendererFlip(flip));
    // The modulation is state of the texture itself, so it goes back to neutral for the next draw
    // that uses it.
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    return true;
}

// Textures go before the renderer that owns them, and the surface after the renderer that may
// still refer to it. The font system is released last.
SdlRenderer::~SdlRenderer() {
    OnDeviceReset();
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    Fonts::Release();
}

// Drops everything held on the device; the next Render creates it again as needed. Measured sizes
// stay, since they are plain numbers. Until then ReadFrame returns null.
void SdlRenderer::OnDeviceReset() {
    for (auto& [id, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    textures_.clear();
    ClearText();
    if (target_) SDL_DestroyTexture(target_);
    target_ = nullptr;
    targetW_ = targetH_ = 0;
    rendered_ = false;
}

void SdlRenderer::ClearText() {
    for (auto& [key, b] : texts_)
        if (b.texture) SDL_DestroyTexture(b.texture);
    texts_.clear();
    textBytes_ = 0;
}

void SdlRenderer::Render(const DrawList& list) {
    // Checked before any drawing, so no block made with the old faces reaches this frame.
    if (fontGeneration_ != Fonts::generation()) {
        ClearText();
        measures_.clear();
        fontGeneration_ = Fonts::generation();
    }
    // Serves as the clock for the text cache: blocks are stamped with it when used.
    ++frame_;
    SDL_Renderer* r = renderer_;
    // The output size must be that of the window or surface, not of a frame texture still bound
    // from the last Render.
    SDL_SetRenderTarget(r, nullptr);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(r, &outW, &outH);
    const int w = list.width > 0 ? list.width : outW, h = list.height > 0 ? list.height : outH;
    if (w <= 0 || h <= 0) return;

    // The frame texture has the size of the list, so it is made anew whenever that changes.
    if (useTarget_ && (!target_ || targetW_ != w || targetH_ != h)) {
        if (target_) SDL_DestroyTexture(target_);
        target_ = SDL_CreateTexture(r, uploadFormat_, SDL_TEXTUREACCESS_TARGET, w, h);
        targetW_ = w;
        targetH_ = h;
        if (!target_) {
            Log::Error(std::string("cannot create the frame texture, drawing to the window directly: ") + SDL_GetError());
            // Stays off from here on, so the failure is not repeated every frame.
            useTarget_ = false;
        } else {
            // Present copies the finished frame as it is, without mixing its alpha with what lies
            // below.
            SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
        }
    }
    // Only the address is kept. ReadFrame may draw this list again after Present, so it and its
    // textures must still exist then.
    lastList_ = &list;
    presented_ = false;
    if (useTarget_ && target_) {
        SDL_SetRenderTarget(r, target_);
        // The texture matches the list pixel for pixel, so no stretching is wanted here; Present
        // does it.
        SDL_RenderSetScale(r, 1, 1);
    } else {
        // A list laid out for another size is stretched to the output.
        SDL_RenderSetScale(r, float(outW) / float(w), float(outH) / float(h));
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawColor(r, To8(list.clearColor.r), To8(list.clearColor.g), To8(list.clearColor.b),
                           To8(list.clearColor.a));
    SDL_RenderClear(r);

    const size_t nv = list.vertices.size();
    // SDL takes colours as bytes, so they are converted once for the whole list. Positions and
    // texture coordinates are read in place, with the size of DrawVertex as the stride.
    colors_.resize(nv * 4);
    for (size_t i = 0; i < nv; ++i) {
        const DrawVertex& v = list.vertices[i];
        uint8_t* c = &colors_[i * 4];
        c[0] = To8(v.r); c[1] = To8(v.g); c[2] = To8(v.b); c[3] = To8(v.a);
    }
    const SDL_Color* colors = reinterpret_cast<const SDL_Color*>(colors_.data());

    // Mirrors the clip set in SDL, which was just switched off, so SDL is called only when a
    // command's clip differs from the one before.
    ClipRect clip{0, 0, -1, -1};
    for (const DrawCommand& cmd : list.commands) {
        // A negative width means no clipping, while a width or height of 0 is an empty rectangle
        // and hides the command.
        if (!cmd.clip.none() && (cmd.clip.w <= 0 || cmd.clip.h <= 0)) continue;   // clipped away entirely
        if (!(cmd.clip == clip)) {
            clip = cmd.clip;
            if (clip.none()) {
                SDL_RenderSetClipRect(r, nullptr);
            } else {
                SDL_Rect rc{clip.x, clip.y, clip.w, clip.h};
                SDL_RenderSetClipRect(r, &rc);
            }
        }
        if (cmd.kind == DrawCommand::Text) {
            // Entries past textCount are left over from earlier frames and must not be drawn.
            if (cmd.textIndex < list.textCount && cmd.textIndex < list.texts.size()) DrawText(list.texts[cmd.textIndex]);
            continue;
        }
        // The sum is taken in 64 bits, so a large firstIndex cannot wrap round and pass the test.
        if (cmd.indexCount < 3 || uint64_t(cmd.firstIndex) + cmd.indexCount > list.indices.size() || nv == 0) continue;
        SDL_Texture* tex = nullptr;
        if (cmd.texture) {
            tex = TextureFor(*cmd.texture);
            // Without its texture the command is skipped rather than drawn as plain colour.
            if (!tex) continue;
        }
        const DrawVertex* v = list.vertices.data();
        const uint32_t* idx = list.indices.data() + cmd.firstIndex;
        if (!software_) {
            // Indices count from the start of the list's vertices, so the whole vertex array is
            // passed and only the index pointer moves. The final 4 is the size of an index in
            // bytes.
            SDL_RenderGeometryRaw(r, tex, &v->x, int(sizeof(DrawVertex)), colors, int(sizeof(SDL_Color)),
                                  tex ? &v->u : nullptr, int(sizeof(DrawVertex)), int(nv), idx, int(cmd.indexCount), 4);
            continue;
        }
        // Software: upright quads as rectangle copies, the rest as triangle runs.
        uint32_t runStart = 0;
        // Draws the triangles gathered from runStart up to end, if there are any.
        auto flush = [&](uint32_t end) {
            if (end > runStart)
                SDL_RenderGeometryRaw(r, tex, &v->x, int(sizeof(DrawVertex)), colors, int(sizeof(SDL_Color)),
                                      tex ? &v->u : nullptr, int(sizeof(DrawVertex)), int(nv), idx + runStart,
                                      int(end - runStart), 4);
        };
        uint32_t i = 0;
        while (i < cmd.indexCount) {
            if (i + 6 <= cmd.indexCount && DrawUprightQuad(tex, cmd.texture, v, idx + i)) {
                flush(i);
                i += 6;
                runStart = i;
            } else {
                i += 3;
            }
        }
        flush(cmd.indexCount);
    }
    SDL_RenderSetClipRect(r, nullptr);
    SDL_RenderSetScale(r, 1, 1);
    rendered_ = true;
    // Cleaning up comes after the drawing, when lastFrame shows which text blocks this frame used.
    SweepTextures();
    TrimText();
}

// Copies the frame texture, if there is one, stretched over the whole output. The texture keeps
// its content, so the frame can still be read afterwards.
void SdlRenderer::Present() {
    SDL_Renderer* r = renderer_;
    // From now on a frame drawn directly to a window can no longer be read from its back buffer.
    presented_ = true;
    if (useTarget_ && target_) {
        SDL_SetRenderTarget(r, nullptr);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderCopy(r, target_, nullptr, nullptr);
    }
    SDL_RenderPresent(r);
}

bool SdlRenderer::SaveScreenshot(const std::string& path) {
    if (!rendered_) {
        Log::Error("cannot save screenshot " + path + ": no frame has been rendered");
        return false;
    }
    auto frame = ReadFrame();
    if (!frame) {
        Log::Error("cannot save screenshot " + path + ": " + SDL_GetError());
        return false;
    }
    return frame->SavePNG(path);
}

// Reads from the frame texture, the memory surface or a back buffer not yet presented, whichever
// holds the frame; null if none does.
std::shared_ptr<Texture> SdlRenderer::ReadFrame() {
    if (!rendered_) return nullptr;
    SDL_Renderer* r = renderer_;
    SDL_Texture* previous = SDL_GetRenderTarget(r);
    bool fromTarget = useTarget_ && target_;
    if (!fromTarget && presented_ && surface_ == nullptr) {
        // Drawn straight to the window and presented: its back buffer is undefined now, so the
        // frame is drawn once more into a texture of its own, only for this read.
        if (!lastList_ || !SDL_RenderTargetSupported(r)) return nullptr;
        // Switched on just for this call, so Render creates the frame texture and draws into it.
        // If that fails target_ stays null and there is nothing to read.
        useTarget_ = true;
        Render(*lastList_);
        useTarget_ = false;
        presented_ = true;   // the window still shows what it showed
        fromTarget = target_ != nullptr;
        if (!fromTarget) return nullptr;
    }
    if (fromTarget) SDL_SetRenderTarget(r, target_);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    std::vector<uint8_t> px(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4);
    // An empty output counts as a failed read and yields null.
    int rc = px.empty() ? -1 : SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4);
    // After the extra drawing the window becomes the target again; otherwise the target found on
    // entry is restored.
    SDL_SetRenderTarget(r, fromTarget && !(useTarget_ && target_) ? nullptr : previous);
    if (rc != 0) return nullptr;
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;   // the screen is opaque
    return Texture::FromRGBA(w, h, std::move(px));
}

// Returns the SDL copy of a texture, uploading it when it is new or its version or size changed.
// Null when the pixel buffer does not hold exactly width * height * 4 bytes or no SDL texture
// could be created.
SDL_Texture* SdlRenderer::TextureFor(const Texture& tex) {
    const int w = tex.width(), h = tex.height();
    if (w <= 0 || h <= 0 || tex.pixels().size() != size_t(w) * size_t(h) * 4) return nullptr;
    auto [it, fresh] = textures_.try_emplace(tex.id());
    TexEntry& e = it->second;
    if (!fresh && e.version == tex.version() && e.width == w && e.height == h) return e.texture;
    // A new version of the same size reuses the SDL texture and only replaces its pixels.
    if (e.texture && (e.width != w || e.height != h)) {
        SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
    }
    // Recorded before the attempt, so a texture that cannot be created returns null at once on
    // later calls, without another log line, until its version or size changes.
    e.version = tex.version();
    e.width = w;
    e.height = h;
    if (!e.texture) {
        e.texture = SDL_CreateTexture(renderer_, uploadFormat_, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!e.texture) {
            Log::Error("cannot upload texture " + (tex.name().empty() ? std::to_string(tex.id()) : tex.name()) + " (" +
                       std::to_string(w) + "x" + std::to_string(h) + "): " + SDL_GetError());
            return nullptr;
        }
        SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    }
    if (uploadFormat_ == kPixelFormat) {
        SDL_UpdateTexture(e.texture, nullptr, tex.pixels().data(), w * 4);
    } else {
        // Both layouts take four bytes per pixel, so the converted copy has the same size and row
        // length.
        scratch_.resize(tex.pixels().size());
        SDL_ConvertPixels(w, h, kPixelFormat, tex.pixels().data(), w * 4, uploadFormat_, scratch_.data(), w * 4);
        SDL_UpdateTexture(e.texture, nullptr, scratch_.data(), w * 4);
    }
    ++uploads_;
    return e.texture;
}

// The cache does not keep a Texture alive; it asks by id whether the owner is gone and then frees
// the SDL copy.
void SdlRenderer::SweepTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (Texture::IsAlive(it->first)) {
            ++it;
            continue;
        }
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        it = textures_.erase(it);
    }
}

void SdlRenderer::DrawText(const TextRun& run) {
    // Written as a negated comparison so that a NaN size is refused as well.
    if (run.text.empty() || !(run.fontSize > 0) || run.color.a <= 0 || !Fonts::Available()) return;
    const int px = PixelSize(run.fontSize);
    const float s = run.fontSize / float(px);
    // The rectangle is converted to font pixels before wrapping. At size 600 the font has 512
    // pixels and s is 1.171875, so a width of 1200 wraps at 1024.
    const float wrap = run.wrap && run.width > 0 ? WrapPixels(run.width / s) : 0;
    const int hAlign = HAlign(run.alignment), vAlign = VAlign(run.alignment);
    const TextBlock* b = BlockFor(run.text, px, run.bold, wrap, hAlign, run.lineSpacing);
    if (!b || !b->texture) return;

    const float bw = float(b->width) * s, bh = float(b->height) * s;
    // A block wider than its rectangle is not cut: centred, 140 in a width of 100 starts at -20
    // and overhangs equally on both sides.
    const float x0 = hAlign == 0 ? 0 : hAlign == 1 ? (run.width - bw) / 2 : run.width - bw;
    const float y0 = vAlign == 0 ? 0 : vAlign == 1 ? (run.height - bh) / 2 : run.height - bh;
    const Affine2& m = run.toScreen;
    Vector2 p[4] = {m.Apply({x0, y0}), m.Apply({x0 + bw, y0}), m.Apply({x0 + bw, y0 + bh}), m.Apply({x0, y0 + bh})};
    // Upright text at its own size lands on whole pixels, so glyphs stay sharp.
    const float eps = 1e-4f;
    if (s == 1 && std::fabs(m.a - 1) < eps && std::fabs(m.d - 1) < eps && std::fabs(m.b) < eps && std::fabs(m.c) < eps) {
        // One offset moves all four corners, so the block keeps its size: a corner at 10.3 shifts
        // everything by -0.3.
        Vector2 snap{std::round(p[0].x) - p[0].x, std::round(p[0].y) - p[0].y};
        for (Vector2& q : p) q += snap;
    }
    // The picture is white, so the vertex colour alone gives the text its colour and alpha.
    const SDL_Color c{To8(run.color.r), To8(run.color.g), To8(run.color.b), To8(run.color.a)};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = {{p[i].x, p[i].y}, c, {uv[i][0], uv[i][1]}};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, b->texture, v, 4, idx, 6);
}

// Returns the cached picture of a text, rendering it on first use; null only without a font. The
// pointer holds until the entry is dropped by TrimText or ClearText, since the map does not move
// its elements when it grows.
const SdlRenderer::TextBlock* SdlRenderer::BlockFor(const std::string& text, int px, bool bold, float wrap, int hAlign,
                                                    float spacing) {
    std::string key = TextKey(text, px, bold, wrap, hAlign, spacing);
    auto it = texts_.find(key);
    if (it != texts_.end()) {
        // Marks the block as used, which keeps TrimText from dropping it in this frame.
        it->second.lastFrame = frame_;
        return &it->second;
    }
    TTF_Font* font = Fonts::Get(px, bold);
    if (!font) return nullptr;
    std::vector<TextLine> lines = LayoutLines(text, wrap, [font](std::string_view s) { return MeasureUtf8(font, s); });

    TextBlock block;
    block.lastFrame = frame_;
    std::vector<SDL_Surface*> surfaces;
    surfaces.reserve(lines.size());
    int width = 0;
    for (const TextLine& line : lines) {
        // An empty line leaves a null in its slot, so the index of each later line still gives its
        // vertical position.
        SDL_Surface* ls = line.text.empty() ? nullptr : TTF_RenderUTF8_Blended(font, line.text.c_str(), {255, 255, 255, 255});
        surfaces.push_back(ls);
        if (ls) width = std::max(width, ls->w);
    }
    const int height = BlockHeight(font, lines.size(), spacing);
    SDL_Surface* composed = nullptr;
    if (width > 0 && height > 0) {
        if (surfaces.size() == 1) {
            composed = surfaces[0];
            // The single line becomes the block itself without a copy. Clearing the slot keeps the
            // loop below from freeing it a second time.
            surfaces[0] = nullptr;
        } else {
            composed = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
            if (composed) {
                // White under the glyphs, so blending their edges keeps them white.
                SDL_FillRect(composed, nullptr, SDL_MapRGBA(composed->format, 255, 255, 255, 0));
                const float advance = LineAdvance(font, spacing);
                for (size_t i = 0; i < surfaces.size(); ++i) {
                    SDL_Surface* ls = surfaces[i];
                    if (!ls) continue;
                    // In a block 100 wide, a line of 60 starts at 20 when centred and at 40 when
                    // right-aligned.
                    const int x = hAlign == 0 ? 0 : hAlign == 1 ? (width - ls->w) / 2 : width - ls->w;
                    SDL_Rect dst{x, int(std::lround(float(i) * advance)), ls->w, ls->h};
                    // Tight spacing can make lines overlap; blending keeps the glyphs of the line
                    // above where the next one is transparent.
                    SDL_SetSurfaceBlendMode(ls, SDL_BLENDMODE_BLEND);
                    SDL_BlitSurface(ls, nullptr, composed, &dst);
                }
            }
        }
    }
    for (SDL_Surface* ls : surfaces)
        if (ls) SDL_FreeSurface(ls);
    if (composed) {
        block.texture = SDL_CreateTextureFromSurface(renderer_, composed);
        block.width = composed->w;
        block.height = surfaces.size() == 1 ? composed->h : height;
        SDL_FreeSurface(composed);
        if (block.texture) {
            SDL_SetTextureBlendMode(block.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(block.texture, SDL_ScaleModeLinear);
            block.bytes = size_t(block.width) * size_t(block.height) * 4;
        } else {
            Log::Error("cannot draw text \"" + text.substr(0, 40) + "\" (" + std::to_string(block.width) + "x" +
                       std::to_string(block.height) + "): " + SDL_GetError());
        }
    }
    textBytes_ += block.bytes;
    // Stored even without a texture, so text with nothing visible, or whose picture failed, is not
    // laid out again on every frame; DrawText skips such a block.
    return &texts_.emplace(std::move(key), block).first->second;
}

// Keeps the text cache bounded in two steps: blocks idle for long go every 64th frame, then the
// least recently used ones go while the count or the bytes exceed their limit.
void SdlRenderer::TrimText() {
    auto drop = [this](std::unordered_map<std::string, TextBlock>::iterator it) {
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        textBytes_ -= it->second.bytes;
        return texts_.erase(it);
    };
    // Labels that changed (a score, a timer) leave their old pictures behind: drop the idle ones.
    if (frame_ % 64 == 0) {
        // The idle span is added to lastFrame rather than subtracted from frame_, so no value can
        // fall below zero in the first frames.
        for (auto it = texts_.begin(); it != texts_.end();)
            it = it->second.lastFrame + kTextIdleFrames < frame_ ? drop(it) : std::next(it);
    }
    if (texts_.size() <= kMaxTextBlocks && textBytes_ <= kMaxTextBytes) return;
    std::vector<std::unordered_map<std::string, TextBlock>::iterator> order;
    order.reserve(texts_.size());
    // Blocks drawn in this frame are spared, so a single frame that needs more than the limits may
    // exceed them instead of rendering its text anew each time. Erasing one entry leaves the
    // iterators to the others valid.
    for (auto it = texts_.begin(); it != texts_.end(); ++it)
        if (it->second.lastFrame != frame_) order.push_back(it);
    std::sort(order.begin(), order.end(), [](auto a, auto b) { return a->second.lastFrame < b->second.lastFrame; });
    for (auto it : order) {
        if (texts_.size() <= kMaxTextBlocks && textBytes_ <= kMaxTextBytes) break;
        drop(it);
    }
}

// Measures with the wrapping DrawText would use, so a label sized by the result breaks its lines
// alike. A wrapWidth of 0 or less means no wrapping, and empty text or a missing font gives 0 by
// 0.
Vector2 SdlRenderer::MeasureText(const std::string& text, float fontSize, bool bold, float wrapWidth) {
    if (text.empty() || !(fontSize > 0) || !Fonts::Available()) return {0, 0};
    // Repeated from Render, because layout code may measure before the first frame with the new
    // faces is drawn.
    if (fontGeneration_ != Fonts::generation()) {
        ClearText();
        measures_.clear();
        fontGeneration_ = Fonts::generation();
    }
    const int px = PixelSize(fontSize);
    const float s = fontSize / float(px);
    const float wrap = wrapWidth > 0 ? WrapPixels(wrapWidth / s) : 0;
    // Alignment does not affect the size and spacing is taken as 1, so both are fixed in the key.
    std::string key = TextKey(text, px, bold, wrap, 0, 1);
    auto it = measures_.find(key);
    if (it == measures_.end()) {
        TTF_Font* font = Fonts::Get(px, bold);
        if (!font) return {0, 0};
        std::vector<TextLine> lines = LayoutLines(text, wrap, [font](std::string_view t) { return MeasureUtf8(font, t); });
        float w = 0;
        for (const TextLine& l : lines) w = std::max(w, l.width);
        if (measures_.size() >= kMaxMeasures) measures_.clear();
        it = measures_.emplace(std::move(key), Layout{w, float(BlockHeight(font, lines.size(), 1))}).first;
    }
    // Sizes are cached in font pixels and scaled on the way out, so 20.2 and 20.4 share the entry
    // of the 20 pixel font when they wrap at the same font width.
    return {it->second.width * s, it->second.height * s};
}

}  // namespace engine
