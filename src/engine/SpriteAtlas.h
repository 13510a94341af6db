#pragma once
// A sprite atlas: one texture and its sprite table, from "<path>.png" and "<path>.json"
// ({"sprites": [{"name", "x", "y", "w", "h", "border": [l, b, r, t], "pivot": [x, y]}]},
// pixel rectangles with y from the top of the texture, as packers write them).
#include <map>
#include <memory>
#include <string>

#include "engine/Texture.h"

namespace engine {

class SpriteAtlas {
public:
    // Null when the texture or the table is missing or damaged (logged with the file).
    static std::shared_ptr<SpriteAtlas> Load(const std::string& resourcePath);
    std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
    size_t spriteCount() const { return sprites_.size(); }
    const std::string& name() const { return name_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }

private:
    std::string name_;
    std::shared_ptr<Texture> texture_;
    std::map<std::string, std::shared_ptr<Sprite>> sprites_;
};

}  // namespace engine
