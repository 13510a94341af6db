/*
 * Checks what one frame of the startup scene leaves behind: the shared references in Common, the
 * application settings, the canvas scaling for different screens, and the song folder. Common and
 * Game hold this state statically, so the tests step a TestHost first and then read the results
 * through those statics. A further test adds the startup scene a second time and expects the first
 * copy to stay in charge.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "core/Common.h"
#include "core/Game.h"
#include "core/MonoUpdateManager.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Template.h"
#include "engine/ui/Canvas.h"
#include "support/TestHost.h"

using namespace engine;

// One screen size with the scaling expected for it. For 1536x2048 the width over height is 0.75;
// divided by the 0.5625 of 1080x1920 that gives an aspect of 1.3333, and 1080 and 1920 times that
// give a background of 1440 by 2560. A taller screen uses the inverse ratio: 2400/1080 over
// 1920/1080 is 1.25.
struct AspectCase {
    int w, h;
    float match, aspect, bgW, bgH;
};

class StartupAspect : public ::testing::TestWithParam<AspectCase> {};

TEST_P(StartupAspect, ScalesCanvasesAndBackground) {
    const AspectCase c = GetParam();
    TestHost t({true, c.w, c.h, ""});
    t.Step();
    for (SceneObject* layer : {Common::FirstLayerObj(), Common::SecondLayerObj(), Common::ThirdLayerObj()}) {
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->GetComponent<Canvas>()->matchWidthOrHeight, c.match);
    }
    // The expected ratio is a rounded decimal (1.3333 for 4/3), so it is compared with a
    // tolerance.
    EXPECT_NEAR(Common::AspectRatio, c.aspect, 1e-3);
    SceneObject* bg = Common::SceneTrans()->gameObject()->Find("BG");
    ASSERT_NE(bg, nullptr);
    EXPECT_NEAR(bg->transform()->sizeDelta().x, c.bgW, 0.5);
    EXPECT_NEAR(bg->transform()->sizeDelta().y, c.bgH, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Screens, StartupAspect,
                         ::testing::Values(AspectCase{1080, 1920, 1, 1, 1080, 1920},       // exactly 9:16
                                           AspectCase{1080, 2400, 0, 1.25f, 1350, 2400},   // taller
                                           AspectCase{1536, 2048, 1, 1.3333f, 1440, 2560}  // wider
                                           ),
                         [](const ::testing::TestParamInfo<AspectCase>& info) {
                             // The size becomes the test's name suffix, such as 1080x2400. Google
                             // Test needs suffixes to be unique and free of punctuation, so two
                             // cases may not share a size.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

TEST(Startup, FindsEveryRootAndStartsTheRegistryFirst) {
    TestHost t;
    t.Step();
    EXPECT_EQ(Common::MainObj()->name(), "Game");
    EXPECT_EQ(Common::FirstLayerObj()->Path(), "Game/UIRoot/FirstLayer");
    EXPECT_EQ(Common::SecondLayerObj()->Path(), "Game/UIRoot/SecondLayer");
    EXPECT_EQ(Common::ThirdLayerObj()->Path(), "Game/UIRoot/ThirdLayer");
    EXPECT_EQ(Common::SceneTrans()->gameObject()->Path(), "Game/UIRoot/FirstLayer/Scene");
    EXPECT_NE(Common::SceneTrans()->gameObject()->Find("DeadLine"), nullptr);
    EXPECT_EQ(Common::EffectTrans()->gameObject()->Path(), "Game/UIRoot/SecondLayer/Effects");
    EXPECT_EQ(Common::BlockTrans()->gameObject()->Path(), "Game/UIRoot/FirstLayer/Tiles");
    EXPECT_NE(Common::UICamera(), nullptr);
    EXPECT_NE(Common::BGAudioSource(), nullptr);
    EXPECT_NE(Common::ClipAudioSource(), nullptr);
    EXPECT_NE(Common::AudioClipSource(), nullptr);
    EXPECT_NE(Common::AuditionClipSource(), nullptr);
    for (const char* p : {"Game/Audio/BGMAudio", "Game/Audio/ClipAudio", "Game/Audio/SoundAudio", "Game/Audio/Audio"})
        EXPECT_NE(Scene::Get().Find(p), nullptr) << p;
    EXPECT_TRUE(Application::runInBackground);
    EXPECT_EQ(Application::sleepTimeout, Application::kSleepNever);
    EXPECT_TRUE(Application::multiTouchEnabled);
    EXPECT_EQ(Application::targetFrameRate, 90);
    EXPECT_TRUE(MonoUpdateManager::Exists());
}

TEST(Startup, ASecondRootDestroysItselfAndStartsNothing) {
    TestHost t;
    t.Step();
    auto text = Resources::LoadText("Scenes/Startup");
    ASSERT_TRUE(text);
    std::string error;
    auto second = Template::Parse(*text, "Scenes/Startup", &error);
    ASSERT_TRUE(second) << error;
    Scene::Get().AddRoot(std::move(second));
    // Two frames give the copy time to start, notice the first root and be removed, since
    // destruction only takes effect at the end of a frame.
    t.Step(2);
    int games = 0, registries = 0;
    for (auto& r : Scene::Get().roots()) {
        games += r->name() == "Game";
        registries += r->name() == "MonoUpdateManager";
    }
    EXPECT_EQ(games, 1);
    EXPECT_EQ(registries, 1);
    EXPECT_TRUE(Game::InitState);
    // With a single root named Game left, Find can only return the survivor, so this shows that
    // the copy did not leave its own object in Common.
    EXPECT_EQ(Common::MainObj(), Scene::Get().Find("Game"));
}

TEST(Startup, PersistentSongPathCreatesTheFolder) {
    TestHost t({false, 1080, 1920, ""});
    std::string song = Application::persistentDataPath() + "/Song";
    // The folder must be absent first, or the check after the call would not show that asking for
    // the path is what creates it. The returned path is a pattern that keeps {0} unfilled.
    EXPECT_FALSE(std::filesystem::exists(song));
    EXPECT_EQ(Common::ApplicationPersistentPath(), song + "/{0}.mp3");
    EXPECT_TRUE(std::filesystem::is_directory(song));
    EXPECT_EQ(Common::ReadOnlySongPath(), Application::streamingAssetsPath() + "/Song/{0}.mp3");
}
