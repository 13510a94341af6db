/*
 * Builds a named set of sprites from a picture and the JSON table loaded under the same path, then
 * serves them by name; loading gives null when either is missing or the table is damaged.
 */
#include "engine/SpriteAtlas.h"

#include <nlohmann/json.hpp>

#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/Resources.h"

namespace engine {

std::shared_ptr<SpriteAtlas> SpriteAtlas::Load(const std::string& path) {
    auto tex = Resources::LoadTexture(path);
    auto table = Resources::LoadText(path);
    if (!tex || !table) return nullptr;
    // Starts as discarded, so a table nested too deeply fails the same test as one that does not
    // parse.
    nlohmann::json doc = nlohmann::json(nlohmann::json::value_t::discarded);
    if (JsonDepthWithin(*table)) doc = nlohmann::json::parse(*table, nullptr, false);
    if (doc.is_discarded() || !doc.contains("sprites") || !doc["sprites"].is_array()) {
        Log::Error("the atlas table is damaged: " + path);
        return nullptr;
    }
    auto atlas = std::make_shared<SpriteAtlas>();
    atlas->name_ = path.substr(path.rfind('/') + 1);
    atlas->texture_ = tex;
    // A value of the wrong type throws, and the whole atlas is given up, not just that entry.
    try {
    for (auto& s : doc["sprites"]) {
        if (!s.is_object() || !s.contains("name")) continue;
        auto sp = std::make_shared<Sprite>();
        sp->name = s.value("name", "");
        sp->texture = tex;
        float x = s.value("x", 0.f), y = s.value("y", 0.f), w = s.value("w", 0.f), h = s.value("h", 0.f);
        // The y axis is flipped here: with a texture height of 256, y = 10 and h = 40 give 206.
        sp->rect = {x, float(tex->height()) - y - h, w, h};
        if (s.contains("border") && s["border"].is_array() && s["border"].size() == 4)
            for (int i = 0; i < 4; ++i) sp->border[i] = s["border"][size_t(i)].get<float>();
        if (s.contains("pivot") && s["pivot"].is_array() && s["pivot"].size() == 2)
            sp->pivot = {s["pivot"][0].get<float>(), s["pivot"][1].get<float>()};
        // A repeated name replaces the earlier sprite.
        atlas->sprites_[sp->name] = sp;
    }
    } catch (const nlohmann::json::exception& e) {
        Log::Error("the atlas table is damaged: " + path + ": " + e.what());
        return nullptr;
    }
    return atlas;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second;
}

}  // namespace engine
