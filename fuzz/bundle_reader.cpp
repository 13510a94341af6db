// Fuzzes the asset-bundle reader and the manifest parser with the same bytes: a bundle that
// reads hands out every asset within its bytes, and a manifest answers dependency questions
// without looping on cycles.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/web/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto bundle = engine::AssetBundle::LoadFromMemory(bytes, &error)) {
        for (const auto& name : bundle->GetAllAssetNames()) {
            auto asset = bundle->LoadAssetBytes(name);
            if (!asset) __builtin_trap();   // a listed asset must be there
        }
        if (auto manifest = bundle->LoadManifest(&error))
            for (const auto& b : manifest->GetAllAssetBundles()) manifest->GetAllDependencies(b);
        bundle->Unload();
    }
    if (auto manifest = engine::AssetBundleManifest::Parse(std::string_view(bytes), &error))
        for (const auto& b : manifest->GetAllAssetBundles()) manifest->GetAllDependencies(b);
    return 0;
}
