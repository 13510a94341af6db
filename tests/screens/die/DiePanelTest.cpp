#include <gtest/gtest.h>

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "gameplay/GameplayTestSupport.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "screens/die/DiePanel.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace playtest;

namespace {
class DiePanelTest : public RunFixture {
public:
    void SetUp() override {
        RunFixture::SetUp();
        MessageManager::AddListener("OnHandleTipMessage", this, &DiePanelTest::OnTip);
    }
    void OnTip(std::string text) { tips.push_back(text); }
    bool OfferOpen() { return UIPanelManager::Instance().IsOpen(PanelType::DiePanel); }
    // Null when the panel has no logic yet or is of another class, so tests call it after
    // RunToTheOffer has seen the offer open.
    DiePanel* offer() {
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::DiePanel);
        return logic ? dynamic_cast<DiePanel*>(logic->uiPanel.get()) : nullptr;
    }
    ads::StandInAdvertSdk& adverts() { return static_cast<ads::StandInAdvertSdk&>(ads::Sdk()); }
    // Four missed taps end the lives; more tiles follow for the run after a revive.
    void RunToTheOffer() {
        // Lives start at 3 and the run ends below zero: 3, 2, 1, 0, -1 takes four misses. The
        // tiles from 5 s on keep the song from ending there.
        ASSERT_TRUE(Ready(kSong, {Note(1, 11, 1), Note(1.5f, 11, 1), Note(2, 11, 1), Note(2.5f, 11, 1), Note(5, 11, -1),
                                  Note(6, 11, -1), Note(7, 11, -1)}));
        Start();
        ASSERT_TRUE(host->RunUntil([&] { return OfferOpen(); }, 2000, "the revive offer"));
    }
    void StartAgain() {
        // A revive does not resume by itself; the run waits in GameRevive until it is started.
        ASSERT_EQ(ctrl().GameState, GameState::GameRevive);
        ctrl().OnHandleGameState(GameState::GameStart);
    }
    std::vector<std::string> tips;
};
}  // namespace

TEST_F(DiePanelTest, TheGoldReviveCostsAHundredAndNinetyNineIsNotEnough) {
    // One short of the price, and set before the run so that the balance is there when the offer
    // opens.
    UserDataManager::Instance().UpdateGold(99);
    RunToTheOffer();
    host->Step(30);
    EXPECT_TRUE(adverts().BannerShown());   // a banner while the offer is open
    // Out of reach, and it looks so; a press still tells why.
    auto* look = offer()->goldBtn->gameObject()->GetComponent<engine::Graphic>();
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->tint, DiePanel::UnaffordableTint);
    EXPECT_TRUE(offer()->goldBtn->interactable);
    offer()->goldBtn->Press();
    host->Step();
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), "金币不足");
    EXPECT_TRUE(OfferOpen());
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 99);
    EXPECT_EQ(ctrl().GameState, GameState::GameDie);

    // The balance is checked at the press and not just when the offer opened: 99 + 1 = 100 now
    // pays, and leaves 0.
    UserDataManager::Instance().UpdateGold(1);
    offer()->goldBtn->Press();
    host->Step();
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 0);
    EXPECT_FALSE(OfferOpen());
    EXPECT_FALSE(adverts().BannerShown());
    EXPECT_EQ(ctrl().GameState, GameState::GameRevive);
    EXPECT_EQ(ctrl().BloodValue(), -1);   // no lives back for gold
}

TEST_F(DiePanelTest, AGoldReviveThenAMissReopensTheOfferAndAnAdvertReviveRefillsTheLives) {
    UserDataManager::Instance().UpdateGold(100);
    RunToTheOffer();
    EXPECT_EQ(offer()->goldBtn->normalColor, engine::Color::White()) << "affordable: the usual look";
    offer()->goldBtn->Press();
    StartAgain();
    // The tile that killed comes back into view and is missed again: the offer once more.
    ASSERT_TRUE(host->RunUntil([&] { return OfferOpen(); }, 2000, "the offer after the next miss"));
    // The gold revive left the lives at -1, so a single further miss, down to -2, is enough to
    // bring the offer back.
    EXPECT_EQ(ctrl().BloodValue(), -2);
    offer()->adBtn->Press();
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 200, "the advert"));
    EXPECT_TRUE(OfferOpen());   // nothing is paid before the reward
    // The close is tried each frame until the card accepts it, which marks the advert's end; the
    // reward and the revive follow a few frames later.
    ASSERT_TRUE(host->RunUntil([&] { return adverts().PressClose(); }, 1000, "the advert's end"));
    ASSERT_TRUE(host->RunUntil([&] { return !OfferOpen(); }, 30, "the advert revive"));
    EXPECT_EQ(ctrl().BloodValue(), 3);
    EXPECT_EQ(ctrl().GameState, GameState::GameRevive);
}

TEST_F(DiePanelTest, AnAdvertSkippedOrMissingPaysNothingAndTheOfferStaysUsable) {
    RunToTheOffer();
    offer()->adBtn->Press();
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 200, "the advert"));
    ASSERT_TRUE(adverts().PressSkip());
    host->Step(30);
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), Adverts::NoRewardTip) << "a skipped video says that nothing was given";
    EXPECT_TRUE(OfferOpen());
    EXPECT_EQ(ctrl().GameState, GameState::GameDie);
    // The waiting overlay must be gone too, or it would stay up over an offer the player still has
    // to answer.
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::WaitingPanel));

    // No advert to be had: the waiting overlay closes and the player can still give up.
    adverts().options().fillNone = true;
    // The advert already held by the manager is dropped and the SDK told to supply none. Both are
    // needed: with one still in hand the press could show it, and the case of no advert would not
    // be reached.
    ADManager::Instance()->rewardAd.reset();
    offer()->adBtn->Press();
    ASSERT_TRUE(host->RunUntil([&] { return !UIPanelManager::Instance().IsOpen(PanelType::WaitingPanel); }, 200,
                               "the waiting overlay closing"));
    EXPECT_EQ(tips.back(), Adverts::NoAdvertTip);
    // Closing the offer is giving up: the run goes from GameDie straight to its end.
    offer()->closeBtn->Press();
    EXPECT_FALSE(OfferOpen());
    EXPECT_EQ(ctrl().GameState, GameState::GameEnd);
}
