/*
 * Turns the latest run held by GameCtrl, with the saved balances and bests, into a results screen,
 * then sends the player on to home, practice, a replay or another song. OnAwaken finds the widgets
 * and wires the buttons, Init builds the star list and the song rows, and OnOpenPanel fills them
 * in for the current run. Songs to try go from UpNext into songConfigArr and reach the rows
 * through OnHandleMove. songId_, taken as the screen opens, is what replay, next and practice act
 * on, while suggestMs_ carries the mean error from ShowPrecision to the adjust button.
 */
#include "screens/celebrate/CelebratePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "gameplay/AudioRoutes.h"
#include "gameplay/GameCtrl.h"
#include "platform/tween/Tween.h"
#include "screens/ScreenTools.h"
#include "screens/common/CommonPanel.h"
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
    precisionTrans = Item<RectTransform>("Precision");
    errorStripTrans = Item<RectTransform>("ErrorStrip");
    titleTrans = Item<RectTransform>("Title");
    gradeText = Item<Text>("Grade");
    accuracyText = Item<Text>("AccuracyText");
    bestAccuracyText = Item<Text>("BestAccuracyText");
    comboText = Item<Text>("ComboText");
    countsText = Item<Text>("CountsText");
    errorText = Item<Text>("ErrorText");
    adjustBtn = Item<Button>("AdjustBtn");
    adjustText = Item<Text>("AdjustLabel");
    // Adds the measured lean to the offset already stored for the current audio route: with 20 ms
    // stored and a mean error of +12.5 ms, 32.5 ms is saved. The route is read at the press, not
    // when the screen opened.
    screens::Bind(adjustBtn, [this] {
        screens::Click();
        std::string route = AudioRoutes::Current();
        double now = AudioRoutes::For(route).audioMs, to = now + suggestMs_;
        AudioRoutes::SetAudio(route, to);
        char line[160];
        std::snprintf(line, sizeof line, "calibration: audio offset %+.1f ms on %s (from the results)", to, route.c_str());
        Log::Info(line);
        // The correction is relative, so a second press would add it again; hiding the button
        // prevents that.
        if (Button* b = adjustBtn.Get()) b->gameObject()->SetActive(false);
    });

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
        // The true argument takes in inactive images too. Their order in starArr decides which
        // stars light up first.
        star->gameObject()->GetComponentsInChildren<Image>(images, true);
        for (Image* img : images) starArr.emplace_back(img);
    }
    songConfigArr = UpNext();
    // Builds no more rows than there are songs: 4 songs give 4 rows, 30 give initNum, which is 10.
    // OnHandleMove then rebinds those rows as the list scrolls.
    int rows = std::min(initNum, int(songConfigArr.size()));
    MakeSongRows(contentTrans.Get(), itemPath, rows, itemHeight, 50, rows_, itemArr);
    if (RectTransform* list = songListTrans.Get())
        scrollView = std::make_unique<ScrollView>(list, itemHeight, int(rows_.size()), int(songConfigArr.size()),
                                                  ScrollType::BottomToTop,
                                                  ScrollView::MoveCallBack(this, &CelebratePanel::OnHandleMove));
    // Loops(-1) with Yoyo keeps the button swelling to 1.1 and back without end.
    if (Button* next = nextBtn.Get()) tween::Scale(next->transform(), 1.1f, 1).Loops(-1, tween::Loop::Yoyo);
}

// Reads the balances afresh at each call, so the order follows what the player can afford now.
std::vector<SongConfigure> CelebratePanel::UpNext() {
    UserDataManager& save = UserDataManager::Instance();
    return ConfigData::Instance().GetUpNextArr(save.TotalGold(), save.TotalDiamond());
}

// Replaces the data only; the rows take it up when OnHandleMove next binds them.
void CelebratePanel::RefreshPanel() { songConfigArr = UpNext(); }

void CelebratePanel::OnHandleMove(RectTransform* content, int startIndex) {
    BindSongRows(content, startIndex, songConfigArr, rows_, itemArr, TwoIntCallBack(this, &CelebratePanel::OnHandleItemClick));
}

void CelebratePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    GameCtrl& run = GameCtrl::Instance();
    UserDataManager& save = UserDataManager::Instance();
    // Must be set before ShowPrecision, which compares it with the playing song.
    songId_ = run.PlayingID();
    // The run banked its winnings and result as it ended; this screen shows them. What can be
    // afforded now includes those winnings: the list starts again at its top.
    songConfigArr = UpNext();
    if (scrollView) scrollView->JumpTo(0);
    ShowPrecision();
    OnHandleGoldMessage();
    if (Text* t = songNameText.Get()) t->text = run.PlayingName();
    if (Text* t = scoreText.Get()) t->text = std::to_string(run.Score());
    if (Text* t = rewardGoldText.Get()) t->text = "+" + std::to_string(run.Gold());
    if (Text* t = rewardDiamondText.Get()) t->text = "+" + std::to_string(run.Diamond());
    if (Text* t = highScoreText.Get()) {
        const SongData* best = save.GetSongData(run.PlayingID());
        // With no saved record for the song, this run's own score stands as the best.
        t->text = "历史最高分:" + std::to_string(best ? best->score : run.Score());
    }
    // Keeps the count within the three stars; zero also means no confetti and the "fail" sound.
    int n = std::clamp(run.StarCount(), 0, 3);
    ShowStars(n);
    for (auto& item : itemArr)
        if (item) item->RefreshBtnState();
    // Confetti for a song played to its end; a run quit or lost still has its stars.
    if (n > 0 && run.LastRunFinished()) {
        // Stop and Clear drop what is left of an earlier burst, so reopening starts a full one.
        // The success sound plays even without the effect.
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

// Shows the detailed figures for a run judged in Precise mode. For other runs it hides the block,
// moves the title and song list up, and returns before touching the texts or ticks.
void CelebratePanel::ShowPrecision() {
    GameCtrl& run = GameCtrl::Instance();
    const RunScore& score = run.Run();
    bool precise = score.mode == JudgeMode::Precise && run.PlayingID() == songId_;
    if (RectTransform* p = precisionTrans.Get()) p->gameObject()->SetActive(precise);
    // The songs to try next make room below.
    if (RectTransform* t = titleTrans.Get()) t->SetAnchoredPosition({t->anchoredPosition().x, precise ? -1630.0f : -1160.0f});
    if (RectTransform* list = songListTrans.Get()) list->SetOffsetMax({list->offsetMax().x, precise ? -1660.0f : -1200.0f});
    if (!precise) return;
    char line[160];
    double acc = score.Accuracy();
    if (Text* t = gradeText.Get()) t->text = RunScore::Grade(acc);
    // Accuracy is a fraction: 0.9876 is shown as 98.76%.
    std::snprintf(line, sizeof line, "准确率 %.2f%%", acc * 100);
    if (Text* t = accuracyText.Get()) t->text = line;
    int best = UserDataManager::Instance().BestAccuracy(run.PlayingID());
    // The saved best is in hundredths of a percent, so 9876 reads 98.76%. A negative value means
    // there is none, and the text is left blank.
    if (best >= 0) std::snprintf(line, sizeof line, "最佳 %.2f%%", best / 100.0);
    else line[0] = 0;
    if (Text* t = bestAccuracyText.Get()) t->text = line;
    std::snprintf(line, sizeof line, "最大连击 %d", score.maxCombo);
    if (Text* t = comboText.Get()) t->text = line;
    std::snprintf(line, sizeof line, "Perfect %d    Great %d    Cool %d    Miss %d", score.Count(BlockJudge::Perfect),
                  score.Count(BlockJudge::Great), score.Count(BlockJudge::Cool), score.Count(BlockJudge::Miss));
    if (Text* t = countsText.Get()) t->text = line;
    double mean = score.MeanErrorMs(), spread = score.SpreadMs();
    // Tiny means become exactly zero; otherwise -0.04 would print as "-0.0".
    if (std::fabs(mean) < 0.05) mean = 0;
    // Within 5 ms either way no lean is named; above that the taps are late, below -5 early.
    const char* lean = mean > 5 ? " · 偏晚" : mean < -5 ? " · 偏早" : "";
    std::snprintf(line, sizeof line, "平均误差 %+.1f ms · 离散 %.1f ms%s", mean, spread, lean);
    if (Text* t = errorText.Get()) t->text = line;

    // Each judgement over the song: across by when, up for late, down for early (±135 ms).
    for (auto& h : ticks_)
        if (SceneObject* o = h.Get()) Scene::Get().DestroyImmediate(o);
    ticks_.clear();
    if (RectTransform* strip = errorStripTrans.Get()) {
        Vector2 size = strip->size();
        double end = 0;
        // The latest judgement sets the right end of the time axis, so the plot fills the strip
        // whatever the song's length.
        for (const auto& e : score.judgements) end = std::max(end, e.at);
        // Rounds the step up so that at most MaxTicks objects are made: 600 judgements give step
        // 1, 601 give step 2 and 301 ticks, 1500 give step 3 and 500 ticks. The lower bound of 1
        // keeps the step valid for an empty list.
        size_t n = score.judgements.size(), step = std::max<size_t>(1, (n + MaxTicks - 1) / MaxTicks);
        for (size_t i = 0; i < n; i += step) {
            const auto& e = score.judgements[i];
            if (e.judge == BlockJudge::None) continue;
            bool miss = e.judge == BlockJudge::Miss;
            // The error is in seconds and the window in milliseconds, hence the 1000. In a strip
            // 100 high the reach is 44, so a tap late by half the window sits at 22. Larger errors
            // are clamped to the edge, and misses stay on the centre line.
            double y = miss ? 0 : std::clamp(e.error * 1000 / JudgeWindow::Cool, -1.0, 1.0) * (size.y / 2 - 6);
            SceneObject* tick = SceneObject::Create("Tick", strip->gameObject());
            RectTransform* rt = tick->transform();
            // Anchored to the middle of the left edge, so x counts from the left and y from the
            // centre.
            rt->SetAnchors({0, 0.5f}, {0, 0.5f});
            // Leaves 6 units free at both ends: at width 612, a judgement halfway through lands at
            // 306. If no time is above zero, ticks go to the middle, avoiding a division by zero.
            float x = end > 0 ? float(e.at / end) * (size.x - 12) + 6 : size.x / 2;
            rt->SetAnchoredPosition({x, float(y)});
            // A miss has no meaningful error, so it is drawn as a bar nearly the strip's full
            // height instead of a short mark.
            rt->SetSizeDelta({4, miss ? size.y - 8 : 12});
            auto* img = tick->AddComponent<Image>();
            // Ticks must not catch touches meant for the widgets around them.
            img->raycastTarget = false;
            img->color = miss                                 ? Color{1.0f, 0.36f, 0.42f, 0.55f}
                         : e.judge == BlockJudge::Perfect ? Color{0.37f, 0.83f, 1.0f, 1}
                         : e.judge == BlockJudge::Great   ? Color{0.48f, 0.88f, 0.48f, 1}
                                                          : Color{1.0f, 0.85f, 0.4f, 1};
            ticks_.emplace_back(tick);
        }
    }
    // A steady lean: the route's calibration is off by about that much; one tap moves it.
    suggestMs_ = mean;
    // The three conditions must hold together: a mean of +14 ms with a spread of 20 is offered,
    // but with a spread of 40 it is not, because scattered taps say little about the offset.
    bool suggest = run.LastRunFinished() && std::fabs(mean) > SuggestBeyondMs && spread < SuggestSpreadMs;
    if (Button* b = adjustBtn.Get()) b->gameObject()->SetActive(suggest);
    std::snprintf(line, sizeof line, "校准 %+.0f ms", mean);
    if (Text* t = adjustText.Get()) t->text = line;
}

void CelebratePanel::ShowStars(int n) {
    for (size_t i = 0; i < starArr.size(); ++i) {
        Image* star = starArr[i].Get();
        if (!star) continue;
        star->sprite = AtlasManager::Instance().LoadSprite("GamePanel", int(i) < n ? "G005_Star_001b" : "G005_Star_001a");
        RectTransform* rt = star->transform();
        tween::KillTarget(rt);   // an earlier opening's pop-in still under way
        // Without stars there is no animation, so scale and rotation are put back by hand in case
        // a killed tween left them midway.
        if (n == 0) {
            rt->SetLocalScale({1, 1, 1});
            rt->SetLocalRotation(0);
            continue;
        }
        float k = float(i + 1);
        rt->SetLocalScale({0, 0, 0});
        // The callbacks run later, when the star may be destroyed; the handle then gives null,
        // where a raw pointer would dangle.
        Handle<RectTransform> handle(rt);
        tween::Scale(rt, 2, 0.1f * k).Delay(0.5f * k).OnComplete([handle, n] {
            RectTransform* r = handle.Get();
            if (!r) return;
            tween::Scale(r, 1, 0.2f).OnStart([handle, n] {
                RectTransform* s = handle.Get();
                if (!s) return;
                // The star's number comes from its object name, not its index. A name that doesn't
                // start with a number gives 0 and is ignored, and with n = 2 a star named "3"
                // stays silent.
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
        // Shares the scale tween's delay, so the star turns upright while it grows.
        tween::Rotate(rt, 0, 0.2f).Delay(0.5f * k);
    }
}

// Takes both balances from the save. It serves the gold message and also OnOpenPanel, which calls
// it directly.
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

// Closes the results before the song is readied, unlike next, which leaves them up when it has a
// song to load.
void CelebratePanel::OnHandleReplayBtn() {
    screens::Click();
    UIPanelManager::Instance().ClosePanel(PanelType::CelebratePanel);
    GameCtrl::Instance().GameReady(songId_);
}

void CelebratePanel::OnHandleNextBtn() {
    screens::Click();
    ConfigData& table = ConfigData::Instance();
    // A negative result means no other song can be played now.
    int next = table.GetNextPlayableSong(songId_);
    if (next >= 0) {
        // The run closes this screen once the next song has loaded; a failed fetch leaves it up.
        GameCtrl::Instance().GameReady(next);
        return;
    }
    // Nothing further can be played: the song list, at the next song's unlock offer.
    UIPanelManager& ui = UIPanelManager::Instance();
    ui.ClosePanel(PanelType::CelebratePanel);
    ui.OpenPanel(PanelType::CommonPanel);
    if (CommonPanel* bar = screens::PanelOf<CommonPanel>(PanelType::CommonPanel)) bar->SelectTab(CommonPanel::SongTab);
    // Looked up only after the tab is selected. PanelOf gives null for a screen that was never
    // opened, and then no offer is shown.
    if (SongPanel* list = screens::PanelOf<SongPanel>(PanelType::SongPanel)) list->ShowSong(table.GetNextSong(songId_));
}

void CelebratePanel::OnHandleItemClick(int kind, int songId) {
    if (kind != SongItem::AuditionStarted) return;
    // The id is shared with the song list through a static. It is set before the rows refresh, so
    // a row that reads it sees the new song.
    SongPanel::AudioMusicID = songId;
    for (auto& item : itemArr)
        if (item) item->RefreshAudioState();
}
