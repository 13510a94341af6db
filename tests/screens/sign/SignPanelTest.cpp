/*
 * Tests the seven-day sign-in: which day is due, what it pays, when a second claim is refused and
 * how the screen closes once the reward icons have landed. The fixture plants a number of claimed
 * days and a last claim time in the save, then opens the panel and draws the week as seven
 * letters. Rewards are booked at the press, before the icons land, so balances are checked at once
 * and the closing is checked after stepping the host. The clock is set by hand where midnight
 * matters.
 */
#include "screens/sign/SignPanel.h"

#include "screens/EconomyTestSupport.h"

using namespace economytest;

namespace {
class SignPanelTest : public EconomyFixture {
public:
    SignPanel* Sign() { return Open<SignPanel>(PanelType::SignPanel); }
    // The week as drawn: which days are highlighted and which are ticked.
    std::string Days(SignPanel* p) {
        std::string s;
        for (auto& item : p->itemArr) {
            bool selected = item->selectImage->enabled();
            // The mask is the opposite of the highlight on each day, so having both or neither is
            // a failure.
            EXPECT_NE(selected, item->maskImage->enabled());
            s += selected ? (item->stateImage->enabled() ? 'S' : 's') : (item->stateImage->enabled() ? 'x' : '.');
        }
        return s;
    }
    // A save that has claimed `days` rewards, the last one yesterday.
    void Claimed(int days) {
        save().Record().signDay = days;
        // With no days claimed the time is 0, as there is no last claim. Otherwise it is noon on 4
        // March 2024, a day before the date the tests run on.
        save().Record().signTimestamp = days ? LocalTime::ToTimestamp({2024, 3, 4, 12, 0, 0}) : 0;
    }
};
}  // namespace

TEST_F(SignPanelTest, FirstLaunchClaimsAHundredGoldSavedAtOnceThenTheIconsLandAndTheScreenCloses) {
    SignPanel* p = Sign();
    ASSERT_EQ(p->itemArr.size(), 7u);
    EXPECT_EQ(Days(p), "s......");
    EXPECT_FALSE(Shown(p->closeBtn));
    EXPECT_TRUE(Shown(p->claimBtn));
    EXPECT_TRUE(Shown(p->adBtn));
    // The banner needs some frames to appear after the screen opens.
    host->Step(30);
    EXPECT_TRUE(adverts().BannerShown());

    Press(p->claimBtn);
    EXPECT_EQ(Flying(PoolType::UIGold), 5);
    EXPECT_EQ(save().SignDay(), 1);
    EXPECT_EQ(save().TotalGold(), 100);
    // Drawn again as a claimed day: only the close button, nothing that could pay twice.
    EXPECT_EQ(Days(p), "S......");
    EXPECT_TRUE(Shown(p->closeBtn));
    EXPECT_FALSE(Shown(p->claimBtn));
    EXPECT_FALSE(Shown(p->adBtn));
    // On the device before the icons land.
    EXPECT_EQ(StoredGold(), 100);
    EXPECT_TRUE(IsOpen(PanelType::SignPanel));

    // Long enough for five icons leaving 0.2 s apart and the 0.5 s after them, 1.5 s in all.
    host->Step(134);   // 5 × 0.2 + 0.5 s
    EXPECT_FALSE(IsOpen(PanelType::SignPanel));
    EXPECT_FALSE(adverts().BannerShown());
    // The landing icons are for show: a balance of 200 here would mean the reward was paid twice.
    EXPECT_EQ(save().TotalGold(), 100);

    // Reopened the same day: the claimed day highlighted and ticked, only a way out.
    p = Sign();
    EXPECT_EQ(Days(p), "S......");
    EXPECT_TRUE(Shown(p->closeBtn));
    EXPECT_FALSE(Shown(p->claimBtn));
    p->itemArr[1]->itemBtn->Press();   // not today's day: nothing
    // Calls the claim directly, past the hidden button, so the refusal has to come from the claim
    // itself.
    p->Claim(1);                       // nor a second claim today
    EXPECT_EQ(save().SignDay(), 1);
    EXPECT_EQ(save().TotalGold(), 100);
    Press(p->closeBtn);
    EXPECT_FALSE(IsOpen(PanelType::SignPanel));
}

TEST_F(SignPanelTest, AnAdvertOnTheFifthDayDoublesTheRewardInTenIconsAndASkippedOnePaysNothing) {
    Claimed(4);
    SignPanel* p = Sign();
    EXPECT_EQ(Days(p), "xxxxs..");
    Press(p->adBtn);
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert"));
    ASSERT_TRUE(adverts().PressSkip());
    // Time for a wrong payment to show. The day stays at 4 and the advert button stays, so the
    // player can try again.
    host->Step(30);
    EXPECT_EQ(save().SignDay(), 4);   // still due
    EXPECT_EQ(save().TotalDiamond(), 0);
    EXPECT_TRUE(Shown(p->adBtn));

    Press(p->adBtn);
    WatchAdvert();
    EXPECT_EQ(save().SignDay(), 5);
    // Twice the fifth day's 100 diamonds, flown as ten icons instead of five.
    EXPECT_EQ(save().TotalDiamond(), 200);
    EXPECT_EQ(save().TotalGold(), 0);
    EXPECT_EQ(Flying(PoolType::UIDiamond), 10);
    EXPECT_EQ(Days(p), "xxxxS..");
    ASSERT_TRUE(host->RunUntil([&] { return !IsOpen(PanelType::SignPanel); }, 240, "the close after the icons"));
    EXPECT_EQ(save().TotalDiamond(), 200);
}

TEST_F(SignPanelTest, TheSeventhDayIsTakenByTouchingItAndPaysBothInTwoFlights) {
    Claimed(6);
    SignPanel* p = Sign();
    EXPECT_EQ(Days(p), "xxxxxxs");
    // The seventh day has no plain claim button, so touching the day itself is the way to take it
    // without an advert.
    EXPECT_FALSE(Shown(p->claimBtn));
    EXPECT_TRUE(Shown(p->adBtn));
    // Index 5 is the sixth day, already claimed. Only the day that is due answers a touch.
    p->itemArr[5]->itemBtn->Press();   // yesterday's day: ignored
    EXPECT_EQ(save().SignDay(), 6);
    p->itemArr[6]->itemBtn->Press();
    EXPECT_EQ(save().SignDay(), 7);
    EXPECT_EQ(save().TotalDiamond(), 300);
    EXPECT_EQ(save().TotalGold(), 2000);
    EXPECT_EQ(Flying(PoolType::UIDiamond), 5);
    EXPECT_EQ(Flying(PoolType::UIGold), 5);
    EXPECT_EQ(Days(p), "xxxxxxS");
    ASSERT_TRUE(host->RunUntil([&] { return !IsOpen(PanelType::SignPanel); }, 240, "the close after the icons"));
}

TEST_F(SignPanelTest, AClaimAtOneMinuteToMidnightAndAnotherAtOnePastAreBothAllowed) {
    // Two minutes separate the claims, but the calendar day changes between them. A rule of 24
    // hours would refuse the second.
    clock->Set(2024, 3, 5, 23, 59);
    SignPanel* p = Sign();
    Press(p->claimBtn);
    // Lets the first screen finish its flights and close before the clock moves and it is opened
    // again.
    host->Step(200);
    clock->Set(2024, 3, 6, 0, 1);
    p = Sign();
    EXPECT_EQ(Days(p), "xs.....");
    Press(p->claimBtn);
    EXPECT_EQ(save().SignDay(), 2);
    // 100 for the first day and 500 for the second.
    EXPECT_EQ(save().TotalGold(), 600);
}

TEST_F(SignPanelTest, AfterTheSeventhRewardTheWeekStartsAgain) {
    struct Case {
        int claimed;
        const char* days;
        bool claimShown;
        int gold, diamond;
    };
    // The place in the week is the count modulo 7: 7 and 14 give index 0, 9 gives 2 and 13 gives
    // 6. The stored count itself keeps growing, so a claim after 13 stores 14.
    const Case cases[] = {
        {7, "s......", true, 100, 0},       // a full week: day one again, nothing ticked
        {9, "xxs....", true, 1000, 0},
        {13, "xxxxxxs", false, 2000, 300},  // the second week's seventh day
        {14, "s......", true, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        // Clearing both balances makes each case's totals equal to its own reward.
        save().Record().totalGold = save().Record().totalDiamond = 0;
        // Also moves the last claim back to yesterday; without that, the claim made in the
        // previous round would block this one.
        Claimed(c.claimed);
        SignPanel* p = Sign();
        EXPECT_EQ(Days(p), c.days);
        EXPECT_EQ(Shown(p->claimBtn), c.claimShown);
        // The index is taken before the press, while the day is still due.
        p->itemArr[size_t(SignPanel::DayIndex())]->itemBtn->Press();
        EXPECT_EQ(save().SignDay(), c.claimed + 1);
        EXPECT_EQ(save().TotalGold(), c.gold);
        EXPECT_EQ(save().TotalDiamond(), c.diamond);
        EXPECT_TRUE(Shown(p->closeBtn));
        // The screen must have closed by itself before the next round opens it.
        host->Step(200);
        EXPECT_FALSE(IsOpen(PanelType::SignPanel));
    }
}
