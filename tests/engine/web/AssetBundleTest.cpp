/*
 * Builds bundles in memory, reads them back and checks that damaged ones are refused with an exact
 * reason. A bundle is a signature, a four-byte index length, a JSON index of names and sizes, then
 * the asset bytes. A manifest travels as an ordinary asset inside a bundle and tells which other
 * bundles a given one needs.
 */
#include "engine/web/AssetBundle.h"

#include <gtest/gtest.h>

using engine::AssetBundle;
using engine::AssetBundleManifest;

namespace {

TEST(AssetBundleTest, BuildAndReadBack) {
    // The length is spelled out for bin because a plain literal would end at its leading zero
    // byte.
    std::string file = AssetBundle::Build("ui", {{"Panel/Main", "{\"name\":\"Main\"}"}, {"empty", ""},
                                                 {"bin", std::string("\0\1\2", 3)}});
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(file, &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->name(), "ui");
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"Panel/Main", "empty", "bin"}));
    EXPECT_EQ(bundle->LoadAssetBytes("Panel/Main"), "{\"name\":\"Main\"}");
    EXPECT_EQ(bundle->LoadAssetBytes("empty"), "");
    EXPECT_EQ(bundle->LoadAssetBytes("bin"), std::string_view("\0\1\2", 3));
    // A missing name tests false, unlike the asset of zero length above, which is found and
    // compares equal to an empty string.
    EXPECT_FALSE(bundle->LoadAssetBytes("missing"));
    EXPECT_FALSE(bundle->LoadManifest(&error));
    EXPECT_EQ(error, "the bundle has no asset AssetBundleManifest");
    bundle->Unload();
    EXPECT_FALSE(bundle->Contains("bin"));
}

TEST(AssetBundleTest, DamagedFilesAreRefusedWithAReason) {
    std::string good = AssetBundle::Build("ui", {{"a", "hello"}, {"b", "world"}});
    // Puts a chosen index behind a correct signature and length, so that a case fails on its index
    // alone. The length goes low byte first: {nope has 5 characters and gives 5, 0, 0, 0.
    auto withIndex = [](const std::string& index, const std::string& tail) {
        std::string out = "VMBNDL1\n";
        for (int i = 0; i < 4; ++i) out += char((index.size() >> (8 * i)) & 0xff);
        return out + index + tail;
    };
    // The good file ends in helloworld, so cutting 3 bytes leaves b short and a whole. The
    // duplicate case supplies xy, one byte per entry, so only the repeated name is wrong.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "not an asset bundle"},
        {"another format", "PK\3\4" + good.substr(4), "not an asset bundle"},
        {"cut in the index", good.substr(0, 20), "the index runs past the end"},
        {"cut in the assets", good.substr(0, good.size() - 3), "asset b runs past the end"},
        {"bytes after the assets", good + "x", "bytes left after the last asset"},
        {"index not JSON", withIndex("{nope", ""), "the index is not JSON"},
        {"no asset list", withIndex(R"({"name":"ui"})", ""), "the index lacks its name or assets"},
        {"negative size", withIndex(R"({"name":"ui","assets":[{"name":"a","size":-1}]})", ""),
         "an asset entry lacks its name or size"},
        {"twice the same name", withIndex(R"({"name":"ui","assets":[{"name":"a","size":1},{"name":"a","size":1}]})", "xy"),
         "asset a appears twice"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(AssetBundle::LoadFromMemory(c.bytes, &error));
        EXPECT_EQ(error, std::string("damaged asset bundle: ") + c.reason);
    }
}

TEST(AssetBundleTest, ManifestListsBundlesAndEveryDependencyOnce) {
    std::string json = AssetBundleManifest::Build({{"screens", {"ui", "fonts"}},
                                                   {"ui", {"common"}},
                                                   {"fonts", {"common"}},
                                                   {"common", {"screens"}},   // a cycle back to the start
                                                   {"alone", {}}});
    auto bundle = AssetBundle::LoadFromMemory(AssetBundle::Build("Android", {{"AssetBundleManifest", json}}), nullptr);
    ASSERT_TRUE(bundle);
    auto manifest = bundle->LoadManifest();
    ASSERT_TRUE(manifest);
    // Sorted by name, not in the order given to Build.
    EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"alone", "common", "fonts", "screens", "ui"}));
    // Nearest first: the direct ui and fonts precede common, which both need but which is listed
    // once. Common leads back to screens, and the start itself is left out.
    EXPECT_EQ(manifest->GetAllDependencies("screens"), (std::vector<std::string>{"ui", "fonts", "common"}));
    EXPECT_EQ(manifest->GetAllDependencies("common"), (std::vector<std::string>{"screens", "ui", "fonts"}));
    EXPECT_TRUE(manifest->GetAllDependencies("alone").empty());
    // An unknown bundle gives the same empty list as one without dependencies.
    EXPECT_TRUE(manifest->GetAllDependencies("unknown").empty());

    std::string error;
    EXPECT_FALSE(AssetBundleManifest::Parse(R"({"bundles":{"a":"b"}})", &error));
    EXPECT_EQ(error, "damaged manifest: the dependencies of a are not a list");
    EXPECT_FALSE(AssetBundleManifest::Parse("[]", &error));
}

}  // namespace
