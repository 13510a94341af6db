#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/MessageManager.h"
#include "engine/Application.h"
#include "engine/Time.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "core/Settings.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// The game with a recording advertising SDK, started and preloaded.
struct AdsFixture {
    explicit AdsFixture(ads::StandInOptions options = {}, bool preload = true) {
        auto sdk = std::make_unique<ads::RecordingAdvertSdk>(options);
        this->sdk = sdk.get();
        ads::Install(std::move(sdk));
        host.Step();
        if (preload)
            host.RunUntil([&] { return manager()->rewardAd && manager()->interstitialAd && manager()->bannerAd; }, 200,
                          "the start-up preloads");
        MessageManager::AddListener("OnHandleTipMessage", this, &AdsFixture::OnTip);
    }
    ADManager* manager() { return ADManager::Instance(); }
    bool Waiting() { return UIPanelManager::Instance().IsOpen(PanelType::WaitingPanel); }
    void OnTip(std::string text) { tips.push_back(text); }
    // Steps until the card is up, then until its countdown is over.
    void WatchToTheEnd() {
        host.RunUntil([&] { return sdk->CardShown(); }, 200, "the advert card");
        host.RunUntil([&] { return sdk->CardSecondsLeft() <= 0; }, 2000, "the countdown");
        host.Step(2);
    }
    TestHost host;
    ads::RecordingAdvertSdk* sdk = nullptr;
    std::vector<std::string> tips;
};

ads::StandInOptions Quick() {
    ads::StandInOptions o;
    o.videoSeconds = 1;
    return o;
}
}  // namespace

TEST(ADManagerTest, StartUpPreloadsBannerVideoAndInterstitialATenthOfASecondApart) {
    AdsFixture f(Quick(), false);
    std::vector<int> frames;
    for (int i = 0; i < 60 && frames.size() < 3; ++i) {
        size_t before = f.sdk->calls().size();
        f.host.Step();
        for (size_t k = before; k < f.sdk->calls().size(); ++k)
            if (f.sdk->calls()[k].rfind("Load", 0) == 0) frames.push_back(Time::frameCount);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(f.sdk->calls()[0], "Init 5310000 Velmora key ok");
    EXPECT_EQ(f.sdk->Count("LoadBanner 947700002 1080x216"), 1);   // 1080 px at 160 dpi
    EXPECT_EQ(f.sdk->Count("LoadRewardVideo 947700003"), 1);
    EXPECT_EQ(f.sdk->Count("LoadInterstitial 947700004"), 1);
    // 0.1 s at 90 frames a second.
    EXPECT_EQ(frames[1] - frames[0], 9);
    EXPECT_EQ(frames[2] - frames[1], 9);
    // The media key is a secret: never in a log line.
    EXPECT_EQ(f.host.log().Dump().find(Settings::Get().adMediaKey), std::string::npos);
}

TEST(ADManagerTest, BannerSizeFollowsScreenWidthAndDensity) {
    TestHost t;
    AppConfig cfg = Application::Config();
    cfg.dpi = 480;
    Application::Configure(cfg);
    Application::SetScreenSize(1080, 1920);
    EXPECT_EQ(ADManager::BannerSize().width, 360);
    EXPECT_EQ(ADManager::BannerSize().height, 72);
    cfg.dpi = 440;
    Application::Configure(cfg);
    EXPECT_EQ(ADManager::BannerSize().width, 392);   // 392.7 truncated
    EXPECT_EQ(ADManager::BannerSize().height, 78);
}

TEST(ADManagerTest, TwoRewardVideoRequestsBeforeTheFirstClosesPayOnlyTheSecond) {
    AdsFixture f(Quick());
    int first = 0, second = 0;
    Adverts::ShowRewardVideo(CallBack([&] { ++first; }));
    f.host.Step();
    Adverts::ShowRewardVideo(CallBack([&] { ++second; }));
    f.WatchToTheEnd();
    EXPECT_FALSE(f.Waiting());
    EXPECT_EQ(f.sdk->Count("Show RewardVideo"), 1);   // one video on screen, not two
    EXPECT_TRUE(f.sdk->PressClose());
    f.host.Step(30);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Closed: a fresh one is loaded, and nothing more is paid for this showing.
    EXPECT_TRUE(f.manager()->rewardAd);
    EXPECT_FALSE(f.sdk->CardShown());
}

TEST(ADManagerTest, AFailedVerificationReloadsAtOnceAndTheCloseReloadsAgain) {
    AdsFixture f(Quick());
    int paid = 0;
    Adverts::ShowRewardVideo(CallBack([&] { ++paid; }));
    f.host.RunUntil([&] { return f.sdk->CardShown(); }, 100, "the card");
    int loads = f.sdk->Count("LoadRewardVideo");
    ASSERT_TRUE(f.sdk->PressSkip());   // closing early: verification fails, then closed
    f.host.Step();
    // Both events came in this frame: one reload for each, and the card went with its close only.
    EXPECT_EQ(f.sdk->Count("LoadRewardVideo"), loads + 2);
    f.host.Step(60);
    EXPECT_EQ(paid, 0);
    EXPECT_TRUE(f.manager()->rewardAd);
    EXPECT_FALSE(f.Waiting());
    // The player is told why nothing was paid.
    EXPECT_EQ(f.tips, (std::vector<std::string>{Adverts::NoRewardTip}));
}

// The advert front answers and opens no screen: the waiting screen and the tip belong to the
// screen that asked (Adverts for the game's screens).
TEST(ADManagerTest, TheFrontAnswersEachRequestOnceAndOpensNoScreen) {
    enum Ask { Video, Interstitial };
    enum How { Watch, Skip, Nothing };
    struct Case {
        const char* what;
        Ask ask;
        How how;
        bool fill;
        AdResult result;
    };
    const Case cases[] = {
        {"a video watched to the end", Video, Watch, true, AdResult::Rewarded},
        {"a video skipped", Video, Skip, true, AdResult::NotRewarded},
        {"no video to be had", Video, Nothing, false, AdResult::NoAdvert},
        {"an interstitial closed", Interstitial, Watch, true, AdResult::Over},
        {"no interstitial to be had", Interstitial, Nothing, false, AdResult::NoAdvert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ads::StandInOptions o = Quick();
        o.fillNone = !c.fill;
        AdsFixture f(o, c.fill);
        std::vector<AdResult> results;
        int waitsOver = 0;
        auto done = AdResultCallBack([&](AdResult r) { results.push_back(r); });
        auto over = CallBack([&] { ++waitsOver; });
        if (c.ask == Video) f.manager()->ShowRewardVideo(done, over);
        else f.manager()->ShowInterstitial(done, over);
        bool screens = false;
        auto look = [&] {
            screens |= f.Waiting() || UIPanelManager::Instance().IsOpen(PanelType::TipPanel);
            return !results.empty();
        };
        if (c.how == Nothing) {
            f.host.RunUntil(look, int(ADManager::WaitLimit * 90) + 30, "the answer");
        } else {
            f.host.RunUntil([&] { look(); return f.sdk->CardShown(); }, 200, "the card");
            f.host.Step(2);
            EXPECT_EQ(waitsOver, 1) << "the wait is over once the advert is up";
            EXPECT_TRUE(results.empty());
            if (c.how == Skip) {
                ASSERT_TRUE(f.sdk->PressSkip());
            } else {
                f.WatchToTheEnd();
                ASSERT_TRUE(f.sdk->PressClose());
            }
            f.host.RunUntil(look, 60, "the answer");
        }
        f.host.Step(30);
        look();
        EXPECT_EQ(results, (std::vector<AdResult>{c.result}));
        EXPECT_EQ(waitsOver, 1);
        EXPECT_FALSE(screens);
        EXPECT_TRUE(f.tips.empty());
    }
}

TEST(ADManagerTest, AnUnverifiedRewardLeavesTheVideoOnScreenUntilItCloses) {
    // A verification that arrives while the video is still up (here: before its close).
    ads::StandInOptions o = Quick();
    AdsFixture f(o);
    Adverts::ShowRewardVideo(CallBack([] {}));
    f.host.RunUntil([&] { return f.sdk->CardShown(); }, 100, "the card");
    auto showing = f.sdk->Count("Destroy RewardVideo");
    f.manager()->LoadReward(false);   // what an unverified reward does
    f.host.Step(40);                  // the fresh one has loaded meanwhile
    EXPECT_TRUE(f.sdk->CardShown());
    EXPECT_EQ(f.sdk->Count("Destroy RewardVideo"), showing);
}

// A screen opened before the SDK has answered its start (the tables can come first) still gets
// its banner: the refused early load must not swallow the preload's.
TEST(ADManagerTest, ABannerAskedForBeforeTheSdkIsUpShowsOnceItIs) {
    AdsFixture f(Quick(), false);
    ASSERT_FALSE(f.manager()->initialised());
    f.manager()->ShowBanner(true);
    EXPECT_TRUE(f.host.RunUntil([&] { return f.sdk->BannerShown(); }, 100, "the banner"));
    EXPECT_EQ(f.sdk->Count("LoadBanner"), 1);
}

TEST(ADManagerTest, BannerShowsOnceAndHidesEvenWhenAskedDuringItsLoad) {
    AdsFixture f(Quick(), false);
    // No banner held yet: hiding does nothing.
    f.manager()->ShowBanner(false);
    EXPECT_EQ(f.sdk->Count("Destroy Banner"), 0);
    f.host.RunUntil([&] { return f.manager()->bannerAd != nullptr; }, 100, "the preloaded banner");
    f.manager()->ShowBanner(true);
    f.manager()->ShowBanner(true);
    f.host.Step(3);
    EXPECT_TRUE(f.sdk->BannerShown());
    EXPECT_EQ(f.sdk->Count("Show Banner#"), 2);
    EXPECT_EQ(f.sdk->Count("LoadBanner"), 1);   // the same banner both times
    f.manager()->ShowBanner(false);
    EXPECT_FALSE(f.sdk->BannerShown());
    EXPECT_FALSE(f.manager()->bannerAd);

    // Two quick shows make one load; a hide before it answers keeps the banner off screen.
    f.manager()->ShowBanner(true);
    f.manager()->ShowBanner(true);
    EXPECT_EQ(f.sdk->Count("LoadBanner"), 2);
    f.manager()->ShowBanner(false);
    f.host.Step(60);
    EXPECT_FALSE(f.sdk->BannerShown());
    EXPECT_TRUE(f.manager()->bannerAd);   // kept for the next show
    f.manager()->ShowBanner(true);
    f.host.Step();
    EXPECT_TRUE(f.sdk->BannerShown());
    EXPECT_EQ(f.sdk->Count("LoadBanner"), 2);
}

TEST(ADManagerTest, AShowDuringABackgroundLoadIsServedByThatLoad) {
    ads::StandInOptions o = Quick();
    o.loadSeconds = 1;
    AdsFixture f(o, false);
    // The preload of the rewarded video is under way.
    f.host.RunUntil([&] { return f.sdk->Count("LoadRewardVideo") == 1; }, 100, "the preload");
    int paid = 0;
    Adverts::ShowRewardVideo(CallBack([&] { ++paid; }));
    f.WatchToTheEnd();
    EXPECT_EQ(f.sdk->Count("LoadRewardVideo"), 1);
    f.sdk->PressClose();
    f.host.Step(2);
    EXPECT_EQ(paid, 1);
}

TEST(ADManagerTest, AnAdvertThatCannotBeHadLetsThePlayerGo) {
    struct Case {
        const char* name;
        ads::StandInOptions options;
        bool preload;
    };
    auto with = [](auto change) {
        ads::StandInOptions o = Quick();
        change(o);
        return o;
    };
    const Case cases[] = {
        {"no fill", with([](auto& o) { o.fillNone = true; }), false},
        {"show fails", with([](auto& o) { o.failingShows = {"947700003", "947700004"}; }), true},
        {"init fails", with([](auto& o) { o.initFails = true; }), false},
        {"no answer", with([](auto& o) { o.loadSeconds = 1000; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdsFixture f(c.options, c.preload);
        f.host.Step(30);
        int paid = 0, continued = 0;
        Adverts::ShowRewardVideo(CallBack([&] { ++paid; }));
        Adverts::ShowInterstitial(CallBack([&] { ++continued; }));
        EXPECT_TRUE(f.Waiting());
        f.host.RunUntil([&] { return !f.Waiting(); }, int(ADManager::WaitLimit * 90) + 30, "the waiting overlay closing");
        f.host.Step(30);
        EXPECT_EQ(paid, 0);
        EXPECT_EQ(continued, 1);   // the run's end still reaches the results, once
        ASSERT_FALSE(f.tips.empty());
        EXPECT_EQ(f.tips.back(), Adverts::NoAdvertTip);
        EXPECT_FALSE(f.manager()->WaitingForAdvert());
        // The screen stays usable: a second try fails the same way, without freezing.
        Adverts::ShowRewardVideo(CallBack([&] { ++paid; }));
        f.host.RunUntil([&] { return !f.Waiting(); }, int(ADManager::WaitLimit * 90) + 30, "the second try");
        EXPECT_EQ(paid, 0);
        if (std::string(c.name) == "init fails") {
            EXPECT_EQ(f.host.log().CountText("init fail"), 1);
        }
    }
}

TEST(ADManagerTest, TheInterstitialContinuationRunsOnceWhenItCloses) {
    AdsFixture f(Quick());
    int continued = 0;
    Adverts::ShowInterstitial(CallBack([&] { ++continued; }));
    f.WatchToTheEnd();
    EXPECT_EQ(continued, 0);   // not while the advert is up
    EXPECT_FALSE(f.sdk->PressSkip());   // an interstitial cannot be skipped
    EXPECT_TRUE(f.sdk->PressClose());
    f.host.Step(2);
    EXPECT_EQ(continued, 1);
    EXPECT_FALSE(f.Waiting());
    f.host.Step(60);
    EXPECT_EQ(continued, 1);
    EXPECT_TRUE(f.manager()->interstitialAd);   // reloaded
}

TEST(ADManagerTest, TheSplashPausesGameTimeUntilItCloses) {
    AdsFixture f(Quick());
    f.manager()->LoadAndShowSplashAd();
    EXPECT_EQ(f.sdk->Count("ShowSplash 887700001 1080x1920"), 1);
    f.host.RunUntil([] { return Time::timeScale == 0; }, 100, "the splash pausing the game");
    EXPECT_TRUE(f.sdk->CardShown());
    f.host.RunUntil([] { return Time::timeScale == 1; }, 300, "the splash closing by itself");
    EXPECT_FALSE(f.sdk->CardShown());
}

TEST(ADManagerTest, TheSettingsChooseWhatTheStandInDoes) {
    struct Case {
        const char* settings;
        bool banner, video, interstitial, initFails;
    };
    const Case cases[] = {
        {R"({"adFill": "all"})", true, true, true, false},
        {R"({"adFill": ["947700003"]})", true, false, true, false},
        {R"({"adFill": "none"})", false, false, false, false},
        {R"({"adInitFails": true})", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        TestHost::Options o;
        o.settingsText = c.settings;
        TestHost t(o);
        t.Step(60);
        ADManager* m = ADManager::Instance();
        EXPECT_EQ(m->bannerAd != nullptr, c.banner);
        EXPECT_EQ(m->rewardAd != nullptr, c.video);
        EXPECT_EQ(m->interstitialAd != nullptr, c.interstitial);
        EXPECT_EQ(t.log().CountText("init fail"), c.initFails ? 1 : 0);
    }
    // A show that fails by the settings still lets the run's end go on.
    TestHost::Options o;
    o.settingsText = R"({"adShowFails": ["947700004"], "adVideoSeconds": 1})";
    TestHost t(o);
    t.Step(60);
    int continued = 0;
    Adverts::ShowInterstitial(CallBack([&] { ++continued; }));
    t.Step(10);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(static_cast<ads::StandInAdvertSdk&>(ads::Sdk()).options().videoSeconds, 1);
}
