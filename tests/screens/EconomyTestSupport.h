#pragma once
// A headless game past the loading screen with the tables loaded, a fixed local clock, quick
// adverts, and looks at the screens that pay out (sign-in, wheel, shop).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/MessageManager.h"
#include "data/DataFixture.h"
#include "data/UserDataManager.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"
#include "ui/GamePoolManager.h"
#include "ui/UIPanelManager.h"

namespace economytest {

class EconomyFixture : public ::testing::Test {
public:
    void SetUp() override {
        clock = std::make_unique<FixedClock>("CST-8");
        clock->Set(2024, 3, 5, 12);
        host = std::make_unique<TestHost>();
        // The tables are read off the main thread: wait in wall time, not frames.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ConfigData::Instance().Loaded() && std::chrono::steady_clock::now() < end) {
            host->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(ConfigData::Instance().Loaded()) << host->log().Dump();
        adverts().options().videoSeconds = 0.5f;
        MessageManager::AddListener("OnHandleTipMessage", this, &EconomyFixture::OnTip);
    }
    void TearDown() override {
        host.reset();
        clock.reset();
    }
    void OnTip(std::string text) { tips.push_back(text); }

    UserDataManager& save() { return UserDataManager::Instance(); }
    ads::StandInAdvertSdk& adverts() { return static_cast<ads::StandInAdvertSdk&>(ads::Sdk()); }
    bool IsOpen(PanelType type) { return UIPanelManager::Instance().IsOpen(type); }

    template <class P>
    P* Open(PanelType type) {
        UIPanelManager::Instance().OpenPanel(type);
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(type);
        P* panel = logic ? dynamic_cast<P*>(logic->uiPanel.get()) : nullptr;
        EXPECT_NE(panel, nullptr) << host->log().Dump();
        return panel;
    }
    static bool Shown(const engine::Handle<engine::Button>& b) { return b.Get() && b->gameObject()->activeSelf(); }
    static bool Shown(const engine::Handle<engine::SceneObject>& o) { return o.Get() && o->activeSelf(); }
    // Presses a button as the player can: only while it is shown.
    static void Press(const engine::Handle<engine::Button>& b) {
        ASSERT_TRUE(Shown(b));
        b->Press();
    }

    // Reward icons of the pool now in the air.
    int Flying(PoolType pool) {
        int n = 0;
        for (auto& icon : GamePoolManager::Instance().poolDic[pool]) n += icon.Get() && icon->activeSelf();
        return n;
    }
    // Watches the rewarded advert that a press has asked for to its end (the reward is paid).
    void WatchAdvert() {
        ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert"));
        ASSERT_TRUE(host->RunUntil([&] { return adverts().PressClose(); }, 300, "the advert's end"));
        host->Step(2);
    }
    // What the save holds on the device now.
    int32_t StoredGold() {
        host->Step();
        save().Dispose();
        return save().TotalGold();
    }

    std::unique_ptr<FixedClock> clock;
    std::unique_ptr<TestHost> host;
    std::vector<std::string> tips;
};

}  // namespace economytest
