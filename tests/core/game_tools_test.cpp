/*
 * Exercises the scene, tween, audio and capture helpers, and the vibration wrapper, mostly inside
 * a TestHost that moves time only when a test steps it. A step is 1/90 s, so delays are checked by
 * counting steps: one check just before or after the moment something is due. Failing loads are
 * judged by the null or empty result together with the exact log text. The random seed, the
 * vibration setting and the fake device are shared by the whole process, so a test sets what it
 * needs and the vibration test puts its changes back.
 */
#include <gtest/gtest.h>
#include <map>

#include "core/GameRandom.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/audio/AudioClip.h"
#include "core/GameTools.h"
#include "core/VibrateTools.h"
#include "engine/Scene.h"
#include "platform/Vibrator.h"
#include "support/FixtureTemplate.h"
#include "support/TestHost.h"

using namespace engine;

TEST(GameTools, RemoveNameStripsTheLastCopySuffix) {
    const std::pair<std::string, std::string> cases[] = {
        {"SongItem(Clone)", "SongItem"},
        {"Item(1)(Clone)", "Item(1)"},   // only the last "(" and six after it
        {"Plain", "Plain"},
        {"Odd(x)", "Odd"},               // shorter than a suffix: the rest goes
        {"", ""},
    };
    for (auto& [in, out] : cases) EXPECT_EQ(GameTools::RemoveName(in), out) << in;
}

TEST(GameTools, GetRandomArrIsAUniformPermutation) {
    // The fixed seed makes the counts below the same on each run, so the statistical check cannot
    // fail by chance now and then.
    GameRandom::Seed(7);
    // The arguments are the first value and how many follow: (5, 3) shuffles 5, 6 and 7. A count
    // of zero or less gives an empty list.
    EXPECT_EQ(GameTools::GetRandomArr(0, 1), std::vector<int>{0});
    EXPECT_TRUE(GameTools::GetRandomArr(3, 0).empty());
    EXPECT_TRUE(GameTools::GetRandomArr(3, -2).empty());
    std::map<std::vector<int>, int> counts;
    const int trials = 60000;
    for (int i = 0; i < trials; ++i) {
        auto a = GameTools::GetRandomArr(5, 3);
        std::vector<int> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{5, 6, 7}));
        ++counts[a];
    }
    // Three values have 3! = 6 orders, and each must turn up. The sum below visits only orders
    // that were seen, so a missing one would otherwise add nothing to it.
    ASSERT_EQ(counts.size(), 6u);
    // Chi-square with 5 degrees of freedom; 20.5 is the 0.1% tail.
    double chi = 0, expected = trials / 6.0;
    // Each order is expected 10000 times; one seen 10100 times adds 100 × 100 / 10000 = 1.
    for (auto& [order, n] : counts) chi += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi, 20.5);
}

TEST(GameTools, ResourceLoadParentsAndResetsTheCopy) {
    TestHost t;
    t.Step();
    LogCapture log;
    SceneObject* parent = Scene::Get().Find("Game/UIRoot/ThirdLayer");
    // Size, position and rotation all differ from the values expected after loading, so each reset
    // shows.
    FixtureTemplate box("{\"name\": \"Box\", \"rect\": {\"anchorMin\": [0, 0], \"anchorMax\": [1, 1], \"size\": [50, 50], "
                        "\"pos\": [10, 10], \"rotation\": 30}}");
    SceneObject* copy = GameTools::ResourceLoadPanel(box.path, parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Box");   // suffix removed
    EXPECT_EQ(copy->transform()->localRotation(), 30);   // panels keep their rotation
    EXPECT_EQ(copy->parent(), parent);
    EXPECT_EQ(copy->transform()->sizeDelta(), Vector2(0, 0));
    EXPECT_EQ(copy->transform()->localPosition(), Vector3(0, 0, 0));
    Destroy(copy);
    SceneObject* item = GameTools::ResourceLoad(box.path, parent);
    ASSERT_NE(item, nullptr);
    // The same template with rotation 30: ResourceLoad turns it back to 0, where ResourceLoadPanel
    // left it alone.
    EXPECT_EQ(item->transform()->localRotation(), 0);

    // Each of the three loaders reports a missing path in its own wording. The literals side by
    // side are joined into one text.
    EXPECT_EQ(GameTools::ResourceLoad("Panel/Nothing", parent), nullptr);
    EXPECT_TRUE(log.Has(LogType::Error, "the path obj is null, check the path: " "Panel/Nothing"));
    EXPECT_EQ(GameTools::Load<SceneObject>("Panel/Nothing"), nullptr);
    EXPECT_TRUE(log.Has(LogType::Error, "the path is not exist, check path " "Panel/Nothing"));
    EXPECT_TRUE(GameTools::ResourceLoadAll<SceneObject>("Nowhere").empty());
    EXPECT_TRUE(log.Has(LogType::Error, "the resources obj is null,check the path: " "Nowhere"));
}

TEST(GameTools, ClearAllChildDestroysLaterAndTextureFromSpriteCrops) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* box = SceneObject::Create("Box");
    for (int i = 0; i < 3; ++i) SceneObject::Create("c", box);
    GameTools::ClearAllChild(box);
    // The children are still counted after 20 steps and gone after 30 (0.33 s), so code that
    // refills a box straight after clearing it still finds the old ones there.
    t.Step(20);   // 0.22 s
    EXPECT_EQ(box->childCount(), 3);
    t.Step(10);
    EXPECT_EQ(box->childCount(), 0);

    auto tex = std::make_shared<Texture>(4, 4);
    tex->SetPixel(2, 0, Color::FromRGBA8(255, 0, 0));   // top row, third column
    // SetPixel counts rows from the top and Rect from the bottom. The rect covers columns 2 and 3
    // and, seen from the top, rows 0 and 1, so pixel (2, 0) lands at (0, 0) of the crop.
    Sprite s{"top-right", tex, Rect{2, 2, 2, 2}};       // upper-right quarter (y from the bottom)
    auto cropped = GameTools::TextureFromSprite(s);
    ASSERT_EQ(cropped->width(), 2);
    EXPECT_EQ(cropped->GetPixel(0, 0), Color::FromRGBA8(255, 0, 0));
    Sprite whole{"all", tex, Rect{0, 0, 4, 4}};
    // A sprite that fills its sheet returns the very same texture, not a copy, so drawing into the
    // result would change the sheet.
    EXPECT_EQ(GameTools::TextureFromSprite(whole), tex);
}

TEST(VibrateTools, FollowsTheSettingAndTheDevice) {
    auto& device = platform::PlayerActivity::DeviceVibrator();
    device.calls.clear();
    bool on = true;
    // The lambda reads the local through a reference, so flipping it takes effect at the next call
    // without setting the hook again.
    VibrateTools::vibrateSetting = [&] { return on; };
    VibrateTools::Instance().StartVibrate(20);
    on = false;
    VibrateTools::Instance().StartVibrate(20);
    VibrateTools::Instance().Cancel();
    // One vibrate and one cancel: the second StartVibrate was held back by the setting, but Cancel
    // reaches the device even when the setting is off.
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0].method, "vibrate");
    EXPECT_EQ(device.calls[0].milliseconds, 20);
    EXPECT_EQ(device.calls[1].method, "cancel");
    SingletonRegistry::ResetAll();

    // A device without the service never vibrates.
    platform::PlayerActivity::SetVibratorAvailable(false);
    on = true;
    VibrateTools::Instance().StartVibrate(20);
    EXPECT_EQ(device.calls.size(), 2u);
    platform::PlayerActivity::SetVibratorAvailable(true);
    // The hook refers to a local of this test and must be gone before the test returns.
    VibrateTools::vibrateSetting = nullptr;
    SingletonRegistry::ResetAll();
}

TEST(GameTools, OpenAndCloseTweensAndTheNumberTimer) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* o = SceneObject::Create("Panel");
    int opened = 0, closed = 0, done = 0;
    float last = -1;
    GameTools::PlayOpenTweener(o->transform(), CallBack([&] { ++opened; }));
    EXPECT_EQ(o->transform()->localScale().x, 0);   // starts from nothing at once
    t.Step(28);                                    // 0.311 s > 0.3 s
    EXPECT_EQ(opened, 1);
    EXPECT_FLOAT_EQ(o->transform()->localScale().x, 1);
    GameTools::PlayCloseTweener(o->transform(), CallBack([&] { ++closed; }));
    // 19 steps are 0.211 s, enough for the close tween to finish.
    t.Step(19);
    EXPECT_EQ(closed, 1);
    EXPECT_FLOAT_EQ(o->transform()->localScale().x, 0);
    GameTools::RegisterTimer(0.5f, 10, 20, CallBack([&] { ++done; }), FloatCallBack([&](float v) { last = v; }));
    // 46 steps are 0.511 s, just past the half second. The last value reported is exactly the end
    // value, with no overshoot.
    t.Step(46);
    EXPECT_EQ(done, 1);
    EXPECT_FLOAT_EQ(last, 20);
}

TEST(GameTools, SaveAudioClipWritesSixteenBitSamples) {
    TestHost t({false, 1080, 1920, ""});
    auto pcm = std::make_shared<AudioPcm>();
    pcm->frequency = 48000;
    pcm->channels = 1;
    pcm->samples = {0, 16384, -32768, 32767};
    AudioClip clip("c", pcm);
    ASSERT_TRUE(GameTools::SaveAudioClip(clip));
    auto bytes = engine::ReadFile(Application::persistentDataPath() + "/1.bytes");
    ASSERT_TRUE(bytes);
    // Four mono samples of two bytes each: the file holds bare samples with no header.
    ASSERT_EQ(bytes->size(), 8u);
    // Puts the low byte first. The uint8_t casts stop a byte such as 0xFF from being
    // sign-extended: FF 3F reads as 255 + 63 × 256 = 16383.
    auto at = [&](size_t i) { return int16_t(uint8_t((*bytes)[i * 2]) | (uint8_t((*bytes)[i * 2 + 1]) << 8)); };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(1), 16383);   // 0.5 × 32767, truncated
    EXPECT_EQ(at(2), -32767);
    EXPECT_EQ(at(3), 32766);   // just under 1 × 32767
}

TEST(GameTools, CaptureScreenWritesTheRectangleAtTheEndOfTheFrame) {
    TestHost t;
    t.Step();
    // The path comes back at once but the picture is written later, so a caller has to let the
    // frame finish before opening it.
    std::string file = GameTools::CaptureScreen({0, 0, 200, 100});
    EXPECT_FALSE(FileExists(file));   // not before the frame ends
    t.Step();
    auto shot = Texture::LoadFile(file);
    ASSERT_NE(shot, nullptr) << t.log().Dump();
    EXPECT_EQ(shot->width(), 200);
    EXPECT_EQ(shot->height(), 100);
    EXPECT_EQ(shot->GetPixel(10, 10).a, 1);
}
