/*
 * Opens the home screen on a test save and checks its song items, the last song's name and its
 * buttons. The tests change the song table or the save first and then open or reopen the panel,
 * because that is when it reads them. Results are read back from the panel's own fields, and from
 * the tips, sounds and log lines that the fixture gathers.
 */
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "engine/Application.h"
#include "screens/HomeTestSupport.h"
#include "screens/main/MainPanel.h"

using namespace hometest;
using engine::LogType;

namespace {
class MainPanelTest : public HomeFixture {
public:
    MainPanel* home() { return PanelOf<MainPanel>(PanelType::MainPanel); }
    // Keeps the order of songList, so a comparison checks the order of the items as well as which
    // songs are there.
    std::vector<int> ItemIds() {
        std::vector<int> ids;
        for (auto& item : home()->songList) ids.push_back(item->ItemID);
        return ids;
    }
};
}  // namespace

TEST_F(MainPanelTest, RecommendedSongsAreExactlyTheTaggedOnesInTableOrder) {
    // A tag must match exactly: case and spaces count.
    auto& songs = ConfigData::Instance().SongDataArr;
    for (auto& s : songs) {
        if (s.id == 1001) s.songSign = "Recommend";
        if (s.id == 1009) s.songSign = "recommend ";
    }
    Open(PanelType::MainPanel);
    ASSERT_NE(home(), nullptr);
    // The two edited tags take 1001 and 1009 out of the list. 1045 stands before 1003, so the
    // order is the table's and not that of the ids.
    EXPECT_EQ(ItemIds(), (std::vector<int>{1045, 1003}));
    EXPECT_EQ(home()->contentTrans->gameObject()->childCount(), 2);
    EXPECT_EQ(home()->songNameText->text, "欢乐颂");   // the fresh save's last song
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

TEST_F(MainPanelTest, WithoutRecommendedSongsTheContentStaysEmptyAndPianoStillPlays) {
    for (auto& s : ConfigData::Instance().SongDataArr) s.songSign.clear();
    Open(PanelType::CommonPanel);
    Open(PanelType::MainPanel);
    ASSERT_NE(home(), nullptr);
    EXPECT_EQ(home()->contentTrans->gameObject()->childCount(), 0);
    // A fresh save's last song is 1045; the tap area plays it with no price check.
    Playable(1045);
    home()->OnHandlePiano();
    EXPECT_EQ(ctrl().PlayingID(), 1045);
    // The song is not ready at once after the tap, so frames have to run before the closed screens
    // can be checked.
    ASSERT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));
    EXPECT_FALSE(IsOpen(PanelType::CommonPanel));   // a run closes the bar and the tab screens
    EXPECT_FALSE(IsOpen(PanelType::MainPanel));
    EXPECT_EQ(Heard("Click_002"), 1);
}

TEST_F(MainPanelTest, EveryOpeningRefreshesTheItemsAndTheLastSong) {
    Open(PanelType::MainPanel);
    SongItem* canon = nullptr;
    // The pointer is kept across the reopening below, which works because the panel keeps its
    // items and refreshes them in place.
    for (auto& item : home()->songList)
        if (item->ItemID == 1003) canon = item.get();
    ASSERT_NE(canon, nullptr);
    EXPECT_TRUE(Shown(canon->adBtn));
    // Both changes go to the save while the panel is open; the expectations are checked after it
    // has been closed and opened again.
    save().AddSong(1003, 2, 4321);
    save().UpdateLastSongID(1003);
    UIPanelManager::Instance().ClosePanel(PanelType::MainPanel);
    Open(PanelType::MainPanel);
    EXPECT_TRUE(Shown(canon->playBtn));
    EXPECT_FALSE(Shown(canon->adBtn));
    EXPECT_EQ(canon->highScoreText->text, "最高分:4321");
    EXPECT_EQ(home()->songNameText->text, "卡农");
    // Items made afresh on the second opening would give 8 here.
    EXPECT_EQ(home()->songList.size(), 4u);   // made once
}

TEST_F(MainPanelTest, TheReviewButtonOnlyLogsTheAddressAndAnAuditionMarksTheItems) {
    Open(PanelType::MainPanel);
    // The list of opened addresses is shared by the whole program, so the test compares its length
    // before and after the press.
    size_t urls = engine::Application::OpenedURLs().size();
    home()->rankBtn->Press();
    EXPECT_TRUE(host->log().Has(LogType::Log, "review page: " + Settings::Get().reviewUrl)) << host->log().Dump();
    EXPECT_EQ(engine::Application::OpenedURLs().size(), urls);
    // Kind 3 from an item: that song's item shows its pause button, the others their audition.
    home()->OnHandleItemClick(SongItem::AuditionStarted, 1001);
    EXPECT_EQ(SongPanel::AudioMusicID, 1001);
    for (auto& item : home()->songList) {
        EXPECT_EQ(Shown(item->pauseBtn), item->ItemID == 1001) << item->ItemID;
        EXPECT_EQ(Shown(item->audioBtn), item->ItemID != 1001) << item->ItemID;
    }
}

TEST_F(MainPanelTest, SignInAndWheelOpenTheirScreensOrSayTheyAreComing) {
    Open(PanelType::MainPanel);
    // The tips are cleared for each button, so a tip left by the first cannot pass for the second
    // one's answer.
    for (auto [button, type] : {std::pair{home()->signBtn, PanelType::SignPanel}, {home()->rotateBtn, PanelType::LuckPanel}}) {
        tips.clear();
        button->Press();
        // Either outcome will do: the screen opens, or exactly one tip says that it is coming.
        EXPECT_TRUE(IsOpen(type) || (tips.size() == 1 && tips[0] == screens::kComingSoonTip)) << EnumName(type);
    }
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}
