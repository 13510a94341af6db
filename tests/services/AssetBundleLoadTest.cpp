/*
 * Writes small bundle files under the persistent data path and checks what AssetBundleManager
 * makes of them: with a manifest, without one, cut short, missing, and through requests. Files
 * have to be on disk before Initialize runs, because that call reads the manifest and fills the
 * dependency lists that later loads follow. The tests then look at the bundle handed to the
 * callback, at the manager's dictionaries and at the log.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/web/AssetBundle.h"
#include "services/AssetBundleManager.h"
#include "services/ServiceTestSupport.h"

using engine::AssetBundle;
using engine::AssetBundleManifest;
using engine::Application;

namespace {

class AssetBundleLoadTest : public ::testing::Test {
protected:
    // Runs after the host member is built, so the switch is not undone by the host's start.
    // Folder() spells out Android and only fits while this platform is set.
    void SetUp() override { Application::SetPlatform(engine::RuntimePlatform::Android); }
    void TearDown() override { Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer); }
    std::string Folder() { return Application::persistentDataPath() + "/AssetBundles/Android/"; }
    // The asset's content is made from its name, so "Panel/Main" holds "bytes of Panel/Main" and a
    // mix-up between bundles would show.
    void WriteBundle(const std::string& name, const std::string& asset) {
        ASSERT_TRUE(engine::MakeDirectories(Folder()));
        ASSERT_TRUE(testweb::WriteFile(Folder() + name, AssetBundle::Build(name, {{asset, "bytes of " + asset}})));
    }
    void WriteManifest() {
        // ui names only common, and common names base, so ui needs base indirectly.
        std::string manifest = AssetBundleManifest::Build({{"ui", {"common"}}, {"common", {"base"}}, {"base", {}}});
        ASSERT_TRUE(engine::MakeDirectories(Folder()));
        // The manifest is itself an asset, packed in a bundle named after the platform folder.
        ASSERT_TRUE(testweb::WriteFile(Folder() + "Android", AssetBundle::Build("Android", {{"AssetBundleManifest", manifest}})));
    }
    AssetBundleManager& abm() { return AssetBundleManager::Instance(); }
    TestHost t;
};

TEST_F(AssetBundleLoadTest, ABundleComesWithEveryBundleItNeeds) {
    WriteManifest();
    WriteBundle("ui", "Panel/Main");
    WriteBundle("common", "Atlas/Common");
    WriteBundle("base", "Fonts/Base");
    abm().Initialize();
    ASSERT_TRUE(abm().assetBundleManifest);
    // The list holds indirect needs too: base is there although the manifest gives ui only common.
    EXPECT_EQ(abm().dependencieDic["ui"], (std::vector<std::string>{"common", "base"}));

    std::shared_ptr<AssetBundle> got;
    // The callback has to run within the call, since got is checked without stepping the host.
    abm().LoadAssetBundle("ui", Delegate<std::shared_ptr<AssetBundle>>([&](std::shared_ptr<AssetBundle> b) { got = b; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got->LoadAssetBytes("Panel/Main"), "bytes of Panel/Main");
    EXPECT_EQ(abm().assetBundleDic.count("common"), 1u);
    EXPECT_EQ(abm().assetBundleDic.count("base"), 1u);

    // Loaded once: a second ask gets the same bundle.
    std::shared_ptr<AssetBundle> again;
    abm().LoadAssetBundle("ui", Delegate<std::shared_ptr<AssetBundle>>([&](std::shared_ptr<AssetBundle> b) { again = b; }));
    EXPECT_EQ(again, got);
}

TEST_F(AssetBundleLoadTest, WithoutAManifestBundlesLoadAlone) {
    WriteBundle("ui", "Panel/Main");
    abm().Initialize();
    // The text is compared with the manager's wording, spelling included, so both must change
    // together.
    EXPECT_TRUE(t.log().Has(engine::LogType::Error, "initlize failed the mainfest is none"));
    std::shared_ptr<AssetBundle> got;
    abm().LoadAssetBundle("ui", Delegate<std::shared_ptr<AssetBundle>>([&](std::shared_ptr<AssetBundle> b) { got = b; }));
    ASSERT_TRUE(got);
    // With no dependency list to follow, ui is the one bundle held.
    EXPECT_EQ(abm().assetBundleDic.size(), 1u);
}

TEST_F(AssetBundleLoadTest, ADamagedOrMissingBundleGivesNothingAndALogLine) {
    ASSERT_TRUE(engine::MakeDirectories(Folder()));
    std::string good = AssetBundle::Build("ui", {{"Panel/Main", std::string(100, 'x')}});
    // Ten bytes are missing from the end, so the file exists but is incomplete.
    ASSERT_TRUE(testweb::WriteFile(Folder() + "ui", good.substr(0, good.size() - 10)));
    for (const char* name : {"ui", "missing"}) {
        bool called = false;
        std::shared_ptr<AssetBundle> got;
        abm().LoadAssetBundle(name, Delegate<std::shared_ptr<AssetBundle>>([&](std::shared_ptr<AssetBundle> b) {
                                  called = true;
                                  got = b;
                              }));
        // A failed load still answers, with null, so a caller waiting for it can go on.
        EXPECT_TRUE(called) << name;
        EXPECT_FALSE(got) << name;
        EXPECT_TRUE(t.log().HasPrefix(engine::LogType::Error, std::string("the asset bundle is not exist: ") + name)) << name;
    }
    // A failed name must leave no entry behind.
    EXPECT_TRUE(abm().assetBundleDic.empty());
}

TEST_F(AssetBundleLoadTest, ManifestsAndBundlesAlsoArriveThroughRequests) {
    WriteManifest();
    DownObjectPtr manifest, bundle;
    // One file is read in two ways: by plain path as a manifest, then by file address as an
    // ordinary bundle.
    abm().DownLoadAsset(Folder() + "Android", engine::WebRequest::Kind::Manifest,
                        ObjectCallBack([&](DownObjectPtr o) { manifest = o; }));
    abm().DownLoadAsset("file://" + Folder() + "Android", engine::WebRequest::Kind::AssetBundle,
                        ObjectCallBack([&](DownObjectPtr o) { bundle = o; }));
    ASSERT_TRUE(svctest::StepUntil(t, [&] { return manifest && bundle; }));
    ASSERT_TRUE(manifest->manifest);
    // The three are ui, common and base.
    EXPECT_EQ(manifest->manifest->GetAllAssetBundles().size(), 3u);
    ASSERT_TRUE(bundle->assetBundle);
    EXPECT_TRUE(bundle->assetBundle->Contains("AssetBundleManifest"));
}

}  // namespace
