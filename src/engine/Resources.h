#pragma once
// Built-in resources, loaded by path without extension from the assets' Resources folder
// ("Panel/SongItem", "Configs/PanelConfig", "Atlas/Block", "Audio/Click_002").
// Missing resources yield nothing; the callers log with their own texts. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Texture;
class SceneObject;

class Resources {
public:
    // The file behind a path: the first of path + each extension that exists, or "".
    static std::string FindFile(const std::string& path, const std::vector<std::string>& extensions);
    // Raw bytes of "path.json", "path.txt", "path.bytes" or "path" itself.
    static std::optional<std::string> LoadText(const std::string& path);
    // "path.png", decoded once and kept.
    static std::shared_ptr<Texture> LoadTexture(const std::string& path);
    // The template "path.json" as a detached object tree (kept; callers copy it). Null when the
    // template is missing or does not parse (logged with the file and the place).
    static const SceneObject* LoadTemplate(const std::string& path);
    // Every resource path (without extension) below a folder, sorted.
    static std::vector<std::string> ListFolder(const std::string& folder);
    // Drops every cached resource (tests).
    static void ClearCache();
};

}  // namespace engine
