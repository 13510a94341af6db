/*
 * Tests the song list as a whole: the recycled rows of the full list, the tabs, the favourites and
 * the player's own songs. The full list keeps at most ten row objects and binds them to other
 * songs as the content scrolls, so the tests compare the child order under the content with the
 * table, starting at the scroll view's start index. The other tabs have containers and rows of
 * their own, and pressing a tab swaps the scroll content. The panel is still used after a close
 * and a reopen, with its selected tab kept.
 */
#include <gtest/gtest.h>

#include "engine/ui/ScrollRect.h"
#include "screens/HomeTestSupport.h"
#include "screens/song/SongPanel.h"
#include "engine/FileUtil.h"
#include "gameplay/MySongsManager.h"

using namespace hometest;
using engine::LogType;

namespace {
class SongPanelTest : public HomeFixture {
public:
    SongPanel* Opened() {
        Open(PanelType::SongPanel);
        return PanelOf<SongPanel>(PanelType::SongPanel);
    }
    // The song shown by child k of the all-songs content.
    static int ShownAt(SongPanel* list, int k) {
        engine::SceneObject* row = list->contentTrans->gameObject()->GetChild(k);
        for (auto& item : list->songItemArr)
            if (item && item->instance() == row) return item->ItemID;
        return -1;
    }
};
}  // namespace

TEST_F(SongPanelTest, TheListMakesTenRowsNewAndHotTagsAndSelectsAll) {
    SongPanel* list = Opened();
    ASSERT_NE(list, nullptr);
    // Ten rows serve the whole table; the rest of the songs appear only through recycling.
    ASSERT_EQ(list->contentTrans->gameObject()->childCount(), 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(ShownAt(list, k), ConfigData::Instance().SongDataArr[size_t(k)].id) << k;
        // Children are named after their position in the table, counted from 0.
        EXPECT_EQ(list->contentTrans->gameObject()->GetChild(k)->name(), std::to_string(k));
    }
    std::vector<int> hot, fresh;
    for (auto& i : list->hotSongList) hot.push_back(i->ItemID);
    for (auto& i : list->newSongList) fresh.push_back(i->ItemID);
    // Exact ids in order, so a song tagged wrongly in the table or a change of order fails here.
    EXPECT_EQ(hot, (std::vector<int>{1002, 1004, 1007, 1010, 1012}));
    EXPECT_EQ(fresh, (std::vector<int>{1005, 1006, 1008, 1011, 1013}));
    EXPECT_EQ(list->SelectedTab(), SongPanel::AllTab);
    EXPECT_EQ(list->songList->content, list->contentTrans.Get());
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();

    // A tab: its highlight opaque, the others clear, its container alone active and scrolled.
    list->hotBtn->Press();
    // The highlight is the button's own image: opaque white when selected, fully transparent
    // otherwise.
    EXPECT_EQ(ImageOf(list->hotBtn)->color, engine::Color(1, 1, 1, 1));
    EXPECT_EQ(ImageOf(list->allBtn)->color, engine::Color(0, 0, 0, 0));
    EXPECT_TRUE(list->hotTrans->gameObject()->activeSelf());
    EXPECT_FALSE(list->contentTrans->gameObject()->activeSelf());
    // The scroll rect must move the visible container, or a drag on this tab would move the hidden
    // full list.
    EXPECT_EQ(list->songList->content, list->hotTrans.Get());
    // The selected tab stays across a close.
    UIPanelManager::Instance().ClosePanel(PanelType::SongPanel);
    Opened();
    EXPECT_EQ(list->SelectedTab(), SongPanel::HotTab);
}

TEST_F(SongPanelTest, ScrollingRebindsTheRecycledRowsWithoutOldListeners) {
    SongPanel* list = Opened();
    engine::ScrollRect* rect = list->songList.Get();
    // Four rows down, a step at a time as a drag would move it.
    for (int step = 1; step <= 16; ++step) rect->SetContentAnchoredPosition({0, list->itemHeight * 0.25f * float(step)});
    int start = list->scrollView->startIndex;
    ASSERT_GT(start, 0);
    // Whatever the start index is, child k must show song start + k. With a start of 3, child 0
    // shows the table's entry 3.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(ShownAt(list, k), ConfigData::Instance().SongDataArr[size_t(start + k)].id) << k;
    // The first row now shows another song; its play button starts that song once.
    engine::SceneObject* row = list->contentTrans->gameObject()->GetChild(0);
    SongItem* item = nullptr;
    for (auto& i : list->songItemArr)
        if (i->instance() == row) item = i.get();
    ASSERT_NE(item, nullptr);
    // Makes the song owned so that the row offers its play button; the refresh is needed for the
    // row to notice.
    save().AddSong(item->ItemID, 0, 0);
    item->RefreshBtnState();
    // Drops earlier clicks, since the count below has to be exact.
    sounds.clear();
    Press(item->playBtn);
    EXPECT_EQ(ctrl().PlayingID(), item->ItemID);
    // A listener left from the song this row showed before would add a second click or start the
    // wrong song.
    EXPECT_EQ(Heard("Click_002"), 1);
    // Back to the top.
    for (int step = 15; step >= 0; --step) rect->SetContentAnchoredPosition({0, list->itemHeight * 0.25f * float(step)});
    EXPECT_EQ(list->scrollView->startIndex, 0);
    EXPECT_EQ(ShownAt(list, 0), 1045);
}

TEST_F(SongPanelTest, AFlingToTheEndRestsWithTheLastRowOnTheBottomEdge) {
    SongPanel* list = Opened();
    engine::ScrollRect* rect = list->songList.Get();
    // A velocity far beyond an ordinary drag, so the list reaches its end and has to be stopped
    // there.
    rect->velocity = {0, 30000};
    // Remembers the previous frame's position; the list starts elsewhere, so the first look can't
    // count as rest.
    float last = -1;
    ASSERT_TRUE(host->RunUntil([&] {
        float y = list->contentTrans->anchoredPosition().y;
        // Zero velocity alone is not enough, as the content could still be pulled back to its
        // edge. The position must also be unchanged since the previous frame.
        bool still = rect->velocity == engine::Vector2{} && y == last;
        last = y;
        return still;
    }, 3000, "the list coming to rest"));
    const auto& songs = ConfigData::Instance().SongDataArr;
    // With ten rows, the last window starts ten before the end: 25 songs would give 15.
    EXPECT_EQ(list->scrollView->startIndex, int(songs.size()) - 10);
    engine::SceneObject* content = list->contentTrans->gameObject();
    EXPECT_EQ(ShownAt(list, content->childCount() - 1), songs.back().id);
    // The last row's bottom edge on the window's bottom edge: no blank space below it.
    engine::RectTransform* window = list->songListTrans.Get();
    // Corner 0 is the lower left one. It is taken to world space and then into the window's own
    // space, so both heights are measured in the same units and can be compared within 1.
    auto row = content->GetChild(content->childCount() - 1)->transform()->GetWorldCorners();
    float rowBottom = window->InverseTransformPoint(row[0]).y;
    EXPECT_NEAR(rowBottom, window->GetLocalCorners()[0].y, 1.0f);
}

TEST_F(SongPanelTest, ASmallTableMakesARowPerSong) {
    auto& songs = ConfigData::Instance().SongDataArr;
    // Shortened before the panel opens, because the rows are made from the table at that time.
    songs.resize(3);
    SongPanel* list = Opened();
    ASSERT_EQ(list->contentTrans->gameObject()->childCount(), 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ShownAt(list, k), songs[size_t(k)].id);
    engine::ScrollRect* rect = list->songList.Get();
    // Drags well past what three rows need. The start index must stay 0, as there is no further
    // song to bind.
    for (int step = 1; step <= 8; ++step) rect->SetContentAnchoredPosition({0, 60.f * float(step)});
    EXPECT_EQ(list->scrollView->startIndex, 0);
    EXPECT_EQ(host->log().Count(LogType::Error), 0) << host->log().Dump();
}

TEST_F(SongPanelTest, TheFavouritesTabIsRebuiltWhenPressed) {
    SongPanel* list = Opened();
    // The order of adding is the order of the tab, which is why 1002 is expected at index 1.
    save().UpdateCollectList(1045);
    save().UpdateCollectList(1002);
    save().UpdateCollectList(1013);
    list->collectBtn->Press();
    EXPECT_EQ(list->SelectedTab(), SongPanel::CollectTab);
    ASSERT_EQ(list->collectSongList.size(), 3u);
    EXPECT_EQ(list->collectSongList[1]->ItemID, 1002);
    // Removing one from the tab keeps its row, with an empty heart, until the tab is pressed.
    SongItem* elise = list->collectSongList[1].get();
    Press(elise->collectBtn);
    EXPECT_FALSE(save().HasCollect(1002));
    EXPECT_TRUE(elise->instance()->activeSelf());
    EXPECT_TRUE(ShowsSprite(ImageOf(elise->collectBtn), "SongPanel", "M_Heart_001a"));
    // Pressing the tab again rebuilds it from the save: 1045 and 1013 remain and close the gap, so
    // the list holds two items while the box still has three children.
    list->collectBtn->Press();
    ASSERT_EQ(list->collectSongList.size(), 2u);
    EXPECT_EQ(list->collectSongList[0]->ItemID, 1045);
    EXPECT_EQ(list->collectSongList[1]->ItemID, 1013);
    engine::SceneObject* box = list->collectTrans->gameObject();
    EXPECT_EQ(box->childCount(), 3);   // rows are reused, the spare one hidden
    EXPECT_TRUE(box->GetChild(1)->activeSelf());
    EXPECT_FALSE(box->GetChild(2)->activeSelf());
    // A new favourite reuses the hidden row.
    save().UpdateCollectList(1007);
    list->collectBtn->Press();
    EXPECT_EQ(list->collectSongList.size(), 3u);
    EXPECT_EQ(box->childCount(), 3);
    EXPECT_TRUE(box->GetChild(2)->activeSelf());
}

// The player's songs: under 我的歌曲 after the import row, each row playable with its own best
// score, and removable there.
TEST_F(SongPanelTest, MySongsTabListsThePlayersSongsAndRemovesThem) {
    // The songs are planted as files: a list entry, a chart and an audio file, all under the id
    // 900001. They must be on disk before the manager is first used below.
    const std::string data = host->dataDir();
    engine::MakeDirectories(data + "/MySongs");
    engine::MakeDirectories(data + "/Song");
    ASSERT_TRUE(engine::AtomicWriteFile(data + "/MySongs/songs.json",
                                        R"({"songs": [{"id": 900001, "name": "Mine", "bpm": 120.0, "tiles": 113, "seconds": 60, "hash": "x"}]})"));
    // Borrows a shipped chart, so the entry has a real one to go with it.
    ASSERT_TRUE(engine::AtomicWriteFile(data + "/MySongs/900001.csv",
                                        *engine::ReadFile(std::string(VELMORA_SOURCE_DIR) + "/content/charts/1045.csv")));
    ASSERT_TRUE(engine::AtomicWriteFile(data + "/Song/900001.mp3", "audio"));
    // The first use creates the manager, which reads the folder. The log line is checked before
    // the panel opens, so a failed listing is reported as such and not as an empty tab.
    MySongsManager::Instance();
    host->Step(2);
    ASSERT_TRUE(host->log().Has(LogType::Log, "my songs: 1 listed")) << host->log().Dump();
    // Gives the song a result, so the row must show the player's own best.
    save().AddSong(900001, 2, 4321);

    SongPanel* list = Opened();
    Press(list->mineBtn);
    EXPECT_EQ(list->SelectedTab(), SongPanel::MineTab);
    EXPECT_TRUE(list->mineTrans->gameObject()->activeSelf());
    EXPECT_TRUE(Shown(list->importBtn));
    ASSERT_EQ(list->mineSongList.size(), 1u);
    SongItem& item = *list->mineSongList[0];
    EXPECT_EQ(item.ItemID, 900001);
    EXPECT_EQ(item.songNameText->text, "Mine");
    EXPECT_EQ(item.highScoreText->text, "最高分:4321");
    EXPECT_TRUE(Shown(item.playBtn));   // free: the player's own
    sounds.clear();
    Press(list->importBtn);
    // The import row answers with a hint in this test, and the last tip is the one just shown.
    EXPECT_EQ(tips.back(), mysongs::TipDropHint);

    engine::SceneObject* remove = item.instance()->Find("RemoveBtn");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->activeSelf());
    // Removing takes the item out of the list, hides its row and deletes the chart file.
    remove->GetComponent<engine::Button>()->Press();
    EXPECT_TRUE(list->mineSongList.empty());
    // Child 0 is the import row, so the removed song's row is child 1. It is hidden, not
    // destroyed.
    EXPECT_FALSE(list->mineTrans->gameObject()->GetChild(1)->activeSelf());
    EXPECT_FALSE(engine::FileExists(data + "/MySongs/900001.csv"));
    // The other tabs' rows never offer removal.
    EXPECT_FALSE(list->contentTrans->gameObject()->GetChild(0)->Find("RemoveBtn")->activeSelf());
}
