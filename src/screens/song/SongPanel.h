#pragma once
// The song list: five tabs (all, favourites, new, hot, and 我的歌曲: the player's own songs under
// an "导入歌曲" row, each with a remove button). All songs scroll through ten recycled
// rows on the list view; the new and hot tabs hold one row per tagged song, made with the
// screen; the favourites tab is rebuilt from the save each time its tab is pressed. Every
// opening refreshes every row from the save, so a song bought in one tab never shows its price
// in another. Main thread only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "data/SongConfigure.h"
#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "screens/song/SongItem.h"
#include "ui/BasePanel.h"
#include "ui/ScrollView.h"

class SongPanel : public BasePanel {
public:
    static constexpr int AllTab = 1, CollectTab = 2, NewTab = 3, HotTab = 4, MineTab = 5;

    engine::Handle<engine::RectTransform> songListTrans;
    engine::Handle<engine::RectTransform> contentTrans, collectTrans, newTrans, hotTrans, mineTrans;
    engine::Handle<engine::ScrollRect> songList;
    std::string itemPath = "Panel/SongItem";
    int initNum = 10;
    float itemHeight = 235.0f;
    std::vector<std::unique_ptr<SongItem>> songItemArr;   // one slot per recycled row
    std::vector<std::unique_ptr<SongItem>> collectSongList, newSongList, hotSongList, mineSongList;
    std::vector<SongConfigure> songConfigArr;
    engine::Handle<engine::Button> allBtn, collectBtn, newBtn, hotBtn, mineBtn, importBtn;
    std::unique_ptr<ScrollView> scrollView;

    // The song whose audition plays, -1 for none; shared by every screen with song rows.
    static inline int AudioMusicID = -1;

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;

    void SelectTab(int n);
    // The all-songs tab with the row of song `id` at the top of the list (its unlock offer in view).
    void ShowSong(int id);
    int SelectedTab() const { return selected_; }
    void RebuildCollectList();
    // The player's songs after the import row, as the list of them stands now.
    void RebuildMineList();
    void OnHandleMove(engine::RectTransform* content, int startIndex);
    void OnHandleItemClick(int kind, int songId);

private:
    void RefreshAll();

    // The instance of each slot: a row keeps its slot however the list turns, so rebinding it
    // finds its widgets already looked up.
    std::vector<engine::Handle<engine::SceneObject>> rows_;
    engine::Handle<engine::Text> collectEmpty_;   // "CollectEmpty": the hint over an empty favourites tab
    int selected_ = 0;
};
