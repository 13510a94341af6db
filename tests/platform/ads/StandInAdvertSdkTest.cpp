#include "platform/ads/StandInAdvertSdk.h"

#include <gtest/gtest.h>

#include "support/TestHost.h"

// Answers still queued when the SDK goes die with it: a queued answer that held its SDK kept
// itself, the SDK and every callback it carried alive for good.
TEST(StandInAdvertSdk, AnswersStillQueuedWhenItGoesDieWithIt) {
    TestHost host;
    auto held = std::make_shared<int>(0);
    {
        ads::StandInAdvertSdk sdk;
        sdk.Init(ads::AdConfig{"app", "Velmora", std::string(64, 'k')}, [held] {}, nullptr);
        sdk.Update(0);
        auto loader = sdk.CreateLoader();
        ads::SplashListener splash;
        splash.onShown = [held] {};
        loader->ShowSplash({"splash", {}}, splash);
        loader->LoadRewardVideo({"video", {}}, [held](std::shared_ptr<ads::Advert>) {}, [held](ads::AdError) {});
        ASSERT_GT(held.use_count(), 1) << "the answers are queued";
    }
    EXPECT_EQ(held.use_count(), 1) << "a callback outlived its SDK";
}
