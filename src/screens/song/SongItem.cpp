/*
 * Draws one row of a song list and carries out its buttons: play, practice, purchase, favourite
 * and audition. RefreshItem binds a row to a song and may do so again with another song as the
 * list scrolls, so answers that arrive late compare the song id they captured with the current
 * one, and check `alive_` before touching the row. Which song is being auditioned is shared by all
 * rows through SongPanel::AudioMusicID. MakeSongRows creates the row objects once, and
 * BindSongRows then gives each its record.
 */
#include "screens/song/SongItem.h"

#include <algorithm>
#include <cstdio>

#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "gameplay/AudioManager.h"
#include "gameplay/GameCtrl.h"
#include "screens/ScreenTools.h"
#include "screens/practice/PracticePanel.h"
#include "screens/song/SongPanel.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/AtlasManager.h"
#include "ui/PanelContainer.h"
#include "ui/SongIcon.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
void Show(const Handle<Button>& b, bool on) { screens::SetActive(b.Get(), on); }
}  // namespace

SongItem::SongItem(SceneObject* instance, const SongConfigure& record, TwoIntCallBack cb) {
    lockType = -1;
    lockValue = -1;
    RefreshItem(instance, record, std::move(cb));
}

SongItem::~SongItem() = default;

// Any level other than "easy" and "normal", even an empty one, gets the label for hard.
const char* SongItem::LevelText(const std::string& level) {
    if (level == "easy") return "简单";
    if (level == "normal") return "普通";
    return "困难";
}

void SongItem::LookUp(SceneObject* instance) {
    // Stored before the container check, so an instance without a PanelContainer is not searched
    // again, nor logged again, while the row stays bound to it.
    instance_ = instance;
    PanelContainer* c = instance ? instance->GetComponent<PanelContainer>() : nullptr;
    if (!c) {
        Log::Error("the song item has no PanelContainer: " + std::string(instance ? instance->name() : ""));
        return;
    }
    c->PackDic();
    playBtn = c->Get<Button>("PlayBtn");
    practiceBtn = c->Get<Button>("PracticeBtn");
    adBtn = c->Get<Button>("ADBtn");
    goldBtn = c->Get<Button>("GoldBtn");
    audioBtn = c->Get<Button>("AuditionBtn");
    pauseBtn = c->Get<Button>("PauseBtn");
    collectBtn = c->Get<Button>("CollectBtn");
    diamondBtn = c->Get<Button>("DiamondBtn");
    songIconImage = c->Get<Image>("SongIcon");
    noteIconTrans = c->Get<RectTransform>("NoteIcon");
    signImage = c->Get<Image>("SignState");
    maskImage = c->Get<Image>("Progress");
    songNameText = c->Get<Text>("SongNameText");
    songinfoText = c->Get<Text>("SongInfoText");
    songGoldText = c->Get<Text>("GoldText");
    songSignText = c->Get<Text>("StateText");
    songDiamondText = c->Get<Text>("DiamondText");
    highScoreText = c->Get<Text>("HighScore");
    starTrans = c->Get<RectTransform>("Star");
    // Cleared first, since a lookup on another instance would otherwise append its stars to the
    // old ones.
    starImageArr.clear();
    if (RectTransform* star = starTrans.Get()) {
        std::vector<Image*> images;
        star->gameObject()->GetComponentsInChildren<Image>(images, true);
        for (Image* img : images) starImageArr.emplace_back(img);
    }
}

void SongItem::Wire() {
    screens::Bind(playBtn, [this] { OnHandlePlayBtn(); });
    screens::Bind(practiceBtn, [this] { OnHandlePracticeBtn(); });
    screens::Bind(adBtn, [this] { OnHandleADBtn(); });
    screens::Bind(goldBtn, [this] { OnHandleGoldBtn(); });
    screens::Bind(audioBtn, [this] { OnHandleAuditionBtn(); });
    screens::Bind(pauseBtn, [this] { OnHandlePauseBtn(); });
    screens::Bind(collectBtn, [this] { OnHandleCollectBtn(); });
    screens::Bind(diamondBtn, [this] { OnHandleDiamondBtn(); });
}

void SongItem::RefreshItem(SceneObject* instance, const SongConfigure& record, TwoIntCallBack cb) {
    callBack = std::move(cb);
    // The same instance keeps its widgets: a recycled row is bound without looking them up again.
    if (instance != instance_.Get() || !instance) LookUp(instance);
    // The handlers read ItemID when pressed, so after a rebind they act on the song the row shows
    // by then.
    Wire();
    lockType = record.lockType;
    lockValue = record.gold;
    ItemID = record.id;
    if (Text* t = songNameText.Get()) t->text = record.songName;
    if (Text* t = songinfoText.Get()) t->text = record.songInfo;
    char price[16];
    std::snprintf(price, sizeof price, "%d", record.gold);
    if (Text* t = songGoldText.Get()) t->text = price;
    if (Text* t = songDiamondText.Get()) t->text = price;
    // The raw level string doubles as the sprite's name in the atlas; only the label goes through
    // LevelText.
    if (Image* img = signImage.Get()) img->sprite = AtlasManager::Instance().LoadSprite("SongPanel", record.level);
    if (Text* t = songSignText.Get()) t->text = LevelText(record.level);
    RectTransform* note = noteIconTrans.Get();
    ShowSongIcon(songIconImage.Get(), note ? note->gameObject() : nullptr, record.icon);
    RefreshBtnState();
    RefreshAudioState();
    RefreshHeart();
}

bool SongItem::Unlocked() const { return lockType == 0 || UserDataManager::Instance().IsExistSong(ItemID); }

void SongItem::RefreshBtnState() {
    bool unlocked = Unlocked();
    Show(playBtn, unlocked);
    Show(practiceBtn, unlocked);
    Show(goldBtn, !unlocked && lockType == 1);
    Show(adBtn, !unlocked && lockType == 2);
    Show(diamondBtn, !unlocked && lockType == 3);
    if (RectTransform* star = starTrans.Get()) star->gameObject()->SetActive(unlocked);
    // A recycled row may still show the ring from another song's audition. Only a press on the
    // audition button turns it on again.
    if (Image* ring = maskImage.Get()) ring->SetEnabled(false);
    Show(audioBtn, true);
    Show(pauseBtn, false);

    // Null for a locked song or one without a record; the score is then blank and no star is lit.
    const SongData* data = unlocked ? UserDataManager::Instance().GetSongData(ItemID) : nullptr;
    if (Text* t = highScoreText.Get()) {
        if (data) {
            char line[48];
            std::snprintf(line, sizeof line, "最高分:%d", data->score);
            t->text = line;
        } else {
            t->text.clear();
        }
    }
    int stars = data ? data->starCount : 0;
    // Indices below the star count are lit: with 2 stars out of 3 images, 0 and 1 get the "b"
    // sprite and 2 gets the "a" sprite.
    for (size_t i = 0; i < starImageArr.size(); ++i)
        if (Image* img = starImageArr[i].Get())
            img->sprite = AtlasManager::Instance().LoadSprite("GamePanel", int(i) < stars ? "G002_Star_001b" : "G002_Star_001a");
    RefreshAudioState();
}

void SongItem::RefreshAudioState() {
    bool playing = ItemID == SongPanel::AudioMusicID;
    // Compares with the shared id, so a row scrolled back into view shows the pause button again
    // if its song is the one playing. The value -1 stands for no audition.
    Show(pauseBtn, playing);
    Show(audioBtn, !playing);
}

void SongItem::RefreshHeart() {
    if (Button* b = collectBtn.Get())
        if (Image* img = b->gameObject()->GetComponent<Image>())
            img->sprite = AtlasManager::Instance().LoadSprite(
                "SongPanel", UserDataManager::Instance().HasCollect(ItemID) ? "M_Heart_001b" : "M_Heart_001a");
}

void SongItem::OnHandlePlayBtn() {
    screens::Click();
    GameCtrl::Instance().GameReady(ItemID);
}

void SongItem::OnHandlePracticeBtn() {
    screens::Click();
    PracticePanel::Show(ItemID);
}

// Guards the purchase handlers against buttons drawn before the song was unlocked. True means the
// song was owned and the game is starting, so the caller must stop before charging or showing an
// advert.
bool SongItem::PlayIfOwned() {
    if (!Unlocked()) return false;
    RefreshBtnState();
    GameCtrl::Instance().GameReady(ItemID);
    return true;
}

void SongItem::Unlock(int songId) {
    UserDataManager::Instance().AddSong(songId, 0, 0);
    // The save is updated first because the redraw reads ownership from it. By the time an advert
    // pays out, the row may show another song, whose buttons need no change.
    if (ItemID == songId) RefreshBtnState();
    GameCtrl::Instance().GameReady(songId);
}

void SongItem::Buy(bool gold) {
    screens::Click();
    if (PlayIfOwned()) return;
    UserDataManager& save = UserDataManager::Instance();
    int have = gold ? save.TotalGold() : save.TotalDiamond();
    // The price is the same number in either currency. At a price of 500, a balance of 500 buys
    // the song and leaves 0; 499 opens LackPanel and nothing is spent.
    if (have < lockValue) {
        UIPanelManager::Instance().OpenPanel(PanelType::LackPanel);
        return;
    }
    if (gold)
        save.UpdateGold(-lockValue);
    else
        save.UpdateDiamond(-lockValue);
    Unlock(ItemID);
}

void SongItem::OnHandleGoldBtn() { Buy(true); }
void SongItem::OnHandleDiamondBtn() { Buy(false); }

void SongItem::OnHandleADBtn() {
    screens::Click();
    if (PlayIfOwned()) return;
    int songId = ItemID;
    // The weak pointer expires with the row, so the callback can tell whether `this` may still be
    // used. The id is copied because the row can be bound to another song while the advert runs.
    std::weak_ptr<bool> alive = alive_;
    Adverts::ShowRewardVideo(CallBack([this, songId, alive] {
        if (alive.expired()) {
            // The row is gone; the reward still unlocks the song it was watched for.
            UserDataManager::Instance().AddSong(songId, 0, 0);
            GameCtrl::Instance().GameReady(songId);
            return;
        }
        Unlock(songId);
    }));
}

void SongItem::OnHandleCollectBtn() {
    screens::Click();
    UserDataManager& save = UserDataManager::Instance();
    if (save.HasCollect(ItemID))
        save.RemoveCollect(ItemID);
    else
        save.UpdateCollectList(ItemID);
    RefreshHeart();
}

void SongItem::OnHandleAuditionBtn() {
    screens::Click();
    if (Image* ring = maskImage.Get()) {
        ring->fillAmount = 0;
        ring->SetEnabled(true);
    }
    int songId = ItemID;
    std::weak_ptr<bool> alive = alive_;
    // Progress fills the ring while the clip is being made ready; the second callback ends that
    // phase and reports AuditionStarted. Both can come after the row has been rebound or
    // destroyed.
    AudioManager::Instance().PlayAuditionMusic(
        songId,
        FloatCallBack([this, songId, alive](float progress) {
            if (alive.expired() || ItemID != songId) return;
            if (Image* ring = maskImage.Get()) ring->fillAmount = progress;
        }),
        CallBack([this, songId, alive] {
            // With the row gone its `callBack` cannot be used, so the shared id is set directly;
            // rows drawn later then still show the right button.
            if (alive.expired()) {
                SongPanel::AudioMusicID = songId;
                return;
            }
            // The ring is touched only if the row still shows this song, but the start is reported
            // either way, with the captured id, because the list has to know what is playing.
            if (ItemID == songId)
                if (Image* ring = maskImage.Get()) ring->SetEnabled(false);
            if (callBack) callBack(AuditionStarted, songId);
        }));
}

void SongItem::OnHandlePauseBtn() {
    screens::Click();
    AudioManager::Instance().StopAudionMusic();
    // Clearing the shared id keeps a later redraw of any row from showing the pause button for the
    // stopped song.
    SongPanel::AudioMusicID = -1;
    Show(pauseBtn, false);
    Show(audioBtn, true);
}

void MakeSongRows(engine::RectTransform* content, const std::string& itemPath, int rows, float itemHeight, float topGap,
                  std::vector<engine::Handle<engine::SceneObject>>& rowObjs, std::vector<std::unique_ptr<SongItem>>& items) {
    // Each slot starts out null and is filled by BindSongRows at its first binding. A negative row
    // count gives no slots. Row objects are appended to `rowObjs`, so that list must arrive empty
    // for its indices to match those of `items`.
    items.clear();
    items.resize(size_t(std::max(rows, 0)));
    for (int i = 0; i < rows && content; ++i) {
        engine::SceneObject* obj = GameTools::ResourceLoad(itemPath, content);
        if (!obj) break;
        obj->SetName(std::to_string(i));
        // Rows run downwards from the top gap: with a height of 100 and a gap of 20 they sit at
        // -20, -120 and -220.
        obj->transform()->SetAnchoredPosition({0, -(itemHeight * float(i) + topGap)});
        rowObjs.emplace_back(obj);
    }
}

void BindSongRows(engine::RectTransform* content, int startIndex, const std::vector<SongConfigure>& records,
                  const std::vector<engine::Handle<engine::SceneObject>>& rowObjs,
                  std::vector<std::unique_ptr<SongItem>>& items, const TwoIntCallBack& callBack) {
    if (!content) return;
    engine::SceneObject* list = content->gameObject();
    int count = std::min(list->childCount(), int(rowObjs.size()));
    for (int k = 0; k < count; ++k) {
        // Child order decides the record: child k shows record startIndex + k. With 20 records and
        // a start of 17, children 0 to 2 get 17 to 19 and the loop ends at 20, leaving later rows
        // untouched. A negative sum becomes a huge unsigned value and ends the loop too.
        size_t record = size_t(startIndex + k);
        if (record >= records.size()) break;
        engine::SceneObject* row = list->GetChild(k);
        // The slot is found by the row object and not by k, because the children's order can
        // differ from the order of creation. Each SongItem thus stays with its own instance, and
        // RefreshItem can skip the widget lookup.
        auto it = std::find_if(rowObjs.begin(), rowObjs.end(),
                               [row](const engine::Handle<engine::SceneObject>& h) { return h.Get() == row; });
        if (it == rowObjs.end()) continue;   // not one of the screen's rows
        std::unique_ptr<SongItem>& slot = items[size_t(it - rowObjs.begin())];
        if (!slot)
            slot = std::make_unique<SongItem>(row, records[record], callBack);
        else
            slot->RefreshItem(row, records[record], callBack);
    }
}
