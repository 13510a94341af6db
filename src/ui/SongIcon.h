#pragma once
// A song's own picture from the song atlas (the song table's `icon` names it). A row, the song
// card and the results show it over the plain note picture of their template; a sprite that is
// missing leaves the note showing and is logged once per name. Main thread only.
#include <string>

namespace engine {
class Image;
class SceneObject;
}  // namespace engine

// Shows `iconName` of the atlas "SongPanel" on `icon` and hides `note`, or, without such a
// sprite, hides `icon` and shows `note`. Either may be null.
void ShowSongIcon(engine::Image* icon, engine::SceneObject* note, const std::string& iconName);
