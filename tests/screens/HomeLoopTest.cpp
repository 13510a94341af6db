// The home loop from a fresh save, as a player goes through it.
#include <gtest/gtest.h>

#include "screens/HomeTestSupport.h"
#include "screens/celebrate/CelebratePanel.h"
#include "screens/common/CommonPanel.h"
#include "screens/game/GamePanel.h"
#include "screens/lack/LackPanel.h"
#include "screens/main/MainPanel.h"

using namespace hometest;
using engine::LogType;

namespace {
class HomeLoopTest : public HomeFixture {};
}  // namespace

TEST_F(HomeLoopTest, FirstRunResultsHomeSongListShortageOfferPurchaseRunResultsNextSong) {
    auto& ui = UIPanelManager::Instance();
    for (int id : {1045, 1013, 1001}) Playable(id);
    ui.OpenPanel(PanelType::CommonPanel);
    ui.OpenPanel(PanelType::MainPanel);

    // The first run: the tap area plays the fresh save's song.
    PanelOf<MainPanel>(PanelType::MainPanel)->OnHandlePiano();
    ASSERT_TRUE(PlayToResults(1045));
    auto* results = PanelOf<CelebratePanel>(PanelType::CelebratePanel);
    EXPECT_EQ(save().TotalGold(), 180);
    EXPECT_EQ(save().TotalDiamond(), 150);
    EXPECT_EQ(save().GetSongData(1045)->starCount, 3);

    // Home, then the song list.
    results->homeBtn->Press();
    auto* bar = PanelOf<CommonPanel>(PanelType::CommonPanel);
    ASSERT_TRUE(IsOpen(PanelType::MainPanel));
    EXPECT_EQ(bar->goldText->text, "180");
    bar->songBtn->Press();
    auto* list = PanelOf<SongPanel>(PanelType::SongPanel);
    ASSERT_NE(list, nullptr);
    list->newBtn->Press();
    SongItem* moonlight = nullptr;   // 1000 gold, in the new songs
    for (auto& item : list->newSongList)
        if (item->ItemID == 1013) moonlight = item.get();
    ASSERT_NE(moonlight, nullptr);

    // Too little gold: the offer opens; the diamond deal gives 1000 gold for 10 diamonds.
    Press(moonlight->goldBtn);
    ASSERT_TRUE(IsOpen(PanelType::LackPanel));
    EXPECT_FALSE(save().IsExistSong(1013));
    Press(PanelOf<LackPanel>(PanelType::LackPanel)->diamondBtn);
    EXPECT_EQ(save().TotalGold(), 1180);
    EXPECT_EQ(save().TotalDiamond(), 140);
    ASSERT_TRUE(host->RunUntil([] { return !IsOpen(PanelType::LackPanel); }, 400, "the offer closing"));
    EXPECT_EQ(bar->goldText->text, "1180");

    // The purchase starts the song; its results; then the next song (the table's first).
    Press(moonlight->goldBtn);
    EXPECT_EQ(save().TotalGold(), 180);
    EXPECT_TRUE(save().IsExistSong(1013));
    ASSERT_TRUE(PlayToResults(1013));
    EXPECT_EQ(save().TotalGold(), 360);
    EXPECT_EQ(results->songNameText->text, "月光奏鸣曲");
    results->nextBtn->Press();
    EXPECT_EQ(ctrl().PlayingID(), 1045);
    ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
    EXPECT_FALSE(IsOpen(PanelType::CelebratePanel));
    EXPECT_TRUE(IsOpen(PanelType::GamePanel));
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

// Backing out of the song card before the start: the run comes down unplayed and the player is
// where the song was chosen, with nothing paid or counted.
TEST_F(HomeLoopTest, BackBeforeStartReturnsToWhereTheSongWasChosen) {
    auto& ui = UIPanelManager::Instance();
    for (int id : {1045, 1013, 1001}) Playable(id);
    ui.OpenPanel(PanelType::CommonPanel);
    ui.OpenPanel(PanelType::MainPanel);
    auto backOut = [&] {
        EXPECT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
        auto* hud = PanelOf<GamePanel>(PanelType::GamePanel);
        EXPECT_NE(hud, nullptr);
        if (!hud) return;
        EXPECT_TRUE(Shown(hud->backBtn));
        int gold = save().TotalGold(), played = save().PlayGameCount(), ended = ctrl().RunsEnded();
        Press(hud->backBtn);
        EXPECT_EQ(ctrl().GameState, GameState::None);
        EXPECT_FALSE(IsOpen(PanelType::GamePanel));
        EXPECT_EQ(save().TotalGold(), gold);
        EXPECT_EQ(save().PlayGameCount(), played);
        EXPECT_EQ(ctrl().RunsEnded(), ended);
    };

    // From the main screen.
    PanelOf<MainPanel>(PanelType::MainPanel)->OnHandlePiano();
    backOut();
    EXPECT_TRUE(IsOpen(PanelType::CommonPanel));
    EXPECT_TRUE(IsOpen(PanelType::MainPanel));

    // From the song list.
    PanelOf<CommonPanel>(PanelType::CommonPanel)->songBtn->Press();
    auto* list = PanelOf<SongPanel>(PanelType::SongPanel);
    ASSERT_NE(list, nullptr);
    SongItem* row = nullptr;
    list->ShowSong(1045);
    for (auto& item : list->songItemArr)
        if (item && item->ItemID == 1045) row = item.get();
    ASSERT_NE(row, nullptr);
    row->OnHandlePlayBtn();
    backOut();
    EXPECT_TRUE(IsOpen(PanelType::CommonPanel));
    EXPECT_TRUE(IsOpen(PanelType::SongPanel));
    EXPECT_FALSE(IsOpen(PanelType::MainPanel));

    // From the results: the results of the run played are back, unchanged.
    row->OnHandlePlayBtn();
    ASSERT_TRUE(PlayToResults(1045));
    auto* results = PanelOf<CelebratePanel>(PanelType::CelebratePanel);
    std::string score = results->scoreText->text, reward = results->rewardGoldText->text;
    for (bool replay : {true, false}) {
        SCOPED_TRACE(replay ? "replay" : "next song");
        if (replay)
            results->replayBtn->Press();
        else
            results->nextBtn->Press();
        backOut();
        EXPECT_TRUE(IsOpen(PanelType::CelebratePanel));
        EXPECT_FALSE(IsOpen(PanelType::CommonPanel));
        EXPECT_EQ(results->scoreText->text, score);
        EXPECT_EQ(results->rewardGoldText->text, reward);
    }
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}
