/*
 * Shows a run's state over the play field and turns button presses into RunLink commands. OnAwaken
 * finds the items and registers the message listeners, Init collects the star and heart images,
 * and OnOpenPanel resets the view to the song card. From then on messages drive the score,
 * judgement word, hearts and progress. A pause goes through ShowPauseMenu, StartCountdown and
 * OnHandleDone before the run resumes. The score pop and the countdown call back into the panel,
 * so both are stopped before they are started again and when the panel goes.
 */
#include "screens/game/GamePanel.h"

#include <algorithm>
#include <cmath>

#include "core/StringFormat.h"
#include "data/UserDataManager.h"
#include "engine/SceneObject.h"
#include "gameplay/AudioManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/RunSettings.h"
#include "gameplay/RunLink.h"
#include "gameplay/SceneManager.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/SongIcon.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kAtlas = "GamePanel";
constexpr const char* kHeartFull = "G002_Heart_001b";
constexpr const char* kHeartEmpty = "G002_Heart_001a";
constexpr const char* kStarOn = "G002_Star_001b";
constexpr const char* kStarOff = "G002_Star_001a";
constexpr const char* kClick = "Click_002";
constexpr float kWordPopFrom = 2, kWordPopTime = 0.1f;
constexpr float kStarPopFrom = 2, kStarPopTime = 0.2f;
constexpr float kScoreUp = 1.8f, kScoreUpTime = 0.1f, kScoreDownTime = 0.15f;
constexpr float kBlinkAlpha = 0.1f, kBlinkTime = 0.1f;
// Six halves of 0.1 s make three dips in 0.6 s. The number is even, so the blink ends back at full
// alpha.
constexpr int kBlinkHalfCycles = 6;
constexpr float kDiamondRise = 400, kDiamondTime = 0.2f;

void Show(const Handle<SceneObject>& h, bool on) {
    if (SceneObject* o = h.Get()) o->SetActive(on);
}
// For a component, the whole object it sits on is switched, so its children go with it.
template <class C>
void Show(const Handle<C>& h, bool on) {
    if (C* c = h.Get()) c->gameObject()->SetActive(on);
}

void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get()) b->onClick.AddListener(std::move(onClick));
}

// Stopped and cleared first, so that a burst still in flight starts afresh when taps follow
// quickly.
void Replay(const Handle<ParticleSystem>& h) {
    if (ParticleSystem* p = h.Get()) {
        p->Stop();
        p->Clear();
        p->Play();
    }
}

// The search starts at the children, so an image on obj itself is left out. The order found is the
// order in which stars and hearts fill.
void ImagesUnder(SceneObject* obj, std::vector<Handle<Image>>& out) {
    out.clear();
    if (!obj) return;
    std::vector<Image*> found;
    for (auto& child : obj->children()) child->GetComponentsInChildren<Image>(found, true);
    for (Image* img : found) out.emplace_back(img);
}
}  // namespace

GamePanel::~GamePanel() {
    // The screen object outlives the panel by a moment; nothing of it may call back in here.
    Timer::Cancel(timer);
    tween::Kill(scoreTweener);
    // A blink's completion captures this panel as well, so it must not run after the panel is
    // gone.
    for (auto& heart : heartArr)
        if (Image* h = heart.Get()) tween::KillTarget(h);
}

void GamePanel::OnAwaken() {
    anchorObj = Item<SceneObject>("Anchor");
    pauseAnchorObj = Item<SceneObject>("PauseAnchor");
    gameObj = Item<SceneObject>("GameObj");
    pauseBGObj = Item<SceneObject>("PauseBG");
    startBtn = Item<Button>("StartBtn");
    pauseBtn = Item<Button>("PauseBtn");
    backBtn = Item<Button>("BackBtn");
    closeBtn = Item<Button>("CloseBtn");
    yesBtn = Item<Button>("YesBtn");
    noBtn = Item<Button>("NoBtn");
    settingBtn = Item<Button>("SettingBtn");
    songNameText = Item<Text>("SongName");
    highScoreText = Item<Text>("Highscore");
    scoreText = Item<Text>("Score");
    comboText = Item<Text>("Bomb");
    pauseTimeText = Item<Text>("PauseTimeText");
    songBGTrans = Item<RectTransform>("SongBG");
    songIconImage = Item<Image>("SongIcon");
    songNoteTrans = Item<RectTransform>("SongNote");
    greatImage = Item<Image>("Great");
    if (Image* great = greatImage.Get()) greatRectTrans = great->transform();
    diamondRectTrans = Item<RectTransform>("Diamond");
    heartTrans = Item<RectTransform>("Heart");
    prefrectEffect = Item<ParticleSystem>("UIEF_Bomb_001");
    greatEffect = Item<ParticleSystem>("UIEF_Bomb_002");
    if (SceneObject* root = panelObj.Get()) panelImage = root->GetComponent<Image>();
    barImage = Item<Image>("Bar");

    Bind(pauseBtn, [this] { OnHandlePauseBtn(); });
    Bind(startBtn, [this] { OnHandleStartBtn(); });
    Bind(backBtn, [this] { OnHandleBackBtn(); });
    Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    Bind(yesBtn, [this] { OnHandleYesBtn(); });
    Bind(noBtn, [this] { OnHandleNoBtn(); });
    Bind(settingBtn, [this] { OnHandleSettingBtn(); });

    AddMessageListener("OnHandleProgressMessage", this, &GamePanel::OnHandleProgressMessage);
    AddMessageListener("OnHandleScore", this, &GamePanel::OnHandleScore);
    AddMessageListener("OnHandleLongBlockPos", this, &GamePanel::OnHandleLongBlockPos);
    AddMessageListener("OnHandleBloodMessage", this, &GamePanel::OnHandleBloodMessage);
    AddMessageListener("OnHandleGamePause", this, &GamePanel::ShowPauseMenu);
    AddMessageListener("OnHandleJudge", this, &GamePanel::OnHandleJudge);
    earlyLateText = Item<Text>("EarlyLate");
    hitStripTrans = Item<RectTransform>("HitStrip");
    if (RectTransform* strip = hitStripTrans.Get())
        for (int i = 0; i < StripTicks; ++i) {
            // A fixed set of ticks, made once and reused in turn by OnHandleJudge. Alpha 0 keeps
            // each unseen until its first tap.
            SceneObject* tick = SceneObject::Create("Tick", strip->gameObject());
            tick->transform()->SetSizeDelta({6, 34});
            auto* img = tick->AddComponent<Image>();
            // A tick is only a mark and must not catch presses meant for what lies under it.
            img->raycastTarget = false;
            img->color = Color{1, 1, 1, 0};
            hitTicks.emplace_back(img);
        }
}

void GamePanel::Init() {
    ImagesUnder(Item<SceneObject>("Star"), barStarArr);
    ImagesUnder(heartTrans.Get() ? heartTrans->gameObject() : nullptr, heartArr);
    // Emptied first, so that a second Init would not list the same stars twice.
    songStarArr.clear();
    if (RectTransform* card = songBGTrans.Get()) {
        SceneObject* obj = card->gameObject();
        // Walks back from the last child and takes at most three: with 8 children it takes 7, 6
        // and 5, so the last child is the first star to light. A card with two children gives 1
        // and 0.
        for (int i = obj->childCount() - 1; i >= 0 && i >= obj->childCount() - 3; --i)
            songStarArr.emplace_back(obj->GetChild(i)->GetComponent<Image>());
    }
}

void GamePanel::RefreshPanel() {
    if (Text* name = songNameText.Get()) name->text = RunLink::PlayingName();
    // A song with no saved record gives null, and the card then shows a best of 0 and no stars.
    const SongData* best = UserDataManager::Instance().GetSongData(RunLink::PlayingID());
    if (Text* high = highScoreText.Get()) high->text = Format("历史最高分:{0}", best ? best->score : 0);
    SetSongStar(best ? best->starCount : 0);
    // A stand-in run may play no song of the table: the note shows then.
    const auto& songs = ConfigData::Instance().songConfigureDic;
    auto song = songs.find(RunLink::PlayingID());
    RectTransform* note = songNoteTrans.Get();
    ShowSongIcon(songIconImage.Get(), note ? note->gameObject() : nullptr, song != songs.end() ? song->second.icon : std::string());
}

void GamePanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    Show(pauseAnchorObj, false);
    SetBtnState(true);
    if (Image* bar = barImage.Get()) bar->fillAmount = 0;
    // A pop still running from before must not write an old score over this one.
    tween::Kill(scoreTweener);
    scoreTweener = {};
    if (Text* score = scoreText.Get()) {
        // Read from the run, not set to 0. The scale returns to 1 because a killed pop can leave
        // it anywhere up to 1.8.
        score->text = Format("{0}", RunLink::Score());
        score->transform()->SetLocalScale({1, 1, 1});
    }
    Show(greatImage, false);
    Show(comboText, false);
    Show(pauseTimeText, false);
    Show(diamondRectTrans, false);
    Show(earlyLateText, false);
    for (auto& h : hitTicks)
        if (Image* img = h.Get()) img->color.a = 0;
    nextTick = 0;
    // The strip belongs to precise runs, where a tap's time is what is judged.
    Show(hitStripTrans, RunSettings::Mode() == JudgeMode::Precise);
    RefreshHearts();
}

void GamePanel::OnHandleJudge(int judge, float errorMs) {
    if (GameCtrl::Instance().Run().mode != JudgeMode::Precise) return;
    auto j = BlockJudge(judge);
    // Any other judgement counts as timed only with an error other than 0, so a miss reported with
    // 0 leaves no tick. A Perfect at exactly 0 still does.
    bool timed = j == BlockJudge::Perfect || j == BlockJudge::Great || j == BlockJudge::Cool || errorMs != 0;
    if (Text* t = earlyLateText.Get()) {
        // The limit itself shows: an error of -20 reads as 20 ms early, while 19.9 shows nothing.
        // A close or untimed judgement also clears the marker of the tap before.
        bool show = timed && std::fabs(errorMs) >= MarkerBeyondMs;
        t->gameObject()->SetActive(show);
        if (show) {
            t->text = Format(errorMs < 0 ? "偏早 {0}ms" : "偏晚 {0}ms", int(std::lround(std::fabs(errorMs))));
            t->color = errorMs < 0 ? Color{1.0f, 0.72f, 0.35f, 1} : Color{0.45f, 0.85f, 1.0f, 1};
        }
    }
    RectTransform* strip = hitStripTrans.Get();
    if (!strip || hitTicks.empty() || !timed) return;
    // The newest tick bright, the older ones fading, each across by its error.
    for (auto& h : hitTicks)
        if (Image* img = h.Get()) img->color.a *= 0.88f;
    // nextTick keeps counting and the remainder picks the slot. With 20 ticks the 21st tap takes
    // slot 0, the oldest, which 20 fades by 0.88 have brought down to about 0.08 alpha.
    Image* tick = hitTicks[nextTick % hitTicks.size()].Get();
    ++nextTick;
    if (!tick) return;
    // 3 is half a tick's width of 6, which keeps a tick at either end inside the strip.
    float half = strip->size().x / 2 - 3;
    // Early goes left, late goes right. On a strip 206 wide half is 100, so an error of half the
    // Cool window lands at 50 and anything beyond the window stops at 100.
    float x = std::clamp(errorMs / float(JudgeWindow::Cool), -1.0f, 1.0f) * half;
    tick->transform()->SetAnchoredPosition({x, 0});
    tick->color = j == BlockJudge::Perfect ? Color{0.37f, 0.83f, 1.0f, 1}
                  : j == BlockJudge::Great ? Color{0.48f, 0.88f, 0.48f, 1}
                  : j == BlockJudge::Cool  ? Color{1.0f, 0.85f, 0.4f, 1}
                                           : Color{1.0f, 0.36f, 0.42f, 1};
}

void GamePanel::SetBtnState(bool state) {
    Show(gameObj, !state);
    Show(songBGTrans, state);
    Show(startBtn, state);
    // A revived run waits on the same card, but it has been played: leaving it is the pause menu's quit.
    bool revived = GameCtrl::Exists() && GameCtrl::Instance().GameState == GameState::GameRevive;
    Show(backBtn, state && !revived);
    if (Image* veil = panelImage.Get()) {
        // The veil takes presses only while the card is up; for play, its drawing and its press
        // handling go off together.
        veil->raycastTarget = state;
        veil->SetEnabled(state);
    }
}

void GamePanel::OnHandleStartBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    // The view changes before the command, so the run starts with the in-play group already
    // showing.
    SetBtnState(false);
    RunLink::Command(RunCommand::Start);
}

void GamePanel::OnHandleBackBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    RunLink::Command(RunCommand::Back);
}

void GamePanel::OnHandlePauseBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    ShowPauseMenu();
    // If this command brings "OnHandleGamePause" back, the early return in ShowPauseMenu absorbs
    // it, as the menu is already up.
    RunLink::Command(RunCommand::Pause);
}

void GamePanel::ShowPauseMenu() {
    SceneObject* menu = pauseBGObj.Get();
    SceneObject* anchor = pauseAnchorObj.Get();
    // Both flags are needed: quitting leaves PauseBG active and the next opening hides only the
    // anchor, so the menu's own flag can be left over from an earlier run. During a countdown the
    // menu is hidden, so the test fails and the menu comes back.
    if (menu && anchor && menu->activeSelf() && anchor->activeSelf() && timer.IsDone()) return;
    RunLink::ShowBanner(true);
    // Paused again during the countdown: the player wants the menu, not a resume under it.
    CancelCountdown();
    Show(pauseAnchorObj, true);
    Show(pauseBGObj, true);
    Show(pauseTimeText, false);
}

void GamePanel::OnHandleYesBtn() {
    RunLink::ShowBanner(false);
    AudioManager::Instance().PlayAudio(kClick);
    // No countdown may be left to send Resume after the End below.
    CancelCountdown();
    RunLink::Command(RunCommand::End);
}

// The settings sheet opens over the pause menu; the run stays paused under it.
void GamePanel::OnHandleSettingBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    UIPanelManager::Instance().OpenPanel(PanelType::GameSettingPanel);
}

void GamePanel::OnHandleNoBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    // Only the menu goes. The anchor stays up for the countdown, and OnHandleDone hides it
    // together with the banner.
    Show(pauseBGObj, false);
    StartCountdown();
}

void GamePanel::OnHandleCloseBtn() { OnHandleNoBtn(); }

void GamePanel::StartCountdown() {
    // A second press on continue starts again from 3; two timers side by side would each send a
    // Resume.
    CancelCountdown();
    // Shows the 3 at once, without waiting for the timer's first update.
    OnHandleTime(0);
    timer = Timer::Register(CountdownTime, CallBack(this, &GamePanel::OnHandleDone),
                            FloatCallBack(this, &GamePanel::OnHandleTime));
}

void GamePanel::CancelCountdown() {
    Timer::Cancel(timer);
    timer = {};
}

// Shows the seconds left, rounded up: 0.5 elapsed gives 3, 1.5 gives 2 and 2.9 gives 1.
void GamePanel::OnHandleTime(float elapsed) {
    // The last update reports the full time; the digits never show 0.
    int left = std::max(1, int(CountdownTime) - int(std::floor(elapsed)));
    if (Text* digits = pauseTimeText.Get()) {
        digits->text = Format("{0}", left);
        digits->gameObject()->SetActive(true);
    }
}

void GamePanel::OnHandleDone() {
    timer = {};
    RunLink::ShowBanner(false);
    Show(pauseAnchorObj, false);
    // Sent last, so the run moves again only once the banner and the overlay have been told to go.
    RunLink::Command(RunCommand::Resume);
}

void GamePanel::OnHandleProgressMessage(float pro) {
    if (Image* bar = barImage.Get()) bar->fillAmount = pro;
    int stars = RunLink::StarCount();
    // The message's value feeds only the bar; the stars come from the run. Sprites and scene are
    // refreshed only when the count differs, and a fall, as when a new run starts at 0, counts
    // too.
    if (stars != starCount) {
        starCount = stars;
        SetStarCount();
        SceneManager::Instance().RefreshScene();
    }
}

void GamePanel::SetSprite(Image* image, const char* name) {
    if (image) image->sprite = AtlasManager::Instance().LoadSprite(kAtlas, name);
}

void GamePanel::SetStarCount() {
    for (size_t k = 0; k < barStarArr.size(); ++k) SetSprite(barStarArr[k].Get(), int(k) < starCount ? kStarOn : kStarOff);
    // With a count of 2, slots 0 and 1 are lit and slot 1 pops. A count of 0 has no newest star,
    // and one above the number of images would index past the end.
    if (starCount > 0 && size_t(starCount) <= barStarArr.size())
        if (Image* newest = barStarArr[size_t(starCount) - 1].Get()) {
            // Two scale tweens on one star would fight over its size, so the earlier one goes
            // first.
            tween::KillTarget(newest->transform());
            tween::Scale(newest->transform(), 1, kStarPopTime).From(kStarPopFrom);
        }
}

void GamePanel::SetSongStar(int n) {
    for (size_t k = 0; k < songStarArr.size(); ++k) SetSprite(songStarArr[k].Get(), int(k) < n ? kStarOn : kStarOff);
}

void GamePanel::RefreshHearts() {
    int blood = RunLink::BloodValue();
    for (size_t k = 0; k < heartArr.size(); ++k) {
        Image* heart = heartArr[k].Get();
        if (!heart) continue;
        // A blink left running would finish by drawing this heart empty, over the sprite chosen
        // here.
        tween::KillTarget(heart);
        heart->color.a = 1;
        SetSprite(heart, blood > int(k) ? kHeartFull : kHeartEmpty);
    }
}

void GamePanel::OnHandleBloodMessage() {
    int blood = RunLink::BloodValue();
    // The count is read as already lowered: going from 3 lives to 2 gives slot 2, the third heart,
    // which is the one just lost. A negative count, or one that leaves no heart empty, is ignored.
    if (blood < 0 || size_t(blood) >= heartArr.size()) return;
    Image* heart = heartArr[size_t(blood)].Get();
    if (!heart) return;
    tween::KillTarget(heart);
    heart->color.a = 1;
    // The callback keeps a handle, not the pointer, because the image may be gone by the time the
    // blink ends.
    Handle<Image> lost(heart);
    tween::Fade(heart, kBlinkAlpha, kBlinkTime).Loops(kBlinkHalfCycles, tween::Loop::Yoyo).OnComplete([this, lost] {
        if (Image* h = lost.Get()) {
            h->color.a = 1;
            SetSprite(h, kHeartEmpty);
        }
    });
}

void GamePanel::PopWord(const char* word) {
    Image* image = greatImage.Get();
    if (!image) return;
    SetSprite(image, word);
    RectTransform* rt = image->transform();
    tween::KillTarget(rt);
    // The word stays up until the next one replaces it or the panel is opened again.
    image->gameObject()->SetActive(true);
    tween::Scale(rt, 1, kWordPopTime).From(kWordPopFrom);
}

void GamePanel::OnHandleScore(int score, int combo) {
    // A miss carries no score, so the number shown and a pop already under way are left alone.
    if (score == -1) {
        Show(comboText, false);
        PopWord("Miss");
        return;
    }
    // Killing the pop also drops the number it was about to show: if 100 and then 150 arrive
    // within 0.1 s, only 150 appears.
    tween::Kill(scoreTweener);
    scoreTweener = {};
    if (Text* text = scoreText.Get()) {
        // The pop's end reads the score from here: a callback of `this` alone is built in place.
        pendingScore_ = score;
        scoreTweener = tween::Scale(text->transform(), kScoreUp, kScoreUpTime).OnComplete([this] { OnScorePopTop(); });
    }
    if (Text* text = comboText.Get()) {
        // Precise runs keep the streak through Greats and Cools: the run's own count shows.
        int streak = combo;
        if (const RunScore& run = GameCtrl::Instance().Run(); run.mode == JudgeMode::Precise) streak = run.combo;
        AssignNumber(text->text, "X", streak);
        // Outside precise runs a Great (0) or a Cool (-1) ends the streak, and the combo text
        // hides.
        text->gameObject()->SetActive(streak > 0);
    }
    // The word follows the message's combo, not the streak: a precise Great during a streak of 12
    // shows X12 with "Great". A Cool has no particle burst.
    if (combo == 0) {
        Replay(greatEffect);
        PopWord("Great");
    } else if (combo == -1) {
        PopWord("Cool");
    } else {
        Replay(prefrectEffect);
        PopWord("Perfect");
    }
}

void GamePanel::OnScorePopTop() {
    Text* text = scoreText.Get();
    if (!text) return;
    AssignNumber(text->text, "", pendingScore_);
    // Kept in the same handle, so the next score or a disposal can stop the shrinking half too.
    scoreTweener = tween::Scale(text->transform(), 1, kScoreDownTime);
}

void GamePanel::OnHandleLongBlockPos(Vector2 pos) {
    // Added before the icon is looked up, so the diamond counts even when the layout has no icon
    // to fly.
    RunLink::AddDiamond(1);
    RectTransform* icon = diamondRectTrans.Get();
    if (!icon) return;
    // A second diamond within the 0.2 s flight restarts the icon from its own position.
    tween::KillTarget(icon);
    icon->SetAnchoredPosition(pos);
    icon->gameObject()->SetActive(true);
    tween::AnchorPos(icon, pos + Vector2(0, kDiamondRise), kDiamondTime).OnComplete([icon] {
        icon->gameObject()->SetActive(false);
    });
}

void GamePanel::ClosePanel() {
    // A countdown must not outlive the HUD: resuming a run that has ended.
    CancelCountdown();
    BasePanel::ClosePanel();
}

void GamePanel::Dispose() {
    // Both are stopped before the base class disposes of the screen, since their callbacks write
    // to its texts and objects.
    CancelCountdown();
    tween::Kill(scoreTweener);
    scoreTweener = {};
    BasePanel::Dispose();
}
