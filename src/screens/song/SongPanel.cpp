/*
 * Fills a five-tab song list and keeps its rows in step with the chosen tab, the save and the
 * playing audition. Init copies the song table, builds the recycled rows and the fixed rows of the
 * new and hot tabs, then selects the first tab. SelectTab shows one container and points the
 * single shared ScrollRect at it. The favourites and own-song lists are rebuilt in place, reusing
 * the child objects already there. Rows report back through OnHandleItemClick, which stores the
 * song id and refreshes the rows' audio state. OnAwaken has to fill the widget handles before Init
 * uses them.
 */
#include "screens/song/SongPanel.h"

#include <algorithm>

#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/ui/Image.h"
#include "gameplay/AudioManager.h"
#include "gameplay/MySongsManager.h"
#include "screens/ScreenTools.h"
#include "services/ConfigData.h"

using namespace engine;

void SongPanel::OnAwaken() {
    contentTrans = Item<RectTransform>("Content");
    newTrans = Item<RectTransform>("NewContent");
    collectTrans = Item<RectTransform>("CollectContent");
    hotTrans = Item<RectTransform>("HotContent");
    songListTrans = Item<RectTransform>("SongList");
    if (RectTransform* list = songListTrans.Get()) songList = list->gameObject()->GetComponent<ScrollRect>();
    allBtn = Item<Button>("AllBtn");
    collectBtn = Item<Button>("CollectBtn");
    newBtn = Item<Button>("NewBtn");
    hotBtn = Item<Button>("HotBtn");
    // These widgets are looked up only when the container lists them; a layout without them leaves
    // the handles empty, which the tab and rebuild code tests for.
    if (PanelContainer* c = panelContainer.Get()) {
        if (c->objDic.count("CollectEmpty")) collectEmpty_ = c->Get<Text>("CollectEmpty");
        if (c->objDic.count("MineContent")) mineTrans = c->Get<RectTransform>("MineContent");
        if (c->objDic.count("MineBtn")) mineBtn = c->Get<Button>("MineBtn");
        if (c->objDic.count("ImportBtn")) importBtn = c->Get<Button>("ImportBtn");
    }
    screens::Bind(allBtn, [this] { SelectTab(AllTab); });
    screens::Bind(newBtn, [this] { SelectTab(NewTab); });
    screens::Bind(hotBtn, [this] { SelectTab(HotTab); });
    // The tab is selected first because the rebuild shows the empty hint only while selected_ is
    // CollectTab. SelectTab sets the hint from the previous list, and the rebuild then sets it
    // from the new one.
    screens::Bind(collectBtn, [this] {
        SelectTab(CollectTab);
        RebuildCollectList();
    });
    screens::Bind(mineBtn, [this] {
        SelectTab(MineTab);
        RebuildMineList();
    });
    // On the desktop a song comes in as a file dropped on the window; the row says so.
    screens::Bind(importBtn, [] {
        AudioManager::Instance().PlayAudio("Click_002");
        screens::ShowTip(mysongs::TipDropHint);
    });
}

void SongPanel::Init() {
    songConfigArr = ConfigData::Instance().SongDataArr;
    // A table with fewer songs than rows makes a row per song.
    int rows = std::min(initNum, int(songConfigArr.size()));
    // The rows come before the list view, which takes their number from rows_. With 4 songs and
    // initNum 10, 4 rows are asked for.
    MakeSongRows(contentTrans.Get(), itemPath, rows, itemHeight, 5, rows_, songItemArr);
    if (RectTransform* list = songListTrans.Get())
        scrollView = std::make_unique<ScrollView>(list, itemHeight, int(rows_.size()), int(songConfigArr.size()),
                                                  ScrollType::BottomToTop,
                                                  ScrollView::MoveCallBack(this, &SongPanel::OnHandleMove));
    for (const SongConfigure& song : songConfigArr) {
        RectTransform* parent = nullptr;
        std::vector<std::unique_ptr<SongItem>>* list = nullptr;
        if (song.songSign == "new") {
            parent = newTrans.Get();
            list = &newSongList;
        } else if (song.songSign == "hot") {
            parent = hotTrans.Get();
            list = &hotSongList;
        }
        // A song with neither sign gets no row in the tagged tabs.
        if (!parent) continue;
        SceneObject* obj = GameTools::ResourceLoad(itemPath, parent);
        if (!obj) break;
        list->push_back(std::make_unique<SongItem>(obj, song, TwoIntCallBack(this, &SongPanel::OnHandleItemClick)));
    }
    RebuildMineList();
    // An import that finishes (or a removal) while the list exists shows in it at once.
    Handle<RectTransform> mine = mineTrans;
    // The captured handle is tested before the panel is touched, so a change is ignored once the
    // content object no longer resolves.
    MySongsManager::Instance().SetChangedListener(CallBack([this, mine] {
        if (mine.Get()) RebuildMineList();
    }));
    SelectTab(AllTab);
}

// Old items are dropped but their row objects stay as children and are bound again, so repeated
// rebuilds don't pile up objects.
void SongPanel::RebuildMineList() {
    mineSongList.clear();
    RectTransform* parent = mineTrans.Get();
    if (!parent) return;
    SceneObject* box = parent->gameObject();
    const int first = 1;   // the import row stays first
    int shown = 0;
    for (const auto& song : MySongsManager::Instance().Songs()) {
        auto it = ConfigData::Instance().songConfigureDic.find(song.id);
        if (it == ConfigData::Instance().songConfigureDic.end()) continue;   // not listed yet
        // With the import row and two song rows there are 3 children: songs 0 and 1 reuse children
        // 1 and 2, and the third song asks for child 3, which doesn't exist, so a row is loaded.
        SceneObject* obj = first + shown < box->childCount() ? box->GetChild(first + shown) : GameTools::ResourceLoad(itemPath, parent);
        if (!obj) break;
        obj->SetActive(true);
        mineSongList.push_back(std::make_unique<SongItem>(obj, it->second, TwoIntCallBack(this, &SongPanel::OnHandleItemClick)));
        if (SceneObject* remove = obj->Find("RemoveBtn")) {
            remove->SetActive(true);
            // The id is copied because the click comes long after the loop's reference to the song
            // has ended.
            const int32_t id = song.id;
            screens::Bind(remove->GetComponent<Button>(), [id] {
                AudioManager::Instance().PlayAudio("Click_002");
                MySongsManager::Instance().Remove(id);
            });
        }
        ++shown;
    }
    // Rows left over from a longer list are hidden, not destroyed. After a drop from 3 songs to 1,
    // children 2 and 3 are switched off.
    for (int i = first + shown; i < box->childCount(); ++i) box->GetChild(i)->SetActive(false);
}

void SongPanel::OnHandleMove(RectTransform* content, int startIndex) {
    BindSongRows(content, startIndex, songConfigArr, rows_, songItemArr, TwoIntCallBack(this, &SongPanel::OnHandleItemClick));
}

// Tab numbers run from 1 to 5 and others are ignored. Both arrays below must keep the order of the
// tab constants: n = 3 (NewTab) picks newBtn and newTrans at index 2.
void SongPanel::SelectTab(int n) {
    if (n < AllTab || n > MineTab) return;
    selected_ = n;
    Button* buttons[] = {allBtn.Get(), collectBtn.Get(), newBtn.Get(), hotBtn.Get(), mineBtn.Get()};
    RectTransform* containers[] = {contentTrans.Get(), collectTrans.Get(), newTrans.Get(), hotTrans.Get(), mineTrans.Get()};
    for (int k = 1; k <= 5; ++k) {
        if (Button* b = buttons[k - 1])
            if (Image* img = b->gameObject()->GetComponent<Image>())
                img->color = k == n ? Color(1, 1, 1, 1) : Color(0, 0, 0, 0);
        if (RectTransform* c = containers[k - 1]) c->gameObject()->SetActive(k == n);
    }
    if (Text* hint = collectEmpty_.Get()) hint->gameObject()->SetActive(n == CollectTab && collectSongList.empty());
    if (ScrollRect* rect = songList.Get()) {
        // Leftover scroll speed is stopped before the content is swapped, so it can't carry over
        // to the newly shown tab.
        rect->StopMovement();
        rect->content = containers[n - 1];
    }
}

void SongPanel::ShowSong(int id) {
    SelectTab(AllTab);
    // The record's position in songConfigArr is also its row index in the list view. An unknown id
    // leaves the full list selected without a jump.
    auto it = std::find_if(songConfigArr.begin(), songConfigArr.end(), [id](const SongConfigure& s) { return s.id == id; });
    if (it != songConfigArr.end() && scrollView) scrollView->JumpTo(int(it - songConfigArr.begin()));
}

void SongPanel::RebuildCollectList() {
    collectSongList.clear();
    RectTransform* parent = collectTrans.Get();
    if (!parent) return;
    SceneObject* box = parent->gameObject();
    // Counted once before the loop, so only rows that were there at the start are reused; the
    // hiding loop below reads the count again. Skipped favourites don't advance `shown`, which
    // leaves no gap between rows.
    int existing = box->childCount();
    const std::vector<int32_t>& ids = UserDataManager::Instance().CollectList();
    int shown = 0;
    for (int32_t id : ids) {
        const SongConfigure* record = ConfigData::Instance().GetSongConfigByID(id);
        if (!record) continue;   // a favourite the table no longer has (logged by the table)
        SceneObject* obj = shown < existing ? box->GetChild(shown) : GameTools::ResourceLoad(itemPath, parent);
        if (!obj) break;
        obj->SetActive(true);
        collectSongList.push_back(std::make_unique<SongItem>(obj, *record, TwoIntCallBack(this, &SongPanel::OnHandleItemClick)));
        ++shown;
    }
    for (int i = shown; i < box->childCount(); ++i) box->GetChild(i)->SetActive(false);
    if (Text* hint = collectEmpty_.Get()) hint->gameObject()->SetActive(selected_ == CollectTab && collectSongList.empty());
}

void SongPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    RefreshAll();
}

void SongPanel::RefreshAll() {
    // A recycled slot can still be empty before the list view first binds it; the other lists hold
    // only items that were made.
    for (auto& item : songItemArr)
        if (item) item->RefreshBtnState();
    for (auto* list : {&newSongList, &hotSongList, &collectSongList, &mineSongList})
        for (auto& item : *list) item->RefreshBtnState();
}

void SongPanel::OnHandleItemClick(int kind, int songId) {
    if (kind != SongItem::AuditionStarted) return;
    // The id is stored before the refresh, so a row that reads AudioMusicID while refreshing
    // already finds the new song.
    AudioMusicID = songId;
    for (auto& item : songItemArr)
        if (item) item->RefreshAudioState();
    for (auto* list : {&newSongList, &hotSongList, &collectSongList, &mineSongList})
        for (auto& item : *list) item->RefreshAudioState();
}
