#pragma once
// Pixel data in memory (RGBA, 8 bits per channel, rows top to bottom). Back ends upload it on
// first use and keep their own copy keyed by id(); bump version() after changing pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class Texture {
public:
    Texture(int width, int height);
    Texture(const Texture& other);              // a copy is a new texture with an id of its own
    Texture& operator=(const Texture& other);   // keeps this id, takes the pixels as a new version
    ~Texture();
    static std::shared_ptr<Texture> LoadFile(const std::string& path);   // PNG or JPEG; null on failure
    static std::shared_ptr<Texture> FromRGBA(int width, int height, std::vector<uint8_t> rgba);

    int width() const { return width_; }
    int height() const { return height_; }
    uint64_t id() const { return id_; }
    uint32_t version() const { return version_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    std::vector<uint8_t>& MutablePixels() { ++version_; return pixels_; }
    Color GetPixel(int x, int y) const;   // y from the top
    void SetPixel(int x, int y, Color c);
    bool SavePNG(const std::string& path) const;   // false (and the file untouched) on failure
    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    // Whether a texture with this id still exists. Back ends keep copies keyed by id and drop
    // those of dead textures without touching the (gone) object. Any thread.
    static bool IsAlive(uint64_t id);

private:
    int width_, height_;
    uint64_t id_;
    uint32_t version_ = 0;
    std::vector<uint8_t> pixels_;
    std::string name_;
};

// A rectangle of a texture, in pixels with y from the bottom as the engine's sprites have it,
// with a pivot (0..1) and a nine-slice border (left, bottom, right, top) in pixels.
struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;                     // pixels, origin lower-left of the texture
    Vector2 pivot{0.5f, 0.5f};
    float border[4] = {0, 0, 0, 0};
    bool HasBorder() const { return border[0] > 0 || border[1] > 0 || border[2] > 0 || border[3] > 0; }
    static std::shared_ptr<Sprite> Whole(std::shared_ptr<Texture> tex, std::string name = "");
};

}  // namespace engine
