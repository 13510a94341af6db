/*
 * Holds RGBA images in memory and reads and writes them as image files. Each Texture takes a fresh
 * id when constructed and gives it up when destroyed, and a set of live ids behind a mutex answers
 * IsAlive. The id tells a back end which texture its copy belongs to, the version whether that
 * copy is current. Assignment and SetPixel therefore raise the version, while LoadFile and
 * FromRGBA fill a texture no one else has seen and leave it at 0.
 */
#include "engine/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Object.h"

namespace engine {
namespace {
std::atomic<uint64_t> g_nextTextureId{1};

// Ids of the textures that exist, so back ends can drop their copies of dead ones.
struct LiveIds {
    std::mutex mutex;
    std::unordered_set<uint64_t> ids;
};
LiveIds& Live() {
    static LiveIds* live = new LiveIds;   // never destroyed: textures may outlive static teardown
    return *live;
}
// Ids rise from 1 and are not reused, so a copy kept for a dead texture cannot be taken for that
// of a newer one.
uint64_t NewId() {
    uint64_t id = g_nextTextureId++;
    LiveIds& live = Live();
    std::lock_guard lock(live.mutex);
    live.ids.insert(id);
    return id;
}
}  // namespace

// Negative sizes become 0 first, as the cast to size_t would make them huge. A 2 x 3 texture gets
// 24 zero bytes, transparent black. pixels_ must stay declared after width_ and height_, which
// size it.
Texture::Texture(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0), id_(NewId()),
      pixels_(size_t(width_) * size_t(height_) * 4, 0) {}

// Declaring the copy operations leaves the class without a move constructor, so std::move copies
// too, and each object has an id of its own for the destructor to erase.
Texture::Texture(const Texture& other)
    : width_(other.width_), height_(other.height_), id_(NewId()), pixels_(other.pixels_), name_(other.name_) {}

Texture& Texture::operator=(const Texture& other) {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        pixels_ = other.pixels_;
        name_ = other.name_;
        ++version_;
    }
    return *this;
}

Texture::~Texture() {
    LiveIds& live = Live();
    std::lock_guard lock(live.mutex);
    live.ids.erase(id_);
}

bool Texture::IsAlive(uint64_t id) {
    LiveIds& live = Live();
    std::lock_guard lock(live.mutex);
    return live.ids.count(id) != 0;
}

std::shared_ptr<Texture> Texture::LoadFile(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        Log::Error("cannot load texture " + path + ": " + IMG_GetError());
        return nullptr;
    }
    // RGBA32 means the bytes R, G, B, A in memory on any machine, the layout of pixels_. The
    // result is a new surface, so the loaded one is freed at once either way.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        Log::Error("cannot convert texture " + path + ": " + SDL_GetError());
        return nullptr;
    }
    auto tex = std::make_shared<Texture>(rgba->w, rgba->h);
    std::vector<uint8_t>& px = tex->pixels_;
    const size_t row = size_t(rgba->w) * 4;
    SDL_LockSurface(rgba);
    // SDL may pad its rows, so the pitch can exceed width * 4; copying row by row drops the
    // padding.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&px[size_t(y) * row], static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch), row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return tex;
}

// The length must be width * height * 4, so 16 bytes for 2 x 2. A buffer of another length is
// ignored and the texture stays transparent.
std::shared_ptr<Texture> Texture::FromRGBA(int width, int height, std::vector<uint8_t> rgba) {
    auto t = std::make_shared<Texture>(width, height);
    if (rgba.size() == t->pixels_.size()) t->pixels_ = std::move(rgba);
    return t;
}

Color Texture::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
    // In a texture 4 wide, the pixel at x 1, y 2 starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return Color::FromRGBA8(p[0], p[1], p[2], p[3]);
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    // Adding 0.5 makes the cast round: 0.5 becomes 127.5 + 0.5 = 128.
    auto to8 = [](float v) { return uint8_t(Clamp01(v) * 255.f + 0.5f); };
    p[0] = to8(c.r); p[1] = to8(c.g); p[2] = to8(c.b); p[3] = to8(c.a);
    ++version_;
}

bool Texture::SavePNG(const std::string& path) const {
    // MutablePixels hands out the vector itself, so its length is checked again before SDL reads
    // from it.
    if (width_ <= 0 || height_ <= 0 || pixels_.size() != size_t(width_) * size_t(height_) * 4) {
        Log::Error("cannot save an empty texture as " + path);
        return false;
    }
    // The surface borrows the pixels without copying them, and saving only reads them, hence the
    // const_cast. Freeing it leaves pixels_ alone.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels_.data()), width_, height_, 32,
                                                        width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        Log::Error("cannot save texture " + path + ": " + SDL_GetError());
        return false;
    }
    // Written to a fresh temporary file beside the target (never a planted link) and renamed
    // over it, so a failed write never leaves half a file.
    TempFile tmp;
    std::string error;
    if (!tmp.Create(path, &error)) {
        SDL_FreeSurface(s);
        Log::Error("cannot save texture " + path + ": " + error);
        return false;
    }
    bool ok = IMG_SavePNG(s, tmp.name().c_str()) == 0;
    SDL_FreeSurface(s);
    if (!ok) {
        Log::Error("cannot save texture " + path + ": " + IMG_GetError());
        return false;
    }
    if (!tmp.Commit(false, &error)) {
        Log::Error("cannot save texture " + path + ": " + error);
        return false;
    }
    return true;
}

std::shared_ptr<Sprite> Sprite::Whole(std::shared_ptr<Texture> tex, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    // The size is read before `tex` is moved away. A null texture leaves the rect at its default.
    if (tex) s->rect = {0, 0, float(tex->width()), float(tex->height())};
    s->texture = std::move(tex);
    return s;
}

}  // namespace engine
