#include "screens/celebrate/CelebratePanel.h"

#include <algorithm>
#include <cstdio>

#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "gameplay/GameCtrl.h"
#include "platform/tween/Tween.h"
#include "screens/ScreenTools.h"
#include "screens/practice/PracticePanel.h"
#include "screens/song/SongPanel.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

void CelebratePanel::OnAwaken() {
    contentTrans = Item<RectTransform>("Content");
    songListTrans = Item<RectTransform>("SongList");
    starTrans = Item<RectTransform>("Star");
    homeBtn = Item<Button>("HomeBtn");
    nextBtn = Item<Button>("NextBtn");
    replayBtn = Item<Button>("ReplayBtn");
    practiceBtn = Item<Button>("PracticeBtn");
    screens::Bind(practiceBtn, [this] { OnHandlePracticeBtn(); });
    goldBtn = Item<Button>("GoldBtn");
    diamondBtn = Item<Button>("DiamondBtn");
    totalDiamondText = Item<Text>("DiamondText");
    songNameText = Item<Text>("SongName");
    scoreText = Item<Text>("ScoreText");
    rewardGoldText = Item<Text>("AddGoldText");
    rewardDiamondText = Item<Text>("AddDiamondText");
    totalGoldText = Item<Text>("TotalGoldText");
    highScoreText = Item<Text>("HighScoreText");
    particleEffect = Item<ParticleSystem>("UIEF_Confetti_001");

    screens::Bind(homeBtn, [this] { OnHandleHomeBtn(); });
    screens::Bind(replayBtn, [this] { OnHandleReplayBtn(); });
    screens::Bind(nextBtn, [this] { OnHandleNextBtn(); });
    auto lack = [] {
        screens::Click();
        UIPanelManager::Instance().OpenPanel(PanelType::LackPanel);
    };
    screens::Bind(goldBtn, lack);
    screens::Bind(diamondBtn, lack);
    AddMessageListener("OnHandleGoldMessage", this, &CelebratePanel::OnHandleGoldMessage);
}

void CelebratePanel::Init() {
    starArr.clear();
    if (RectTransform* star = starTrans.Get()) {
        std::vector<Image*> images;
        star->gameObject()->GetComponentsInChildren<Image>(images, true);
        for (Image* img : images) starArr.emplace_back(img);
    }
    songConfigArr = ConfigData::Instance().GetSongADArr();
    int rows = std::min(initNum, int(songConfigArr.size()));
    MakeSongRows(contentTrans.Get(), itemPath, rows, itemHeight, 50, rows_, itemArr);
    if (RectTransform* list = songListTrans.Get())
        scrollView = std::make_unique<ScrollView>(list, itemHeight, int(rows_.size()), int(songConfigArr.size()),
                                                  ScrollType::BottomToTop,
                                                  ScrollView::MoveCallBack(this, &CelebratePanel::OnHandleMove));
    if (Button* next = nextBtn.Get()) tween::Scale(next->transform(), 1.1f, 1).Loops(-1, tween::Loop::Yoyo);
}

void CelebratePanel::RefreshPanel() { songConfigArr = ConfigData::Instance().GetSongADArr(); }

void CelebratePanel::OnHandleMove(RectTransform* content, int startIndex) {
    BindSongRows(content, startIndex, songConfigArr, rows_, itemArr, TwoIntCallBack(this, &CelebratePanel::OnHandleItemClick));
}

void CelebratePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    GameCtrl& run = GameCtrl::Instance();
    UserDataManager& save = UserDataManager::Instance();
    songId_ = run.PlayingID();
    // The run banked its winnings and result as it ended; this screen shows them.
    OnHandleGoldMessage();
    if (Text* t = songNameText.Get()) t->text = run.PlayingName();
    if (Text* t = scoreText.Get()) t->text = std::to_string(run.Score());
    if (Text* t = rewardGoldText.Get()) t->text = "+" + std::to_string(run.Gold());
    if (Text* t = rewardDiamondText.Get()) t->text = "+" + std::to_string(run.Diamond());
    if (Text* t = highScoreText.Get()) {
        const SongData* best = save.GetSongData(run.PlayingID());
        t->text = "历史最高分:" + std::to_string(best ? best->score : run.Score());
    }
    int n = std::clamp(run.StarCount(), 0, 3);
    ShowStars(n);
    for (auto& item : itemArr)
        if (item) item->RefreshBtnState();
    if (n > 0) {
        if (ParticleSystem* confetti = particleEffect.Get()) {
            confetti->Stop();
            confetti->Clear();
            confetti->Play();
        }
        screens::PlaySound("success");
    } else {
        screens::PlaySound("fail");
    }
}

void CelebratePanel::ShowStars(int n) {
    for (size_t i = 0; i < starArr.size(); ++i) {
        Image* star = starArr[i].Get();
        if (!star) continue;
        star->sprite = AtlasManager::Instance().LoadSprite("GamePanel", int(i) < n ? "G005_Star_001b" : "G005_Star_001a");
        RectTransform* rt = star->transform();
        tween::KillTarget(rt);   // an earlier opening's pop-in still under way
        if (n == 0) {
            rt->SetLocalScale({1, 1, 1});
            rt->SetLocalRotation(0);
            continue;
        }
        float k = float(i + 1);
        rt->SetLocalScale({0, 0, 0});
        Handle<RectTransform> handle(rt);
        tween::Scale(rt, 2, 0.1f * k).Delay(0.5f * k).OnComplete([handle, n] {
            RectTransform* r = handle.Get();
            if (!r) return;
            tween::Scale(r, 1, 0.2f).OnStart([handle, n] {
                RectTransform* s = handle.Get();
                if (!s) return;
                int m = std::atoi(s->gameObject()->name().c_str());
                if (m < 1 || m > n) return;
                std::vector<ParticleSystem*> sparkles;
                s->gameObject()->GetComponentsInChildren<ParticleSystem>(sparkles, true);
                for (ParticleSystem* p : sparkles) {
                    p->Clear();
                    p->Stop();
                    p->Play();
                }
                screens::PlaySound("star_" + std::to_string(m));
            });
        });
        rt->SetLocalRotation(-135);
        tween::Rotate(rt, 0, 0.2f).Delay(0.5f * k);
    }
}

void CelebratePanel::OnHandleGoldMessage() {
    UserDataManager& save = UserDataManager::Instance();
    if (Text* t = totalGoldText.Get()) t->text = std::to_string(save.TotalGold());
    if (Text* t = totalDiamondText.Get()) t->text = std::to_string(save.TotalDiamond());
}

void CelebratePanel::OnHandleHomeBtn() {
    screens::Click();
    UIPanelManager& ui = UIPanelManager::Instance();
    ui.ClosePanel(PanelType::CelebratePanel);
    ui.OpenPanel(PanelType::CommonPanel);
    ui.OpenPanel(PanelType::MainPanel);
}

void CelebratePanel::OnHandlePracticeBtn() {
    screens::Click();
    UIPanelManager::Instance().ClosePanel(PanelType::CelebratePanel);
    PracticePanel::Show(songId_);
}

void CelebratePanel::OnHandleReplayBtn() {
    screens::Click();
    UIPanelManager::Instance().ClosePanel(PanelType::CelebratePanel);
    GameCtrl::Instance().GameReady(songId_);
}

void CelebratePanel::OnHandleNextBtn() {
    screens::Click();
    // The run closes this screen once the next song has loaded; a failed fetch leaves it up.
    GameCtrl::Instance().GameReady(ConfigData::Instance().GetNextSong(songId_));
}

void CelebratePanel::OnHandleItemClick(int kind, int songId) {
    if (kind != SongItem::AuditionStarted) return;
    SongPanel::AudioMusicID = songId;
    for (auto& item : itemArr)
        if (item) item->RefreshAudioState();
}
