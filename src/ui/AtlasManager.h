#pragma once
// Sprite atlases by name, loaded once from "Atlas/" + name (a texture and its sprite table), and
// their sprites by name. A missing atlas is logged once and stays missing. Main thread only.
//   image->sprite = AtlasManager::Instance().LoadSprite("Block", "Block_Normal");
#include <map>
#include <memory>
#include <string>

#include "core/Singleton.h"

namespace engine {
class SpriteAtlas;
struct Sprite;
}  // namespace engine

class AtlasManager : public Singleton<AtlasManager> {
public:
    std::map<std::string, std::shared_ptr<engine::SpriteAtlas>> spriteDic;

    // The sprite, or null when the atlas or the sprite is missing.
    std::shared_ptr<engine::Sprite> LoadSprite(const std::string& atlasName, const std::string& imgName);
    void Dispose() override { spriteDic.clear(); }
};
