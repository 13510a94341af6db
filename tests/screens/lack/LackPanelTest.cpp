/*
 * Tests the offer that sells gold for diamonds and pays gold or diamonds for a watched advert. The
 * fixture opens the common, main and offer panels in that order; the tests press a deal and
 * compare the balances in the save. A deal is credited first, then icons fly, and the offer closes
 * once they have landed. Tests therefore check the balance early and step through the flight
 * before expecting the panel to be gone.
 */
#include <gtest/gtest.h>

#include "screens/HomeTestSupport.h"
#include "screens/lack/LackPanel.h"

using namespace hometest;
using engine::LogType;

namespace {
class LackPanelTest : public HomeFixture {
public:
    void SetUp() override {
        HomeFixture::SetUp();
        Open(PanelType::CommonPanel);
        Open(PanelType::MainPanel);
        Open(PanelType::LackPanel);
        ASSERT_NE(offer(), nullptr);
    }
    // Looked up on each call, so it also holds after the offer has been closed and reopened.
    LackPanel* offer() { return PanelOf<LackPanel>(PanelType::LackPanel); }
    // Frames until the flight of ten icons has landed (10 × 0.2 + 0.5 s), and a little more.
    static constexpr int kFlight = 240;
};
}  // namespace

TEST_F(LackPanelTest, ExactlyTenDiamondsBuyAThousandGoldSavedAtThePress) {
    save().UpdateDiamond(10);
    // The banner may take some frames to appear; without this wait, the later check that it is
    // gone would prove little.
    EXPECT_TRUE(host->RunUntil([&] { return adverts().BannerShown(); }, 120, "the banner"));
    Press(offer()->diamondBtn);
    // Credited and written at once: a game stopped during the flight keeps the gold.
    EXPECT_EQ(save().TotalDiamond(), 0);
    EXPECT_EQ(save().TotalGold(), 1000);
    EXPECT_FALSE(save().Dirty());
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    host->Step(kFlight);
    EXPECT_FALSE(IsOpen(PanelType::LackPanel));
    EXPECT_FALSE(adverts().BannerShown());
    EXPECT_EQ(save().TotalGold(), 1000);   // the landing credits nothing more
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

TEST_F(LackPanelTest, TwoQuickPressesMakeTwoDeals) {
    // Enough for two deals at 10 diamonds each. The second press comes three frames into the first
    // flight and must still pay: 2 × 1000 gold.
    save().UpdateDiamond(20);
    Press(offer()->diamondBtn);
    host->Step(3);
    Press(offer()->diamondBtn);
    EXPECT_EQ(save().TotalDiamond(), 0);
    EXPECT_EQ(save().TotalGold(), 2000);
    host->Step(kFlight);
    EXPECT_FALSE(IsOpen(PanelType::LackPanel));
    EXPECT_EQ(save().TotalGold(), 2000);
}

TEST_F(LackPanelTest, TooFewDiamondsSayWhyAndSpendNothing) {
    save().UpdateDiamond(9);
    Press(offer()->diamondBtn);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0], "钻石不足");
    EXPECT_EQ(save().TotalDiamond(), 9);
    EXPECT_EQ(save().TotalGold(), 0);
    // Waiting out a full flight shows that the refused press left no delayed close behind.
    host->Step(kFlight);
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
}

TEST_F(LackPanelTest, AdvertDealsPayOnlyAWatchedAdvert) {
    Press(offer()->coinADBtn);
    ASSERT_TRUE(WatchAdvert(false));
    host->Step(30);
    EXPECT_EQ(save().TotalGold(), 0);
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));

    Press(offer()->coinADBtn);
    ASSERT_TRUE(WatchAdvert());
    // The reward may arrive some frames after the advert ends, so the balance is polled instead of
    // read at once.
    ASSERT_TRUE(host->RunUntil([&] { return save().TotalGold() == 1000; }, 60, "the gold"));
    EXPECT_FALSE(save().Dirty());
    host->Step(kFlight);
    EXPECT_FALSE(IsOpen(PanelType::LackPanel));

    Open(PanelType::LackPanel);
    Press(offer()->diamonADBtn);
    ASSERT_TRUE(WatchAdvert());
    ASSERT_TRUE(host->RunUntil([&] { return save().TotalDiamond() == 200; }, 60, "the diamonds"));
    host->Step(kFlight);
    EXPECT_FALSE(IsOpen(PanelType::LackPanel));
}

TEST_F(LackPanelTest, ADealTakenFromASongItemDoesNotUnlockTheSong) {
    // Closed so that the check below proves the song's price button opened the offer, not SetUp.
    UIPanelManager::Instance().ClosePanel(PanelType::LackPanel);
    Open(PanelType::SongPanel);
    SongPanel* list = PanelOf<SongPanel>(PanelType::SongPanel);
    SongItem* elise = nullptr;   // 300 gold
    for (auto& item : list->songItemArr)
        if (item->ItemID == 1002) elise = item.get();
    ASSERT_NE(elise, nullptr);
    save().UpdateDiamond(10);
    Press(elise->goldBtn);
    ASSERT_TRUE(IsOpen(PanelType::LackPanel));
    Press(offer()->diamondBtn);
    host->Step(kFlight);
    EXPECT_EQ(save().TotalGold(), 1000);
    EXPECT_FALSE(save().IsExistSong(1002));
    EXPECT_TRUE(Shown(elise->goldBtn));
    // The player presses the price again.
    Playable(1002);
    Press(elise->goldBtn);
    EXPECT_TRUE(save().IsExistSong(1002));
    // 1000 from the deal less 300 for the song, charged only by this second press.
    EXPECT_EQ(save().TotalGold(), 700);
}
