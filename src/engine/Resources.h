#pragma once
// Built-in resources, loaded by path without extension from the assets' Resources folder
// ("Panel/SongItem", "Configs/PanelConfig", "Atlas/Block", "Audio/Click_002").
// Missing resources yield nothing; the callers log with their own texts. Main thread only.
#include <functional>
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
    // "path.png", decoded once and kept. One already decoding on a worker is waited for.
    static std::shared_ptr<Texture> LoadTexture(const std::string& path);
    // The same, decoded on a worker so the frame goes on: `done` gets the texture (null when
    // missing) on the main thread, at once when it is already kept, else in the pump of a later
    // frame. Asking again for a path on its way adds a listener, never a second decode.
    using TextureCallBack = std::function<void(const std::shared_ptr<Texture>&)>;
    static void LoadTextureAsync(const std::string& path, TextureCallBack done = {});
    // Hands finished decodes to their listeners; the engine calls it once a frame. Cheap when
    // nothing is on its way.
    static void PumpLoads();
    static bool LoadsPending();
    // The template "path.json" as a detached object tree (kept; callers copy it). Null when the
    // template is missing or does not parse (logged with the file and the place).
    static const SceneObject* LoadTemplate(const std::string& path);
    // Every resource path (without extension) below a folder, sorted.
    static std::vector<std::string> ListFolder(const std::string& folder);
    // Drops every cached resource (tests); decodes on their way are waited for and their
    // listeners dropped uncalled.
    static void ClearCache();

private:
#if defined(__EMSCRIPTEN__)
    // A picture not preloaded with the page: fetched from it, then loaded as usual; false when
    // there is no page to ask.
    static bool FetchFromPage(const std::string& path, TextureCallBack& done);
#endif
};

}  // namespace engine
