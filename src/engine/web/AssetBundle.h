#pragma once
// Asset bundles: named assets (bytes: templates, tables, pictures) packed into one file, and the
// manifest bundle that lists every bundle with its dependencies.
//
// File layout (little-endian):
//   "VMBNDL1\n"                        8 bytes
//   index length N                     4 bytes, unsigned
//   index                              N bytes of JSON: {"name": "ui", "assets":
//                                      [{"name": "Panel/Main", "size": 1234}, ...]}
//   asset bytes                        each asset in index order, exactly the sizes given
// The manifest is a bundle holding the asset "AssetBundleManifest":
//   {"bundles": {"ui": ["common"], "common": []}}   (direct dependencies per bundle)
//
// Reading checks every size against the file; a damaged file gives null and a reason.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class SceneObject;
class AssetBundleManifest;

class AssetBundle {
public:
    ~AssetBundle();
    // Any thread. The bundle keeps `bytes` as its storage.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string* error);
    // Reads the whole file on the calling thread.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path, std::string* error);
    // The file for a bundle of these assets, in this order.
    static std::string Build(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& assets);

    const std::string& name() const { return name_; }
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(const std::string& assetName) const;
    std::optional<std::string_view> LoadAssetBytes(const std::string& assetName) const;
    // The asset "AssetBundleManifest" read as a manifest; null with `error` when missing or bad.
    std::shared_ptr<AssetBundleManifest> LoadManifest(std::string* error = nullptr) const;
    // The asset parsed as a template, parsed once and kept (callers copy it). Null when missing
    // or not a template. Main thread only.
    const SceneObject* LoadTemplate(const std::string& assetName);

    // Lets go of the bytes and parsed templates; the bundle holds nothing afterwards.
    void Unload();

    static constexpr const char* kManifestAsset = "AssetBundleManifest";

private:
    AssetBundle() = default;
    struct Entry {
        size_t offset, size;
    };
    std::string name_;
    std::string data_;
    std::map<std::string, Entry> entries_;
    std::vector<std::string> order_;
    std::map<std::string, std::unique_ptr<SceneObject>> templates_;
};

class AssetBundleManifest {
public:
    // Any thread. Null with `error` when the JSON does not have the shape above.
    static std::shared_ptr<AssetBundleManifest> Parse(std::string_view json, std::string* error);
    static std::string Build(const std::map<std::string, std::vector<std::string>>& dependencies);

    std::vector<std::string> GetAllAssetBundles() const;   // sorted
    std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
    // Every bundle `bundle` needs, directly or through others, each once, nearest first;
    // cycles are cut. Empty for an unknown bundle.
    std::vector<std::string> GetAllDependencies(const std::string& bundle) const;

private:
    std::map<std::string, std::vector<std::string>> deps_;
};

}  // namespace engine
