#include "engine/Texture.h"

#include "engine/Object.h"

namespace engine {
namespace {
uint64_t g_nextTextureId = 1;
}

Texture::Texture(int width, int height)
    : width_(width), height_(height), id_(g_nextTextureId++), pixels_(size_t(width) * size_t(height) * 4, 0) {}

std::shared_ptr<Texture> Texture::LoadFile(const std::string&) { return nullptr; }

std::shared_ptr<Texture> Texture::FromRGBA(int width, int height, std::vector<uint8_t> rgba) {
    auto t = std::make_shared<Texture>(width, height);
    if (rgba.size() == t->pixels_.size()) t->pixels_ = std::move(rgba);
    return t;
}

Color Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return Color::FromRGBA8(p[0], p[1], p[2], p[3]);
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    auto to8 = [](float v) { return uint8_t(Clamp01(v) * 255.f + 0.5f); };
    p[0] = to8(c.r); p[1] = to8(c.g); p[2] = to8(c.b); p[3] = to8(c.a);
    ++version_;
}

bool Texture::SavePNG(const std::string&) const { return false; }

std::shared_ptr<Sprite> Sprite::Whole(std::shared_ptr<Texture> tex, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    if (tex) s->rect = {0, 0, float(tex->width()), float(tex->height())};
    s->texture = std::move(tex);
    return s;
}

}  // namespace engine
