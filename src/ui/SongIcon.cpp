/*
 * Looks a song's sprite up in the atlas and shows either it or the fallback note, keeping the
 * names already warned about in one set shared by every call until a game reset empties it.
 */
#include "ui/SongIcon.h"

#include <set>

#include "engine/GlobalResets.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "ui/AtlasManager.h"

namespace {
// Rows are bound again on every scroll: one line per name is enough, once per game.
std::set<std::string>& Told() {
    static std::set<std::string> told;
    return told;
}
const engine::GlobalReset kReset{engine::ResetStage::State, [] { Told().clear(); }};
}  // namespace

void ShowSongIcon(engine::Image* icon, engine::SceneObject* note, const std::string& iconName) {
    // An empty name means no picture was asked for: the atlas is not searched and nothing is
    // logged.
    auto sprite = iconName.empty() ? nullptr : AtlasManager::Instance().LoadSprite("SongPanel", iconName);
    if (!sprite && !iconName.empty()) {
        if (Told().insert(iconName).second) engine::Log::Warning("the song icon is not in the atlas SongPanel, the note shows instead " + iconName);
    }
    if (icon) {
        icon->sprite = sprite;
        icon->SetEnabled(sprite != nullptr);
    }
    if (note) note->SetActive(sprite == nullptr);
}
