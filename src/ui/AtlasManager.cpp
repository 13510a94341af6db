/*
 * Finds a sprite by atlas and name, loading the atlas on its first use.
 */
#include "ui/AtlasManager.h"

#include "engine/Log.h"
#include "engine/SpriteAtlas.h"

std::shared_ptr<engine::Sprite> AtlasManager::LoadSprite(const std::string& atlasName, const std::string& imgName) {
    auto it = spriteDic.find(atlasName);
    if (it == spriteDic.end()) {
        auto atlas = engine::SpriteAtlas::Load("Atlas/" + atlasName);
        if (!atlas) engine::Log::Error("the atlas is missing: Atlas/" + atlasName);
        // A failed load is stored as null too, so later calls neither retry nor log again.
        it = spriteDic.emplace(atlasName, std::move(atlas)).first;
    }
    return it->second ? it->second->GetSprite(imgName) : nullptr;
}
