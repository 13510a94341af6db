#include "engine/Resources.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Texture.h"

namespace engine {
namespace {
struct Cache {
    std::map<std::string, std::shared_ptr<Texture>> textures;
    std::map<std::string, std::unique_ptr<SceneObject>> templates;
};
Cache& C() {
    static Cache c;
    return c;
}
}  // namespace

std::string Resources::FindFile(const std::string& path, const std::vector<std::string>& extensions) {
    if (path.empty() || path.find("..") != std::string::npos) return "";
    std::string base = Application::resourcesPath() + "/" + path;
    for (auto& ext : extensions)
        if (FileExists(base + ext)) return base + ext;
    return "";
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
    std::string file = FindFile(path, {".json", ".txt", ".bytes", ""});
    if (file.empty()) return std::nullopt;
    return ReadFile(file, FileLimit::Config);
}

std::shared_ptr<Texture> Resources::LoadTexture(const std::string& path) {
    auto& cache = C().textures;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    std::string file = FindFile(path, {".png", ".jpg"});
    if (file.empty()) return nullptr;
    auto tex = Texture::LoadFile(file);
    if (tex) cache.emplace(path, tex);
    return tex;
}

const SceneObject* Resources::LoadTemplate(const std::string& path) {
    auto& cache = C().templates;
    auto it = cache.find(path);
    if (it != cache.end()) return it->second.get();
    std::string file = FindFile(path, {".json"});
    if (file.empty()) return nullptr;
    auto text = ReadFile(file, FileLimit::Config);
    if (!text) return nullptr;
    std::string error;
    std::unique_ptr<SceneObject> tree = Template::Parse(*text, file, &error);
    if (!tree) {
        Log::Error(error);
        return nullptr;
    }
    const SceneObject* raw = tree.get();
    cache.emplace(path, std::move(tree));
    return raw;
}

std::vector<std::string> Resources::ListFolder(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path root = Application::resourcesPath();
    for (auto& entry : std::filesystem::directory_iterator(root / folder, ec)) {
        if (!entry.is_regular_file()) continue;
        auto rel = std::filesystem::relative(entry.path(), root, ec);
        rel.replace_extension();
        out.push_back(rel.generic_string());
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void Resources::ClearCache() {
    C().textures.clear();
    C().templates.clear();
}

}  // namespace engine
