#pragma once
// One song row, shared by the song list, the main screen and the results: name, description,
// difficulty badge, best score and stars, and depending on the song: play, unlock (gold,
// diamonds or a rewarded advert; every unlock starts the song), favourite on/off and a looping
// audition with its download ring. A recycled row is bound again to another song; binding drops
// the row's old click listeners first. The owner hears kind AuditionStarted with the song id.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "core/Delegate.h"
#include "data/SongConfigure.h"
#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

class SongItem {
public:
    static constexpr int AuditionStarted = 3;

    SongItem(engine::SceneObject* instance, const SongConfigure& record, TwoIntCallBack callBack);
    ~SongItem();
    SongItem(const SongItem&) = delete;
    SongItem& operator=(const SongItem&) = delete;

    int ItemID = 0;
    TwoIntCallBack callBack;
    engine::Handle<engine::Button> adBtn, playBtn, goldBtn, diamondBtn, audioBtn, pauseBtn, collectBtn;
    engine::Handle<engine::Button> practiceBtn;   // "PracticeBtn": practise a passage (songs one may play)
    engine::Handle<engine::Image> maskImage;       // the audition's download ring
    engine::Handle<engine::Image> songIconImage;   // the song's own picture (the table's icon)
    engine::Handle<engine::RectTransform> noteIconTrans;   // the plain note, when that picture is missing
    engine::Handle<engine::Image> signImage;       // the difficulty badge
    std::vector<engine::Handle<engine::Image>> starImageArr;
    engine::Handle<engine::Text> songNameText, songinfoText, songSignText, songGoldText, songDiamondText, highScoreText;
    engine::Handle<engine::RectTransform> starTrans;
    int lockType = -1;    // 0 free, 1 gold, 2 rewarded advert, 3 diamonds
    int lockValue = -1;   // the price in gold (1) or diamonds (3)

    // Binds the row to `instance` showing `record`.
    void RefreshItem(engine::SceneObject* instance, const SongConfigure& record, TwoIntCallBack callBack);
    // Re-reads the save: which buttons, stars and texts show.
    void RefreshBtnState();
    void RefreshAudioState();

    engine::SceneObject* instance() const { return instance_.Get(); }
    bool Unlocked() const;
    // "简单", "普通", or "困难" for any other level.
    static const char* LevelText(const std::string& level);

    void OnHandlePlayBtn();
    void OnHandlePracticeBtn();
    void OnHandleGoldBtn();
    void OnHandleDiamondBtn();
    void OnHandleADBtn();
    void OnHandleCollectBtn();
    void OnHandleAuditionBtn();
    void OnHandlePauseBtn();

private:
    void LookUp(engine::SceneObject* instance);
    void Wire();
    void RefreshHeart();
    // Owned already (bought elsewhere, or free): refresh and play instead of charging.
    bool PlayIfOwned();
    void Unlock(int songId);
    // Pays with gold (true) or diamonds, or opens the shortage offer.
    void Buy(bool gold);

    engine::Handle<engine::SceneObject> instance_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);   // late answers check it
};

// The recycled rows of a song list on the list view, shared by the song list and the results.
// Makes `rows` row objects from `itemPath` under `content`, `topGap` canvas units below its top,
// one row height apart, each with an empty item slot.
void MakeSongRows(engine::RectTransform* content, const std::string& itemPath, int rows, float itemHeight, float topGap,
                  std::vector<engine::Handle<engine::SceneObject>>& rowObjs, std::vector<std::unique_ptr<SongItem>>& items);
// After the list view moved its rows: binds each to the record it now stands for, from `startIndex` on.
void BindSongRows(engine::RectTransform* content, int startIndex, const std::vector<SongConfigure>& records,
                  const std::vector<engine::Handle<engine::SceneObject>>& rowObjs,
                  std::vector<std::unique_ptr<SongItem>>& items, const TwoIntCallBack& callBack);
