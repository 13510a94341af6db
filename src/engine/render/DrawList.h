#pragma once
// What one frame draws, built by the scene's draw pass and consumed by a back end.
// Coordinates are screen pixels, origin top-left, y down. A command draws indexed triangles
// from `vertices` with one texture (null: untextured) inside a clip rectangle, or one text run.
// Built without allocation in steady state (the vectors keep their capacity between frames).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class Texture;

struct DrawVertex {
    float x, y;          // pixels
    float r, g, b, a;    // 0..1, straight alpha
    float u, v;          // 0..1, v down from the top of the texture
};

struct ClipRect {
    int x = 0, y = 0, w = 0, h = 0;   // pixels; w < 0 means "no clipping"
    bool none() const { return w < 0; }
    bool operator==(const ClipRect&) const = default;
};

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
                        LowerLeft, LowerCenter, LowerRight };

struct TextRun {
    std::string text;          // UTF-8, "\n" breaks lines
    float fontSize;            // pixels on screen
    Color color;
    TextAnchor alignment;
    bool wrap;                 // wrap at the rectangle's width
    bool bold;
    float lineSpacing;         // multiple of the font's line height
    // The rectangle the text is laid out in, in its own (unrotated) pixel space, and the affine
    // map from that space (origin top-left, y down) to the screen.
    float width, height;
    Affine2 toScreen;
};

struct DrawCommand {
    enum Kind : uint8_t { Triangles, Text } kind;
    const Texture* texture;    // Triangles: null draws plain colour
    uint32_t firstIndex, indexCount;
    uint32_t textIndex;        // Text: index into texts
    ClipRect clip;
};

struct DrawList {
    Color clearColor{0, 0, 0, 1};
    int width = 0, height = 0;   // screen pixels
    std::vector<DrawVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<TextRun> texts;
    std::vector<DrawCommand> commands;
    size_t textCount = 0;       // texts in use (entries past it are kept for their capacity)

    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
        textCount = 0;
    }
    TextRun& AddText(const ClipRect& clip) {
        if (textCount == texts.size()) texts.emplace_back();
        commands.push_back({DrawCommand::Text, nullptr, 0, 0, uint32_t(textCount), clip});
        return texts[textCount++];
    }
};

// Keeps the textures a frame references alive until the back end has drawn it.
using TexturePin = std::shared_ptr<Texture>;

// A back end: draws a list to a window or an offscreen surface and measures text.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void Render(const DrawList& list) = 0;
    virtual void Present() = 0;
    // The last rendered frame as a PNG file.
    virtual bool SaveScreenshot(const std::string& path) = 0;
    // The last rendered frame's pixels (opaque RGBA, rows from the top); null when none.
    virtual std::shared_ptr<Texture> ReadFrame() = 0;
    // Size of a text run laid out at this font size, in pixels (width of the widest line).
    virtual Vector2 MeasureText(const std::string& text, float fontSize, bool bold, float wrapWidth) = 0;
};

}  // namespace engine
