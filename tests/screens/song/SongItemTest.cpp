/*
 * Tests a single row of the song list: its texts and icon, its price or play button, buying,
 * favourites and the audition buttons. Rows are found by song id, and one song can have several
 * rows, since the tabs keep rows of their own beside the recycled ones of the full list. Most
 * tests press a row's button and compare the save, the controller and the row itself. A row
 * redraws when it is pressed or refreshed, and not merely because the save changed, which several
 * tests rely on.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/ui/ScrollRect.h"
#include "screens/game/GamePanel.h"

#include "screens/HomeTestSupport.h"
#include "screens/song/SongItem.h"

using namespace hometest;

namespace {
// Song rows on the song list's "all" tab of the real table.
class SongItemTest : public HomeFixture {
public:
    void SetUp() override {
        // The base fixture sets up first, because opening the panel needs its host.
        HomeFixture::SetUp();
        Open(PanelType::SongPanel);
        list = PanelOf<SongPanel>(PanelType::SongPanel);
        ASSERT_NE(list, nullptr);
    }
    // Searches the full list first and then the new, hot and favourite tabs, so a song with
    // several rows gives the one in the full list if it is bound there. Slots in the full list can
    // be empty, hence the null check. Null means no row shows the song now.
    SongItem* Row(int id) {
        for (auto& item : list->songItemArr)
            if (item && item->ItemID == id) return item.get();
        for (auto* l : {&list->newSongList, &list->hotSongList, &list->collectSongList})
            for (auto& item : *l)
                if (item->ItemID == id) return item.get();
        return nullptr;
    }
    // The hot tab's row for a song, which is a different object from the one in the full list.
    SongItem* HotRow(int id) {
        for (auto& item : list->hotSongList)
            if (item->ItemID == id) return item.get();
        return nullptr;
    }
    int Stars(SongItem* item) {
        int n = 0;
        // Adds one for each star drawn with the lit sprite, so unlit stars count as nothing.
        for (auto& s : item->starImageArr) n += ShowsSprite(s, "GamePanel", "G002_Star_001b");
        return n;
    }
    SongPanel* list = nullptr;
};
}  // namespace

TEST_F(SongItemTest, OnlyEasyAndNormalHaveTheirOwnLevelText) {
    // The match is exact: a capital letter, a trailing space or an empty level falls through to
    // the text for hard.
    const std::pair<const char*, const char*> cases[] = {
        {"easy", "简单"}, {"normal", "普通"}, {"hard", "困难"}, {"", "困难"}, {"Easy", "困难"}, {"normal ", "困难"}};
    for (auto [level, text] : cases) EXPECT_STREQ(SongItem::LevelText(level), text) << '"' << level << '"';
}

TEST_F(SongItemTest, AFreeSongShowsNoBestUntilItsFirstGame) {
    SongItem* ode = Row(1045);
    ASSERT_NE(ode, nullptr);
    EXPECT_EQ(ode->songNameText->text, "欢乐颂");
    EXPECT_EQ(ode->songSignText->text, "简单");
    EXPECT_TRUE(ShowsSprite(ode->signImage, "SongPanel", "easy"));
    EXPECT_TRUE(Shown(ode->playBtn));
    EXPECT_FALSE(Shown(ode->goldBtn) || Shown(ode->diamondBtn) || Shown(ode->adBtn));
    // The song is playable but has no stored result, so the line is empty and not a score of 0.
    EXPECT_EQ(ode->highScoreText->text, "");
    ASSERT_EQ(ode->starImageArr.size(), 3u);
    EXPECT_EQ(Stars(ode), 0);
    // One game later (the results record it): its best and stars.
    save().AddSong(1045, 2, 777);
    ode->RefreshBtnState();
    EXPECT_EQ(ode->highScoreText->text, "最高分:777");
    EXPECT_EQ(Stars(ode), 2);
}

TEST_F(SongItemTest, LockedSongsShowTheirOnePriceButton) {
    struct Case { int id; bool gold, diamond, ad; const char* price; };
    // One song for each way to pay, with the other two buttons required to be hidden. The song
    // unlocked by an advert has the price text "0".
    for (Case c : {Case{1002, true, false, false, "300"}, Case{1004, false, true, false, "200"}, Case{1003, false, false, true, "0"}}) {
        SongItem* item = Row(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_FALSE(Shown(item->playBtn)) << c.id;
        EXPECT_EQ(Shown(item->goldBtn), c.gold) << c.id;
        EXPECT_EQ(Shown(item->diamondBtn), c.diamond) << c.id;
        EXPECT_EQ(Shown(item->adBtn), c.ad) << c.id;
        EXPECT_FALSE(item->starTrans->gameObject()->activeSelf()) << c.id;
        EXPECT_EQ(item->songGoldText->text, c.price) << c.id;
    }
}

TEST_F(SongItemTest, TheExactPriceUnlocksAndPlaysOneLessOpensTheOffer) {
    SongItem* elise = Row(1002);   // 300 gold
    // One short of the price: the offer opens, nothing is taken and the song stays locked.
    save().UpdateGold(299);
    Press(elise->goldBtn);
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    EXPECT_EQ(save().TotalGold(), 299);
    EXPECT_FALSE(save().IsExistSong(1002));
    UIPanelManager::Instance().ClosePanel(PanelType::LackPanel);

    // 299 + 1 is exactly 300, so a comparison that demanded more than the price would fail here.
    save().UpdateGold(1);
    Playable(1002);
    Press(elise->goldBtn);
    EXPECT_EQ(save().TotalGold(), 0);
    EXPECT_TRUE(save().IsExistSong(1002));
    EXPECT_TRUE(Shown(elise->playBtn));
    EXPECT_EQ(ctrl().PlayingID(), 1002);
    // Being chosen and being ready are separate: the song's id is set at the press, while
    // readiness takes some frames.
    EXPECT_TRUE(StepUntil([&] { return ctrl().IsReadyToStart(); }));

    // Diamonds likewise.
    SongItem* march = Row(1004);   // 200 diamonds
    save().UpdateDiamond(200);
    Press(march->diamondBtn);
    EXPECT_EQ(save().TotalDiamond(), 0);
    EXPECT_TRUE(save().IsExistSong(1004));
    EXPECT_EQ(ctrl().PlayingID(), 1004);
}

TEST_F(SongItemTest, ASongBoughtInOneTabIsNeverChargedAgainInAnother) {
    SongItem* inAll = Row(1002);
    SongItem* inHot = HotRow(1002);
    ASSERT_NE(inHot, nullptr);
    // The test means nothing unless these are two rows for one song.
    ASSERT_NE(inAll, inHot);
    save().UpdateGold(300);
    Playable(1002);
    Press(inAll->goldBtn);
    ASSERT_EQ(save().TotalGold(), 0);
    // The hot tab's row still shows the price; pressing it plays the owned song, free.
    list->hotBtn->Press();
    EXPECT_TRUE(Shown(inHot->goldBtn));
    // Gives the player the full price again, so a second charge would be possible and would show
    // as 0.
    save().UpdateGold(300);
    // The first purchase already started a game. The state is reset so that GameReady below is
    // proof of this press.
    ctrl().GameState = GameState::None;
    Press(inHot->goldBtn);
    EXPECT_EQ(save().TotalGold(), 300);
    EXPECT_FALSE(IsOpen(PanelType::LackPanel));
    EXPECT_TRUE(Shown(inHot->playBtn));
    EXPECT_EQ(ctrl().GameState, GameState::GameReady);
    // And every tab's rows are refreshed when the list opens.
    save().AddSong(1004, 0, 0);
    UIPanelManager::Instance().ClosePanel(PanelType::SongPanel);
    Open(PanelType::SongPanel);
    EXPECT_TRUE(Shown(HotRow(1004)->playBtn));
}

TEST_F(SongItemTest, AnAdvertUnlocksOnlyWhenWatchedToTheEnd) {
    SongItem* canon = Row(1003);
    Press(canon->adBtn);
    // The advert is not watched to the end here. The steps after it leave time for an unlock that
    // must not come.
    ASSERT_TRUE(WatchAdvert(false));
    host->Step(30);
    EXPECT_FALSE(save().IsExistSong(1003));
    EXPECT_TRUE(Shown(canon->adBtn));

    Playable(1003);
    Press(canon->adBtn);
    ASSERT_TRUE(WatchAdvert());
    // The unlock may follow some frames after the advert ends, so it is waited for.
    ASSERT_TRUE(host->RunUntil([&] { return save().IsExistSong(1003); }, 60, "the unlock"));
    EXPECT_TRUE(Shown(canon->playBtn));
    EXPECT_EQ(ctrl().PlayingID(), 1003);
}

TEST_F(SongItemTest, FavouritesToggleTheHeart) {
    SongItem* ode = Row(1045);
    // The image is kept and its sprite read anew after each press, since the toggle swaps the
    // sprite on the same image.
    engine::Image* heart = ImageOf(ode->collectBtn);
    EXPECT_TRUE(ShowsSprite(heart, "SongPanel", "M_Heart_001a"));
    Press(ode->collectBtn);
    EXPECT_TRUE(save().HasCollect(1045));
    EXPECT_TRUE(ShowsSprite(heart, "SongPanel", "M_Heart_001b"));
    Press(ode->collectBtn);
    EXPECT_FALSE(save().HasCollect(1045));
    EXPECT_TRUE(ShowsSprite(heart, "SongPanel", "M_Heart_001a"));
}

TEST_F(SongItemTest, StartingBAfterAMovesThePauseButtonToB) {
    // Both songs ship with the game: their auditions start without the song server.
    SongItem* a = Row(1045);
    SongItem* b = Row(1001);
    Press(a->audioBtn);
    // The mask covers the row while its audition is loading and goes once the song's id is
    // published.
    EXPECT_TRUE(a->maskImage->enabled());
    ASSERT_TRUE(StepUntil([] { return SongPanel::AudioMusicID == 1045; }));
    EXPECT_FALSE(a->maskImage->enabled());
    EXPECT_TRUE(Shown(a->pauseBtn));
    EXPECT_FALSE(Shown(a->audioBtn));
    Press(b->audioBtn);
    ASSERT_TRUE(StepUntil([] { return SongPanel::AudioMusicID == 1001; }));
    // Row a was not pressed again: starting b has to turn a's pause button back.
    EXPECT_TRUE(Shown(a->audioBtn));
    EXPECT_FALSE(Shown(a->pauseBtn));
    EXPECT_TRUE(Shown(b->pauseBtn));
    Press(b->pauseBtn);
    // -1 stands for no audition running.
    EXPECT_EQ(SongPanel::AudioMusicID, -1);
    EXPECT_TRUE(Shown(b->audioBtn));
    EXPECT_FALSE(Shown(b->pauseBtn));
}

TEST_F(SongItemTest, EveryRowShowsItsSongsOwnIconAndAMissingOneTheNote) {
    // Down the whole list: every song's row shows the picture its table line names.
    auto& songs = ConfigData::Instance().SongDataArr;
    // Collects the sprite objects themselves, so two songs sharing one picture count once.
    std::set<const engine::Sprite*> seen;
    engine::ScrollRect* rect = list->songList.Get();
    // Moves a quarter of a row at a time, as a drag would, so rows are recycled little by little.
    // Four steps make one row, and the loop runs for as many rows as there are songs, past the
    // point where the last one comes into view.
    for (int step = 0; step <= int(songs.size()) * 4; ++step) {
        rect->SetContentAnchoredPosition({0, list->itemHeight * 0.25f * float(step)});
        for (auto& item : list->songItemArr) {
            if (!item) continue;
            const SongConfigure* song = ConfigData::Instance().GetSongConfigByID(item->ItemID);
            ASSERT_NE(song, nullptr);
            ASSERT_TRUE(item->songIconImage->enabled()) << song->icon;
            EXPECT_TRUE(ShowsSprite(item->songIconImage, "SongPanel", song->icon.c_str())) << song->icon;
            EXPECT_FALSE(item->noteIconTrans->gameObject()->activeSelf()) << song->icon;
            seen.insert(item->songIconImage->sprite.get());
        }
    }
    // Equality proves two things at once: each song was seen on the way down, and no two songs use
    // the same picture.
    EXPECT_EQ(seen.size(), songs.size());

    // A line naming no drawn picture: the note, and one warning however often the row is bound.
    SongItem* row = HotRow(1002);
    ASSERT_NE(row, nullptr);
    // A copy, so the shared table keeps its real icon name.
    SongConfigure odd = *ConfigData::Instance().GetSongConfigByID(1002);
    odd.icon = "song_drawn_by_nobody";
    // Binds the same row three times, as recycling would. The warning must be logged once, not
    // once for each bind.
    for (int i = 0; i < 3; ++i) row->RefreshItem(row->instance(), odd, row->callBack);
    EXPECT_FALSE(row->songIconImage->enabled());
    EXPECT_TRUE(row->noteIconTrans->gameObject()->activeSelf());
    EXPECT_EQ(host->log().CountText("the song icon is not in the atlas SongPanel, the note shows instead song_drawn_by_nobody"), 1)
        << host->log().Dump();
    // Recycled to a song with a picture again: the note goes.
    row->RefreshItem(row->instance(), *ConfigData::Instance().GetSongConfigByID(1001), row->callBack);
    EXPECT_TRUE(ShowsSprite(row->songIconImage, "SongPanel", "song_1001"));
    EXPECT_FALSE(row->noteIconTrans->gameObject()->activeSelf());
}

TEST_F(SongItemTest, TheSongCardBeforeTheStartShowsTheSongsIcon) {
    // Brings the game to the point before the start with a chart of a single tile line, which is
    // enough for the card to show.
    ASSERT_TRUE(Ready(1002, {{1, 1.0f, 11, 1, 0, 0.5f}}));
    auto* card = PanelOf<GamePanel>(PanelType::GamePanel);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(ShowsSprite(card->songIconImage, "SongPanel", "song_1002"));
    EXPECT_FALSE(card->songNoteTrans->gameObject()->activeSelf());
}
