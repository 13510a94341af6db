/*
 * Ties the home screen's widgets to the song configuration, the save and the start of a run.
 * OnAwaken stores the widget handles and binds the clicks; Init relies on those handles to build
 * the song items, and RefreshPanel then updates the items and the title. Clicks inside an item
 * come back through OnHandleItemClick, which refreshes the whole list.
 */
#include "screens/main/MainPanel.h"

#include "core/EventTriggerListener.h"
#include "core/GameTools.h"
#include "core/Settings.h"
#include "data/UserDataManager.h"
#include "gameplay/GameCtrl.h"
#include "platform/account/AccountSdk.h"
#include "platform/tween/Tween.h"
#include "screens/ScreenTools.h"
#include "screens/rate/RatePanel.h"
#include "screens/song/SongPanel.h"
#include "services/ConfigData.h"

using namespace engine;

void MainPanel::OnAwaken() {
    gameBtn = Item<Button>("GameBtn");
    shareBtn = Item<Button>("ShareBtn");
    signBtn = Item<Button>("SignBtn");
    rotateBtn = Item<Button>("RotateBtn");
    rankBtn = Item<Button>("RankBtn");
    songNameText = Item<Text>("SongName");
    contentTrans = Item<RectTransform>("Content");
    pianoObj = Item<SceneObject>("Piano");

    if (SceneObject* piano = pianoObj.Get())
        EventTriggerListener::Get(piano)->OnEventPointerClick = [this](PointerEventData&) { OnHandlePiano(); };
    screens::Bind(signBtn, [] { screens::Click(); screens::OpenIfConfigured(PanelType::SignPanel); });
    screens::Bind(rotateBtn, [] { screens::Click(); screens::OpenIfConfigured(PanelType::LuckPanel); });
    screens::Bind(rankBtn, [this] { OnHandleRankBtn(); });
    screens::Bind(gameBtn, [] {});
    screens::Bind(shareBtn, [] {});
}

void MainPanel::Init() {
    RectTransform* content = contentTrans.Get();
    for (const SongConfigure& song : ConfigData::Instance().SongDataArr) {
        // Without a content node no item is made, yet the loop runs out normally and the rank
        // button below still gets its animation.
        if (song.songSign != "recommend" || !content) continue;
        SceneObject* obj = GameTools::ResourceLoad(itemPath, content);
        if (!obj) break;   // logged by the loader; no template, no items
        // The item calls back into this panel by raw pointer; songList owns the items, so they go
        // when the panel goes.
        songList.push_back(std::make_unique<SongItem>(obj, song, TwoIntCallBack(this, &MainPanel::OnHandleItemClick)));
    }
    if (Button* rank = rankBtn.Get()) tween::Scale(rank->transform(), 1.2f, 0.5f).Loops(-1, tween::Loop::Yoyo);
}

void MainPanel::RefreshPanel() {
    for (auto& item : songList) item->RefreshBtnState();
    if (Text* t = songNameText.Get()) t->text = ConfigData::Instance().GetSongName(UserDataManager::Instance().LastSongID());
    // Coming home after every fifth run, once a day, until the player has rated.
    RatePanel::ShowIfDue();
}

void MainPanel::OnHandlePiano() {
    screens::Click();
    GameCtrl::Instance().GameReady(UserDataManager::Instance().LastSongID());
}

void MainPanel::OnHandleRankBtn() {
    screens::Click();
    // The platform reports how the page went; nothing here depends on it.
    account::Sdk().OpenReviewPage(Settings::Get().reviewUrl);
}

void MainPanel::OnHandleItemClick(int kind, int songId) {
    // Starting an audition changes just the audio marks, so this branch stores the song id first
    // and returns before the button refresh. Other kinds fall through to RefreshBtnState on all
    // items, not just the clicked one.
    if (kind == SongItem::AuditionStarted) {
        SongPanel::AudioMusicID = songId;
        for (auto& item : songList) item->RefreshAudioState();
        return;
    }
    for (auto& item : songList) item->RefreshBtnState();
}
