/*
 * Checks the scene behind a run: which background picture the star count selects, how later
 * pictures arrive from a worker, which colour the tiles get, and how the dead line pulses. The
 * fixture plugs its own star count and tile-skin hook into RunLink, so a test sets `stars`, calls
 * SceneManager and reads back the picture or the recorded tint. Frames advance only when a test
 * steps the host.
 */
#include <gtest/gtest.h>

#include "core/Common.h"
#include "data/UserDataManager.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "engine/ui/Image.h"
#include "gameplay/RunLink.h"
#include "gameplay/SceneManager.h"
#include "platform/tween/Tween.h"
#include "services/ConfigData.h"
#include "services/ServiceTestSupport.h"
#include "support/TestHost.h"

using namespace engine;

namespace {
class SceneManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RunLink is shared by the whole process, so earlier hooks are cleared before these are
        // set, and both are in place before the first frame runs.
        RunLink::Reset();
        RunLink::starCount = [this] { return stars; };
        RunLink::refreshBlockTexture = [this](int id, Color c) {
            skinnedScene = id;
            tint = c;
        };
        t.Step();
    }
    // The hooks capture this fixture, so they must be gone before it is destroyed.
    void TearDown() override { RunLink::Reset(); }
    TestHost t;
    int stars = 0, skinnedScene = 0;
    Color tint;
};
}  // namespace

TEST_F(SceneManagerTest, TheBackgroundStageFollowsTheStars) {
    struct Case {
        int scene, stars;
        const char* path;
    };
    // The last digit is the stage, one more than the stars and at most 3: two and three stars both
    // show Scene_0013.
    const Case cases[] = {{1, 0, "Scenes/Scene_0011"}, {1, 1, "Scenes/Scene_0012"}, {1, 2, "Scenes/Scene_0013"},
                          {1, 3, "Scenes/Scene_0013"}, {4, 2, "Scenes/Scene_0043"}};
    auto& scene = SceneManager::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        stars = c.stars;
        scene.LoadSceneByID(c.scene);   // a new run's scene starts on stage 1 ...
        EXPECT_EQ(scene.sceneIndex, c.stars >= 3 ? 3 : c.stars + 1);   // ... of its star count
        auto expected = Resources::LoadTexture(c.path);
        RawImage* bg = scene.sceneImage.Get();
        ASSERT_NE(bg, nullptr);
        // Both outcomes are accepted, because a picture may be absent from the assets the test
        // runs on.
        if (expected) {
            EXPECT_EQ(bg->texture, expected);
            EXPECT_TRUE(bg->enabled());
        } else {
            // No picture: logged, and the field stays dark instead of showing a white sheet.
            EXPECT_TRUE(t.log().Has(LogType::Error, std::string("the path is not exist, check path ") + c.path));
            EXPECT_FALSE(bg->enabled());
        }
    }
}

TEST_F(SceneManagerTest, StarStagesArriveFromAWorkerAndAnOlderScenesNeverShow) {
    auto& scene = SceneManager::Instance();
    RawImage* bg = scene.sceneImage.Get();
    ASSERT_NE(bg, nullptr);
    stars = 0;
    scene.LoadSceneByID(4);
    const auto first = bg->texture;
    ASSERT_NE(first, nullptr) << "the stage a run opens on is there at once";
    EXPECT_TRUE(Resources::LoadsPending()) << "stages 2 and 3 decode on a worker";
    stars = 1;
    // The star asks for stage 2 while it is still decoding, so the old picture has to stay up
    // until the load is done.
    scene.RefreshScene();
    EXPECT_EQ(bg->texture, first) << "a star mid-run never waits for a decode";
    ASSERT_TRUE(svctest::StepUntil(t, [&] { return !Resources::LoadsPending(); }));
    EXPECT_EQ(bg->texture, Resources::LoadTexture("Scenes/Scene_0042")) << "swapped in when it arrived";

    // A scene replaced while its stages decode: only the newer one's pictures show.
    scene.LoadSceneByID(6);
    // No frame is stepped between the two loads, so scene 6's pictures are still outstanding when
    // scene 5 takes over. Two stars then select stage 3 of scene 5.
    scene.LoadSceneByID(5);
    stars = 2;
    scene.RefreshScene();
    ASSERT_TRUE(svctest::StepUntil(t, [&] { return !Resources::LoadsPending(); }));
    EXPECT_EQ(bg->texture, Resources::LoadTexture("Scenes/Scene_0053"));
}

TEST_F(SceneManagerTest, LoadingTheChosenSceneSkinsTheTilesWithItsColour) {
    // The tables arrive through web requests: wait on the wall clock, not a frame count.
    ASSERT_TRUE(svctest::StepUntil(t, [] { return ConfigData::Instance().Loaded(); })) << "the tables load";
    UserDataManager::Instance().UpdateSceneID(4);
    // -1 stands for the scene stored in the user data, here 4.
    SceneManager::Instance().LoadSceneByID(-1);
    EXPECT_EQ(SceneManager::Instance().sceneId, 4);
    EXPECT_EQ(skinnedScene, 4);
    Color expected;
    ASSERT_TRUE(Color::TryParseHtml("#FF9A5C", expected));   // scene 4's effect colour
    EXPECT_EQ(tint, expected);

    // An id outside the table is still passed on to the skin hook, but with a clear colour.
    SceneManager::Instance().LoadSceneByID(99);   // not in the table: no tint
    EXPECT_EQ(skinnedScene, 99);
    EXPECT_EQ(tint, Color::Clear());
}

TEST_F(SceneManagerTest, TheDeadLinePulsesDuringARunAndRecoversAfterIt) {
    auto& scene = SceneManager::Instance();
    Image* line = scene.deadLineImage.Get();
    ASSERT_NE(line, nullptr);
    const float base = line->color.a;
    scene.GameStart();
    scene.GameStart();   // a second start restarts the pulse, never stacks one
    // The steps run at 90 a second, so 72 frames are one half of the pulse and the next 72 bring
    // it back to its base.
    t.Step(72);          // 0.8 s: at its dimmest
    EXPECT_NEAR(line->color.a, 0.4f, 0.02f);
    t.Step(72);
    EXPECT_NEAR(line->color.a, base, 0.02f);
    // 40 more frames leave the line part-way down again, so GameEnd has to restore the alpha from
    // the middle of a pulse.
    t.Step(40);
    EXPECT_LT(line->color.a, base - 0.05f);
    scene.GameEnd();
    EXPECT_FLOAT_EQ(line->color.a, base);
    EXPECT_FALSE(tween::IsActive(scene.tweener));
    // Stepping on shows that no leftover tween still moves the line.
    t.Step(30);
    EXPECT_FLOAT_EQ(line->color.a, base);
}
