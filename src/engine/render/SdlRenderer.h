#pragma once
// The SDL2 back end: draws a DrawList with an SDL_Renderer (a window's accelerated one, or the
// software one on a memory surface when headless). Keeps GPU copies of textures keyed by id,
// re-uploaded when their version changes and dropped once the texture is gone, and a bounded
// cache of rendered text blocks. Main thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/DrawList.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class SdlRenderer : public Renderer {
public:
    // Takes ownership of `renderer` and of `surface` (its target when headless, else null).
    // `frameTarget`: draw each frame into a texture first and copy it to the window. A window
    // does without: it draws straight to the window, and a read of a frame already presented
    // (a screenshot after Present, when the back buffer is undefined) draws that frame once more
    // into a texture made for the read; a device reset drops that texture with the others.
    SdlRenderer(SDL_Renderer* renderer, SDL_Surface* surface, bool frameTarget);
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    void Render(const DrawList& list) override;
    void Present() override;
    bool SaveScreenshot(const std::string& path) override;
    std::shared_ptr<Texture> ReadFrame() override;
    Vector2 MeasureText(const std::string& text, float fontSize, bool bold, float wrapWidth) override;

    // The device lost its textures (SDL_RENDER_DEVICE_RESET): forget every copy.
    void OnDeviceReset();

    SDL_Renderer* sdl() const { return renderer_; }
    size_t cachedTextureCount() const { return textures_.size(); }
    size_t cachedTextCount() const { return texts_.size(); }
    uint64_t textureUploads() const { return uploads_; }

    // Rendered text is kept up to these bounds (least recently drawn goes first), and no longer
    // than this many rendered frames without being drawn.
    static constexpr size_t kMaxTextBlocks = 512;
    static constexpr size_t kMaxTextBytes = size_t(32) << 20;
    static constexpr uint64_t kTextIdleFrames = 300;

private:
    struct TexEntry {
        SDL_Texture* texture = nullptr;   // null: upload failed (not retried until the version changes)
        uint32_t version = 0;
        int width = 0, height = 0;
    };
    struct TextBlock {
        SDL_Texture* texture = nullptr;   // null: nothing visible
        int width = 0, height = 0;        // font pixels
        size_t bytes = 0;
        uint64_t lastFrame = 0;
    };
    struct Layout {
        float width, height;              // font pixels
    };

    SDL_Texture* TextureFor(const Texture& tex);
    // Software only: an upright quad as a rectangle copy (exact edges, and far faster than
    // triangles there). False when the quad is turned or shaded, so it goes as triangles.
    bool DrawUprightQuad(SDL_Texture* tex, const Texture* source, const DrawVertex* v, const uint32_t* idx);
    void DrawText(const TextRun& run);
    const TextBlock* BlockFor(const std::string& text, int pixelSize, bool bold, float wrapWidth, int hAlign,
                              float lineSpacing);
    void SweepTextures();
    void TrimText();
    void ClearText();

    SDL_Renderer* renderer_;
    SDL_Surface* surface_;
    bool useTarget_;
    bool software_ = false;
    SDL_Texture* target_ = nullptr;
    int targetW_ = 0, targetH_ = 0;
    bool rendered_ = false;
    bool presented_ = false;             // Present ran since the last Render
    const DrawList* lastList_ = nullptr;   // the list last drawn (the caller's, kept alive by it)
    uint64_t frame_ = 0;
    uint64_t uploads_ = 0;
    uint32_t fontGeneration_ = 0;
    uint32_t uploadFormat_ = 0;      // SDL pixel format of the copies
    std::unordered_map<uint64_t, TexEntry> textures_;
    std::unordered_map<std::string, TextBlock> texts_;
    size_t textBytes_ = 0;
    std::unordered_map<std::string, Layout> measures_;
    std::vector<uint8_t> colors_;   // per-vertex SDL_Color of the list being drawn
    std::vector<uint8_t> scratch_;  // pixel conversion
};

}  // namespace engine
