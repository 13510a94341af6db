/*
 * Ends songs by quitting from pause or by playing them through, then checks what the results
 * screen shows, what reached the save and which song its buttons start. QuitARun is the short way
 * in: it hands pickups to the run, pauses it and ends it, while PlayToResults is used where stars
 * are wanted. Tests read the panel through results(), the totals and songs through save() and the
 * run through ctrl(). Within one test these carry over from run to run: gold or songs banked by
 * the first are still there for the second unless the test clears them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "screens/HomeTestSupport.h"
#include "screens/celebrate/CelebratePanel.h"
#include "ui/PanelConfigScriptObject.h"

using namespace hometest;
using engine::LogType;

namespace {
class CelebratePanelTest : public HomeFixture {
public:
    CelebratePanel* results() { return PanelOf<CelebratePanel>(PanelType::CelebratePanel); }
    // A run of song `id` quit at once from the pause menu: no stars, score 0.
    void QuitARun(int id, int pickedGold = 0, int pickedDiamonds = 0) {
        Playable(id);
        ctrl().GameReady(id);
        // The song may take several frames to load, and Start needs it ready. An ASSERT leaves
        // only this helper, not the calling test, so after a failure here the later errors of that
        // test are mere consequences.
        ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
        Start();
        host->Step(5);
        // Pickups go to the run and not to the save, so the totals a test reads afterwards show
        // what the run banked.
        ctrl().OnHandleGold(pickedGold);
        ctrl().OnHandleDiamond(pickedDiamonds);
        ctrl().OnHandleGameState(GameState::GamePause);
        ctrl().OnHandleGameState(GameState::GameEnd);
        ASSERT_TRUE(IsOpen(PanelType::CelebratePanel));
    }
    // at() throws on an index outside the array instead of reading past it.
    engine::RectTransform* Star(int i) { return results()->starArr.at(size_t(i))->transform(); }
    bool Sparkling(int i) {
        // A star without a particle system counts as not sparkling, so false does not prove that
        // the effect exists.
        auto* p = Star(i)->gameObject()->GetComponentInChildren<engine::ParticleSystem>(true);
        return p && p->isPlaying();
    }
};
}  // namespace

TEST_F(CelebratePanelTest, ANoStarRunBanksItsPickupsAndShowsEmptyStarsAtFullSize) {
    QuitARun(1001, 35, 4);
    // The totals equal the pickups exactly: the save began at zero and a run without stars adds
    // nothing of its own.
    EXPECT_EQ(save().TotalGold(), 35);
    EXPECT_EQ(save().TotalDiamond(), 4);
    EXPECT_EQ(results()->totalGoldText->text, "35");
    EXPECT_EQ(results()->totalDiamondText->text, "4");
    EXPECT_EQ(results()->rewardGoldText->text, "+35");
    EXPECT_EQ(results()->rewardDiamondText->text, "+4");
    EXPECT_EQ(results()->songNameText->text, "小星星");
    EXPECT_EQ(results()->scoreText->text, "0");
    ASSERT_EQ(results()->starArr.size(), 3u);
    // About 2.2 s at 90 frames a second, longer than the whole star sequence takes, so the stars
    // are read at rest.
    host->Step(200);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ShowsSprite(results()->starArr[size_t(i)], "GamePanel", "G005_Star_001a")) << i;
        EXPECT_EQ(Star(i)->localScale(), engine::Vector3(1, 1, 1)) << i;
        EXPECT_FALSE(Sparkling(i)) << i;
    }
    EXPECT_FALSE(results()->particleEffect->isPlaying());
    EXPECT_EQ(Heard("fail"), 1);
    EXPECT_EQ(Heard("success"), 0);
    EXPECT_TRUE(save().IsExistSong(1001));   // the result is recorded, 0 stars
}

TEST_F(CelebratePanelTest, OneStarPopsAllThreeInTurnAndOnlyTheFirstSparkles) {
    QuitARun(1001);
    // The quit run has already made its own sounds; clearing them leaves the counts below to
    // ShowStars alone.
    sounds.clear();
    results()->ShowStars(1);
    EXPECT_TRUE(ShowsSprite(results()->starArr[0], "GamePanel", "G005_Star_001b"));
    EXPECT_TRUE(ShowsSprite(results()->starArr[1], "GamePanel", "G005_Star_001a"));
    // Star k grows from nothing after 0.5 k s (0.1 k s to double size), then settles at 1.
    struct Check { int frame; float scale[3]; };
    int at = 0;
    // At 90 frames a second star 1 peaks at 0.5 + 0.1 s, frame 54; star 2 at 1.0 + 0.2 s, frame
    // 108; star 3 at 1.5 + 0.3 s, frame 162. Frames 40, 89 and 133 fall just before the next star
    // begins (45, 90, 135), when the earlier ones have settled and the next is still at nothing.
    for (Check c : {Check{40, {0, 0, 0}}, Check{54, {2, 0, 0}}, Check{89, {1, 0, 0}}, Check{108, {1, 2, 0}},
                    Check{133, {1, 1, 0}}, Check{162, {1, 1, 2}}, Check{200, {1, 1, 1}}}) {
        // The table holds frames counted from ShowStars, so the host steps by the difference: 40,
        // then 14, then 35 and so on.
        host->Step(c.frame - at);
        at = c.frame;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(Star(i)->localScale().x, c.scale[i], 0.12f) << "frame " << at << " star " << i;
    }
    EXPECT_NEAR(Star(0)->localRotation(), 0, 0.01f);
    EXPECT_EQ(Heard("star_1"), 1);
    EXPECT_EQ(Heard("star_2") + Heard("star_3"), 0);
}

TEST_F(CelebratePanelTest, ARunWithStarsCelebratesAndTheBestIsKept) {
    // The saved best is set far above what the run reaches, which the two ASSERTs on the score
    // confirm. The run must leave that best alone and still raise the stars from 1 to 3, so the
    // two are kept separately.
    save().AddSong(1001, 1, 100000);
    Playable(1001);
    ctrl().GameReady(1001);
    ASSERT_TRUE(PlayToResults(1001));
    int score = ctrl().Score();
    ASSERT_GT(score, 0);
    ASSERT_LT(score, 100000);
    EXPECT_EQ(results()->highScoreText->text, "历史最高分:100000");   // a lower score leaves the best
    EXPECT_EQ(save().GetSongData(1001)->starCount, 3);
    EXPECT_TRUE(results()->particleEffect->isPlaying());
    EXPECT_EQ(Heard("success"), 1);
    host->Step(200);
    // The three counts are added up: one sound for each star that popped.
    EXPECT_EQ(Heard("star_1") + Heard("star_2") + Heard("star_3"), 3);
    // The winnings: 60 gold and 50 diamonds a star.
    EXPECT_EQ(save().TotalGold(), 180 + 0);
    // Three stars give 3 x 60 = 180 gold and 3 x 50 = 150 diamonds, on top of a balance of zero.
    EXPECT_EQ(save().TotalDiamond(), 150);

    // A new best shows at once.
    save().GetSongData(1001)->score = 1;
    // With the saved best lowered to 1, the next run is bound to beat it. Home closes the first
    // results, so the text read below comes from a new opening.
    results()->homeBtn->Press();
    ctrl().GameReady(1001);
    ASSERT_TRUE(PlayToResults(1001));
    EXPECT_EQ(results()->highScoreText->text, "历史最高分:" + std::to_string(ctrl().Score()));
}

TEST_F(CelebratePanelTest, OpeningTheResultsAgainBanksNothingMore) {
    QuitARun(1001, 20, 3);
    // Opened once while it is still up and once more after a close. In both cases the totals stay
    // as the run left them, while the reward text goes on showing what the run earned.
    UIPanelManager::Instance().OpenPanel(PanelType::CelebratePanel);
    UIPanelManager::Instance().ClosePanel(PanelType::CelebratePanel);
    UIPanelManager::Instance().OpenPanel(PanelType::CelebratePanel);
    EXPECT_EQ(save().TotalGold(), 20);
    EXPECT_EQ(save().TotalDiamond(), 3);
    EXPECT_EQ(results()->rewardGoldText->text, "+20");
}

// The run banks its own winnings: a results screen that cannot open (a damaged screen
// configuration) loses nothing.
TEST_F(CelebratePanelTest, ARunWhoseResultsCannotOpenStillBanksItsWinningsOnce) {
    PanelConfigScriptObject::Instance().panelDic.erase(PanelType::CelebratePanel);
    // QuitARun's steps are written out here because that helper asserts that the results screen is
    // open.
    Playable(1001);
    ctrl().GameReady(1001);
    ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
    Start();
    host->Step(5);
    ctrl().OnHandleGold(25);
    ctrl().OnHandleDiamond(2);
    ctrl().OnHandleGameState(GameState::GamePause);
    ctrl().OnHandleGameState(GameState::GameEnd);
    host->Step(5);
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
    EXPECT_EQ(save().TotalGold(), 25);
    EXPECT_EQ(save().TotalDiamond(), 2);
    EXPECT_TRUE(save().IsExistSong(1001)) << "the result is recorded too";
    // The run is marked as banked by its id, although no results screen ever opened for it.
    EXPECT_EQ(ctrl().BankedRun(), ctrl().RunID());
    EXPECT_FALSE(save().Dirty()) << "and written";
}

TEST_F(CelebratePanelTest, NextOnTheLastSongPlaysTheFirstAndTheResultsWaitForIt) {
    int last = ConfigData::Instance().SongDataArr.back().id;
    int first = ConfigData::Instance().SongDataArr.front().id;
    QuitARun(last);
    Playable(first);
    results()->nextBtn->Press();
    // The playing id changes at the press itself, while the screen goes later, once the new run is
    // ready to start.
    EXPECT_EQ(ctrl().PlayingID(), first);
    EXPECT_TRUE(IsOpen(PanelType::CelebratePanel));   // up until the song has loaded
    ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
}

TEST_F(CelebratePanelTest, NextPlaysTheNextSongThePlayerMayPlayAndOwnsNothingNew) {
    struct Case {
        int from;
        std::vector<int> owned;
        int plays;
    };
    // 1002 (gold), 1003 (advert) and 1004 (diamonds) follow 1001, locked; 1005 is free.
    const Case cases[] = {{1001, {}, 1005}, {1001, {1003}, 1003}, {1004, {}, 1005}, {1013, {}, 1045}};
    // From 1001 with nothing owned, the search passes 1002, 1003 and 1004 and stops at 1005; with
    // 1003 owned it stops there. From 1013 it goes on to 1045.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Without this, the 1003 owned in the second case would still be owned in the third, and
        // the ownership check at the end would fail.
        save().Record().songList.clear();
        save().Record().playGameCount = 1;   // no interstitial between the two runs
        for (int id : c.owned) save().AddSong(id, 0, 0);
        QuitARun(c.from);
        Playable(c.plays);
        results()->nextBtn->Press();
        EXPECT_EQ(ctrl().PlayingID(), c.plays);
        ASSERT_TRUE(PlayToResults(c.plays));
        // A locked song must be in the save exactly when the case put it there, so neither passing
        // over it with Next nor having run it (1004 in the third case) adds it.
        for (int id : {1002, 1003, 1004})
            EXPECT_EQ(save().IsExistSong(id), std::count(c.owned.begin(), c.owned.end(), id) == 1) << id;
    }
}

TEST_F(CelebratePanelTest, NextWithNothingElseToPlayShowsTheNextSongsUnlockOffer) {
    ConfigData& table = ConfigData::Instance();
    // The lock type is held twice, in the song array and in the dictionary by id. Both are changed
    // so that they agree whichever is read.
    for (auto& song : table.SongDataArr)
        if (song.id != 1001) song.lockType = table.songConfigureDic[song.id].lockType = 1;
    save().Record().songList.clear();
    QuitARun(1001);
    results()->nextBtn->Press();
    EXPECT_NE(ctrl().PlayingID(), 1002);
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
    ASSERT_TRUE(IsOpen(PanelType::CommonPanel));
    ASSERT_TRUE(IsOpen(PanelType::SongPanel));
    SongPanel* list = PanelOf<SongPanel>(PanelType::SongPanel);
    EXPECT_EQ(list->SelectedTab(), SongPanel::AllTab);
    // The next song's row leads the list, its price in view.
    engine::SceneObject* top = list->contentTrans->gameObject()->GetChild(0);
    // The order of itemArr need not be the order on screen, so the row is found by its object, the
    // first child of the list.
    SongItem* row = nullptr;
    for (auto& item : list->songItemArr)
        if (item && item->instance() == top) row = item.get();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ItemID, 1002);
    EXPECT_TRUE(Shown(row->goldBtn));
    auto rowCorners = top->transform()->GetWorldCorners();
    auto window = list->songListTrans.Get();
    // The same corner of the row and of the window is compared in the window's own space, so the
    // result does not depend on screen size. The row may sit up to half its height off.
    EXPECT_NEAR(window->InverseTransformPoint(rowCorners[1]).y, window->GetLocalCorners()[1].y, list->itemHeight / 2);
    EXPECT_FALSE(save().IsExistSong(1002));
    // A few more frames, so that a run set going by the press would have a chance to show itself.
    host->Step(3);
    EXPECT_FALSE(ctrl().IsReadyToStart());
}

TEST_F(CelebratePanelTest, ARunOfALockedSongEarnsNoOwnership) {
    // As a run started from outside the menus (--play) would.
    QuitARun(1002);
    // The save's song list serves both as the record of results and as the list of owned songs, so
    // recording this run would have unlocked the song.
    EXPECT_FALSE(save().IsExistSong(1002));
    EXPECT_EQ(save().TotalGold(), 0);
}

TEST_F(CelebratePanelTest, ANextSongThatCannotBeFetchedLeavesTheResultsUsable) {
    // 1003 has a device copy in the test; 1004, the next (owned here), is neither shipped nor
    // stored, and the song server is not there.
    save().AddSong(1004, 0, 0);
    QuitARun(1003);
    results()->nextBtn->Press();
    // Waits for the run state to fall back to None, which is how the failed fetch ends.
    ASSERT_TRUE(StepUntil([&] { return ctrl().GameState == GameState::None; }, 30));
    host->Step(5);
    EXPECT_TRUE(IsOpen(PanelType::CelebratePanel));
    EXPECT_FALSE(IsOpen(PanelType::MainPanel));
    EXPECT_FALSE(tips.empty());
    // Replay still means the song of these results.
    results()->replayBtn->Press();
    // Next had asked for 1004, so Replay has to go back to the song of the results, not to the one
    // last requested.
    EXPECT_EQ(ctrl().PlayingID(), 1003);
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
    EXPECT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
}

TEST_F(CelebratePanelTest, UpNextListsWhatThePlayerCanPlayOrAffordFirstAndAuditionsMarkIt) {
    struct Case {
        int gold;   // picked up in the run, banked before the list is made
        std::vector<int> order;
    };
    // Advert-locked songs (1003, 1006, 1011) can be had now; gold songs cost 300 (1002) and more,
    // diamond songs 200 (1004) and more.
    const Case cases[] = {
        {0, {1011, 1006, 1003, 1045, 1001, 1005, 1009, 1013, 1012, 1010, 1008, 1007, 1004, 1002}},
        {300, {1011, 1006, 1003, 1002, 1045, 1001, 1005, 1009, 1013, 1012, 1010, 1008, 1007, 1004}},
    };
    // 1002 costs 300. With no gold it comes last; with exactly 300 it moves up behind the three
    // advert songs, and the others keep their order. The first case banks nothing, so the second
    // starts from zero too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gold);
        QuitARun(1001, c.gold);
        std::vector<int> order;
        for (auto& s : results()->songConfigArr) order.push_back(s.id);
        EXPECT_EQ(order, c.order);
        // The rows show it from the top, also on a later opening.
        ASSERT_EQ(results()->itemArr.size(), 10u);
        engine::SceneObject* content = results()->contentTrans->gameObject();
        for (int k = 0; k < 10; ++k)
            for (auto& item : results()->itemArr) {
                // Ten rows show the first ten of fourteen songs. A row is matched by its place
                // among the children, since its index in itemArr says nothing about where it
                // appears.
                if (item->instance() == content->GetChild(k)) {
                    EXPECT_EQ(item->ItemID, c.order[size_t(k)]) << k;
                }
            }
    }
    // 1003 is third in both orders, so one of the ten rows holds it; a song beyond the tenth would
    // have no row to mark.
    results()->OnHandleItemClick(SongItem::AuditionStarted, 1003);
    for (auto& item : results()->itemArr) EXPECT_EQ(Shown(item->pauseBtn), item->ItemID == 1003);
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}
