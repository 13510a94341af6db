/*
 * Reads and writes the packed bundle format and the manifest stored inside one. LoadFromFile feeds
 * LoadFromMemory, which checks the whole index and records where each asset lies before it keeps
 * the bytes. Lookups then cut views out of that one buffer without copying, and LoadTemplate adds
 * a cache of parsed trees. Views and template pointers therefore last only until Unload or the end
 * of the bundle. AssetBundleManifest is a separate table that no longer needs the bundle once
 * parsed.
 */
#include "engine/web/AssetBundle.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <set>

#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"

namespace engine {
namespace {

// The array also holds the terminating zero, which is not part of the file; kMagicSize leaves it
// out.
constexpr char kMagic[] = "VMBNDL1\n";
constexpr size_t kMagicSize = 8;

// Callers may pass a null `error` when they do not want the reason.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

// Defined here, where SceneObject is a complete type, because destroying the unique_ptrs in
// templates_ needs its destructor.
AssetBundle::~AssetBundle() = default;

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string* error) {
    auto fail = [&](const std::string& text) {
        Fail(error, "damaged asset bundle: " + text);
        return nullptr;
    };
    // The size is tested first, so that the comparison and the four length bytes below stay inside
    // the buffer.
    if (bytes.size() < kMagicSize + 4 || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return fail("not an asset bundle");
    // Read as unsigned: a plain char of 0x80 or more can be negative and would spoil the shifts
    // below.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + kMagicSize;
    // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300.
    size_t indexSize = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
    size_t indexStart = kMagicSize + 4;
    // Compared by subtraction, which cannot wrap after the size test above, whereas adding a huge
    // indexSize to indexStart could.
    if (indexSize > bytes.size() - indexStart) return fail("the index runs past the end");
    if (std::string why; !JsonDepthWithin(std::string_view(bytes).substr(indexStart, indexSize), &why))
        return fail("the index is " + why);
    // The last argument turns exceptions off; bad JSON comes back as a discarded value.
    auto index = nlohmann::json::parse(bytes.begin() + long(indexStart),
                                       bytes.begin() + long(indexStart + indexSize), nullptr, false);
    if (index.is_discarded() || !index.is_object()) return fail("the index is not JSON");
    auto nameIt = index.find("name");
    auto assetsIt = index.find("assets");
    if (nameIt == index.end() || !nameIt->is_string() || assetsIt == index.end() || !assetsIt->is_array())
        return fail("the index lacks its name or assets");

    std::shared_ptr<AssetBundle> bundle(new AssetBundle());
    bundle->name_ = nameIt->get<std::string>();
    // The index gives only sizes, so offsets are running sums from the start of the file. With a
    // 100-byte index, assets of 10 and 20 bytes start at 112 and 122, and the file must end at
    // 142.
    size_t offset = indexStart + indexSize;
    for (const auto& a : *assetsIt) {
        // The unsigned test turns down negative and fractional sizes before they are read as
        // uint64_t.
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("size") ||
            !a["size"].is_number_unsigned())
            return fail("an asset entry lacks its name or size");
        std::string name = a["name"].get<std::string>();
        uint64_t size = a["size"].get<uint64_t>();
        // `offset` never passes bytes.size(), so the subtraction cannot wrap. The test comes
        // before the size is narrowed to size_t.
        if (size > bytes.size() - offset) return fail("asset " + name + " runs past the end");
        if (!bundle->entries_.emplace(name, Entry{offset, size_t(size)}).second)
            return fail("asset " + name + " appears twice");
        bundle->order_.push_back(std::move(name));
        offset += size_t(size);
    }
    if (offset != bytes.size()) return fail("bytes left after the last asset");
    // The bytes move in last. The entries hold offsets rather than pointers, so they stay right
    // when the string moves.
    bundle->data_ = std::move(bytes);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path, std::string* error) {
    std::string why;
    auto bytes = ReadFile(path, FileLimit::Bundle, &why);
    if (!bytes) {
        Fail(error, "cannot read " + path + ": " + why);
        return nullptr;
    }
    return LoadFromMemory(std::move(*bytes), error);
}

// Names must differ, as LoadFromMemory refuses a repeated one, and must be valid UTF-8, or dump
// throws.
std::string AssetBundle::Build(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& assets) {
    nlohmann::json index;
    index["name"] = name;
    index["assets"] = nlohmann::json::array();
    for (auto& [assetName, bytes] : assets)
        index["assets"].push_back({{"name", assetName}, {"size", bytes.size()}});
    std::string text = index.dump();
    std::string out(kMagic, kMagicSize);
    uint32_t n = uint32_t(text.size());
    for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xff);
    out += text;
    // The bytes must follow in index order with nothing between them, because the loader works out
    // each position from the sizes before it.
    for (auto& a : assets) out += a.second;
    return out;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const { return order_; }

bool AssetBundle::Contains(const std::string& assetName) const { return entries_.count(assetName) > 0; }

// Nothing is returned for an unknown name only; an asset of zero bytes gives an empty view.
std::optional<std::string_view> AssetBundle::LoadAssetBytes(const std::string& assetName) const {
    auto it = entries_.find(assetName);
    if (it == entries_.end()) return std::nullopt;
    return std::string_view(data_).substr(it->second.offset, it->second.size);
}

std::shared_ptr<AssetBundleManifest> AssetBundle::LoadManifest(std::string* error) const {
    auto bytes = LoadAssetBytes(kManifestAsset);
    if (!bytes) {
        Fail(error, std::string("the bundle has no asset ") + kManifestAsset);
        return nullptr;
    }
    return AssetBundleManifest::Parse(*bytes, error);
}

// The tree stays owned by templates_. A missing asset or failed parse is not remembered, so the
// next call tries again.
const SceneObject* AssetBundle::LoadTemplate(const std::string& assetName) {
    auto cached = templates_.find(assetName);
    if (cached != templates_.end()) return cached->second.get();
    auto bytes = LoadAssetBytes(assetName);
    if (!bytes) return nullptr;
    std::string error;
    auto tree = Template::Parse(std::string(*bytes), name_ + "/" + assetName, &error);
    if (!tree) return nullptr;
    // Taken before the move; the tree itself stays at the same address when its unique_ptr goes
    // into the map.
    const SceneObject* raw = tree.get();
    templates_.emplace(assetName, std::move(tree));
    return raw;
}

void AssetBundle::Unload() {
    templates_.clear();
    entries_.clear();
    order_.clear();
    // Swapping with an empty string gives the buffer back, where clear() could keep its capacity.
    std::string().swap(data_);
}

// ---- AssetBundleManifest ----

std::shared_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json, std::string* error) {
    auto bad = [&](const std::string& text) {
        Fail(error, "damaged manifest: " + text);
        return nullptr;
    };
    if (std::string why; !JsonDepthWithin(json, &why)) return bad(why);
    auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return bad("not JSON");
    auto it = doc.find("bundles");
    if (it == doc.end() || !it->is_object()) return bad("no bundle table");
    auto manifest = std::make_shared<AssetBundleManifest>();
    for (auto& [bundle, deps] : it->items()) {
        if (!deps.is_array()) return bad("the dependencies of " + bundle + " are not a list");
        // Creates the entry even when the list is empty, so that a bundle without dependencies is
        // still listed by GetAllAssetBundles.
        auto& list = manifest->deps_[bundle];
        for (auto& d : deps) {
            if (!d.is_string()) return bad("a dependency of " + bundle + " is not a name");
            list.push_back(d.get<std::string>());
        }
    }
    return manifest;
}

std::string AssetBundleManifest::Build(const std::map<std::string, std::vector<std::string>>& dependencies) {
    nlohmann::json doc;
    // Set up as an object first, so an empty map still writes a table that Parse accepts.
    doc["bundles"] = nlohmann::json::object();
    for (auto& [bundle, deps] : dependencies) doc["bundles"][bundle] = deps;
    return doc.dump();
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    for (auto& [name, deps] : deps_) out.push_back(name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
    auto it = deps_.find(bundle);
    return it == deps_.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
    std::vector<std::string> out;
    // Starting with the bundle itself keeps it out of its own result when a cycle leads back. If
    // ui needs common and fonts, and common needs base and ui, then ui gives common, fonts, base.
    std::set<std::string> seen{bundle};
    // Breadth first from the bundle itself: direct dependencies come before theirs.
    std::vector<std::string> queue{bundle};
    // The queue grows while it is walked, so its size is read again on each pass; `seen` bounds
    // it, as each name enters once.
    for (size_t i = 0; i < queue.size(); ++i) {
        std::string from = queue[i];
        for (auto& d : GetDirectDependencies(from))
            if (seen.insert(d).second) {
                out.push_back(d);
                queue.push_back(d);
            }
    }
    return out;
}

}  // namespace engine
