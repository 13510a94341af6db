/*
 * Drives one run of a song from loading to results as a state machine around a single clock,
 * totalTime. GameReady resets the run and starts the audio load, OnHandleLoadAudio builds the
 * tiles, and GameStart lets OnUpdaten advance the clock that places the music, the tile field and
 * the star progress. Tile reports come back through OnTileReport, which keeps score and lives and
 * can end in GameDie. Commands pass through OnHandleGameState, which checks each change against
 * Allowed before running its handler. Subtracting delayTime from totalTime gives the position in
 * the song, and the code relies on this throughout.
 */
#include "gameplay/GameCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Common.h"
#include "core/MessageManager.h"
#include "core/MonoUpdateManager.h"
#include "core/Timer.h"
#include "core/VibrateTools.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/AudioManager.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameLinks.h"
#include "gameplay/PracticeLoop.h"
#include "gameplay/RunLink.h"
#include "gameplay/RunSettings.h"
#include "platform/tween/Tween.h"
#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
const std::string kProgressMessage = "OnHandleProgressMessage";
const std::string kScoreMessage = "OnHandleScore";
const std::string kBloodMessage = "OnHandleBloodMessage";
const std::string kLongBlockMessage = "OnHandleLongBlockPos";
const std::string kPauseMessage = "OnHandleGamePause";
const std::string kJudgeMessage = "OnHandleJudge";

// The bus logs a message nobody listens to; before the HUD exists a run is simply quiet.
template <class... P>
void Broadcast(const std::string& name, P... payload) {
    if (MessageManager::HasListeners(name)) MessageManager::BroadMessage(name, payload...);
}

}  // namespace

void GameCtrl::BroadcastScore(int score, int combo) { Broadcast(kScoreMessage, score, combo); }
void GameCtrl::BroadcastLongBlockPos(Vector2 pos) { Broadcast(kLongBlockMessage, pos); }

void GameCtrl::Init() {
    // The dead line has to be measured first, because delayTime is derived from DeadLineY.
    MeasureDeadLine();
    // The run clock's lead over the song. With a LeadTime of 2, a DeadLineY of -500 and a Speed of
    // 1000, it is 2 + 0.5 = 2.5 seconds, so the song's first sample belongs to totalTime 2.5.
    delayTime = float(BlockBase::LeadTime - DeadLineY / Common::Speed);
    update_ = CallBack([] {
        // A frame that arrives when no controller exists does nothing.
        if (GameCtrl::Exists()) GameCtrl::Instance().OnUpdaten(Time::deltaTime);
    });
    BlockManager::Instance().onTileReport = [](const TileReport& r) { return GameCtrl::Instance().OnTileReport(r); };
    MonoUpdateManager::RegisterUpdate(update_);
    // Previews belong to the home screens: from the moment a run is being prepared to its end,
    // the run owns the sound.
    AudioManager::Instance().mayPreview = [] {
        if (!GameCtrl::Exists()) return true;
        ::GameState s = GameCtrl::Instance().GameState;
        return s == ::GameState::None || s == ::GameState::GameEnd;
    };
    // What the HUD and the background read of the run and tell it (unless a stand-in run of a
    // test already answers).
    auto link = [](auto& entry, auto fn) {
        if (!entry) entry = fn;
    };
    link(RunLink::starCount, [] { return GameCtrl::Instance().StarCount(); });
    link(RunLink::bloodValue, [] { return GameCtrl::Instance().BloodValue(); });
    link(RunLink::score, [] { return GameCtrl::Instance().Score(); });
    link(RunLink::playingId, [] { return GameCtrl::Instance().PlayingID(); });
    link(RunLink::playingName, [] { return GameCtrl::Instance().PlayingName(); });
    link(RunLink::command, [](RunCommand c) {
        // Every command but Back is cast to a state by its number, so the values of RunCommand and
        // GameState have to stay in step.
        if (c == RunCommand::Back)
            GameCtrl::Instance().GameBack();
        else
            GameCtrl::Instance().OnHandleGameState(::GameState(int(c)));
    });
    link(RunLink::addDiamond, [](int n) { GameCtrl::Instance().OnHandleDiamond(n); });
    link(RunLink::showBanner, [](bool show) { GameLinks::ShowBanner(show); });
    link(RunLink::refreshBlockTexture,
         [](int sceneId, Color c) { BlockManager::Instance().RefreshBlockTexture(sceneId, c); });
    if (!VibrateTools::vibrateSetting)
        VibrateTools::vibrateSetting = [] { return UserDataManager::Instance().Vibrate() == 1; };
}

void GameCtrl::MeasureDeadLine() {
    RectTransform* scene = Common::SceneTrans();
    SceneObject* line = scene ? scene->gameObject()->Find("DeadLine") : nullptr;
    // Without the line, DeadLineY keeps the value it had and the run still works from that.
    if (!line) {
        Log::Error("the dead line is not exist, check path Scene/DeadLine");
        return;
    }
    float y = line->transform()->localPosition().y;
    float h = line->transform()->size().y;
    // Takes half the height off the local position: a line at y -400 with height 20 gives -410.
    DeadLineY = y - 0.5f * h;
}

// The table of legal changes, looked up by target state. A new run may be readied from anywhere,
// while a start needs a readied or revived run. A run that is only ready cannot be ended this way;
// GameBack is its way out.
bool GameCtrl::Allowed(::GameState from, ::GameState to) {
    using S = ::GameState;
    switch (to) {
        case S::GameReady: return true;
        case S::GameStart: return from == S::GameReady || from == S::GameRevive;
        case S::GamePause: return from == S::GameRunning;
        case S::GameResume: return from == S::GamePause;
        case S::GameDie: return from == S::GameRunning;
        case S::GameRevive: return from == S::GameDie;
        case S::GameEnd: return from == S::GameRunning || from == S::GamePause || from == S::GameDie;
        default: return true;   // declared states are only stored
    }
}

void GameCtrl::OnHandleGameState(::GameState _gameState) {
    using S = ::GameState;
    // A first start also needs tilesReady_, because GameReady returns before the audio and the
    // tiles are there. A start after a revive skips that test, as its field is already built.
    if (!Allowed(GameState, _gameState) || (_gameState == S::GameStart && GameState == S::GameReady && !tilesReady_)) {
        Log::Warning("the game state change is not allowed " + EnumName(GameState) + " -> " + EnumName(_gameState));
        return;
    }
    GameState = _gameState;
    switch (_gameState) {
        case S::GameReady: GameReady(DefaultSongID, {}); break;
        case S::GameStart: GameStart(); break;
        case S::GameEnd: GameEnd(); break;
        case S::GamePause: GamePause(); break;
        case S::GameDie: GameDie(); break;
        case S::GameRevive: GameRevive(); break;
        case S::GameResume: GameResume(); break;
        default: break;
    }
}

// Exists is asked first, so that a mere question does not reach for an instance that is not there.
bool GameCtrl::IsPractice() const { return PracticeLoop::Exists() && PracticeLoop::Instance().Active(); }

void GameCtrl::GameReady(int id, CallBack callBack) {
    // A fresh number for each readied run; GameEnd compares it with bankedRun_ so that one run
    // pays out once.
    ++runID_;
    using S = ::GameState;
    // The menus still open now are the ones the run closes once it has loaded.
    UIPanelManager& ui = UIPanelManager::Instance();
    // Replay closes the results just before it asks for the run again.
    bool fromResults = ui.IsOpen(PanelType::CelebratePanel) ||
                       (GameState == S::GameEnd && !ui.IsOpen(PanelType::MainPanel) && !ui.IsOpen(PanelType::SongPanel) &&
                        !ui.IsOpen(PanelType::CommonPanel) && !IsPractice());
    if (fromResults) {
        origin_ = Origin::Results;
        // Copied before the resets below wipe these fields. GameBack puts the copy back if the
        // player leaves the new run unplayed, so the results screen shows the old run again.
        resultsShown_ = {playingID_, playingName_, runScore_, starCount_, gold_, diamond_, lastRunFinished_};
    } else if (ui.IsOpen(PanelType::SongPanel)) {
        origin_ = Origin::SongList;
    } else if (ui.IsOpen(PanelType::MainPanel)) {
        origin_ = Origin::Home;
    } else if (GameState == S::None || GameState == S::GameEnd) {
        origin_ = Origin::Unknown;   // a re-chosen song keeps where its first choice came from
    }
    // A new song chosen in the middle of a run: the old run's music and tiles go with it.
    if (GameState == S::GameRunning || GameState == S::GamePause || GameState == S::GameDie || GameState == S::GameRevive) {
        AudioManager::Instance().Stop();
        BlockManager::Instance().GameEnd();
    }
    IsDied = false;
    totalTime = 0;
    frameAdvance_ = 0;
    steadyAdvance_ = 0;
    playingID_ = id;
    starCount_ = gold_ = diamond_ = 0;
    RunSettings::Apply(*this);
    // Reset takes judgeMode, so it follows RunSettings::Apply, which is handed this controller and
    // may change it.
    runScore_.Reset(judgeMode);
    GameState = ::GameState::GameReady;
    speedScale = 1;
    starProgress = 0;
    bloodValue_ = FullBloodValue;
    PlayMusic = false;
    tilesReady_ = false;
    failCallBack_ = callBack;
    clockRate = 1;
    // Called after the clock fields are back at their defaults, so anything the practice loop sets
    // on them here is not overwritten.
    PracticeLoop::Instance().OnRunReset();
    if (RectTransform* tiles = Common::BlockTrans()) {
        tween::KillTarget(tiles);   // a rewind still under way belongs to the old run
        tiles->SetAnchoredPosition({0, 0});
    }
    UIPanelManager::Instance().OpenPanel(PanelType::DownLoadPanel);
    AudioManager::Instance().StopAudionMusic();
    // Loading answers later through one of two callbacks. Both compare the id with playingID_ and
    // check the state, so an answer for a song that has since been replaced cannot touch the newer
    // run.
    AudioManager::Instance().LoadAudio(id, IntCallBack(this, &GameCtrl::OnHandleLoadAudio), CallBack([this, id] {
                                           if (id == playingID_ && GameState == ::GameState::GameReady && !tilesReady_)
                                               RunFailed("");
                                       }));
}

void GameCtrl::RunFailed(const std::string& tip) {
    // The state is left first, so that a late audio answer no longer finds a run in GameReady.
    GameState = ::GameState::None;
    if (!tip.empty()) {
        UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", tip);
    }
    CallBack cb = failCallBack_;
    // The member is emptied before the call: the callback may ready another run, and clearing
    // afterwards would wipe that run's own failure callback.
    failCallBack_ = CallBack();
    if (cb) cb();
    // Never an empty field: with no menu open the player goes home.
    UIPanelManager& ui = UIPanelManager::Instance();
    // Checked after the callback, which may itself have opened a menu.
    bool menuOpen = ui.IsOpen(PanelType::MainPanel) || ui.IsOpen(PanelType::SongPanel) ||
                    ui.IsOpen(PanelType::CommonPanel) || ui.IsOpen(PanelType::CelebratePanel) ||
                    ui.IsOpen(PanelType::LoadingPanel) || ui.IsOpen(PanelType::ShopPanel);
    if (!menuOpen) {
        Log::Info("the run of song " + std::to_string(playingID_) + " could not start; back to the main screen");
        ui.OpenPanel(PanelType::CommonPanel);
        ui.OpenPanel(PanelType::MainPanel);
    }
}

void GameCtrl::OnHandleLoadAudio(int id) {
    if (id != playingID_ || GameState != ::GameState::GameReady || tilesReady_) return;   // a late answer
    playingName_ = ConfigData::Instance().GetSongName(id);
    sceneID_ = UserDataManager::Instance().SceneID();
    // Loading the chart comes before anything is opened or saved for the song, so an unreadable
    // one leaves the last song id and the menus as they were.
    if (!BlockManager::Instance().LoadConfigBySongID(id)) {
        RunFailed("曲谱无法读取");
        return;
    }
    // Music and field agree for this song's speed: a chart time meets the dead line as it sounds.
    delayTime = float(BlockBase::LeadTime - DeadLineY / Common::Speed);
    if (!PracticeLoop::Instance().OnTilesBuilt(id)) {
        // The tiles are already built at this point and have to be taken down before the run is
        // given up.
        BlockManager::Instance().GameEnd();
        RunFailed("这一段无法练习");
        return;
    }
    // From here a start is accepted and GameBack may leave the run. A second audio answer for the
    // same run is now ignored as well.
    tilesReady_ = true;
    GameLinks::LoadScene(sceneID_);
    GameLinks::PrepareHitEffects();
    // Made now rather than at the run's first timer or busiest moment: a run allocates nothing.
    TimerManager::Instance().StartUp();
    tween::Reserve(256);
    runScore_.Reserve(size_t(BlockManager::Instance().BlockTotal()));
    AssetBundleManager::Instance().DisposeDownRequest();
    UserDataManager::Instance().UpdateLastSongID(id);
    UIPanelManager::Instance().ClosePanel(PanelType::CommonPanel);
    UIPanelManager::Instance().ClosePanel(PanelType::CelebratePanel);
    // The state stays GameReady behind the open panel; the clock stands still until a GameStart
    // command arrives.
    UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
}

// The common entry for a first start, a resume and a revived start. The advance counters go to
// zero so that no time from before the break counts as progress of the first new frame.
void GameCtrl::EnterRunning() {
    GameState = ::GameState::GameRunning;
    frameAdvance_ = 0;
    steadyAdvance_ = 0;
    // Whether the lead-in is over or not, from the first running frame the music follows the run
    // clock - delayTime: it starts to the sample when that reaches 0, and after a pause or a
    // rewind it joins the field where the field is.
    PlayMusic = totalTime >= delayTime;
}

void GameCtrl::GameStart() {
    // A revived run goes on with its clock, score and sync statistics. The scene start, the
    // statistics reset and the practice start below belong to a fresh run only.
    if (IsDied) {
        IsDied = false;
        EnterRunning();
        return;
    }
    GameLinks::SceneGameStart();
    if (AudioSource* src = AudioManager::Instance().audioSource.Get()) src->ResetSyncStats();
    PracticeLoop::Instance().OnRunStart();
    EnterRunning();
}

void GameCtrl::GamePause() {
    GameState = ::GameState::GamePause;
    BlockManager::Instance().ReleaseHolds();   // the finger went to the pause button
    AudioManager::Instance().Pause();
    Broadcast(kPauseMessage);   // the HUD shows its pause menu, whoever paused
}

void GameCtrl::GameResume() { EnterRunning(); }

void GameCtrl::GameRevive() {
    // IsDied stays set here; it is what sends the next GameStart down the branch that continues
    // the run.
    GameState = ::GameState::GameRevive;
    UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
}

void GameCtrl::GameDie() {
    // The line is written before the clock is turned back, so it shows the song time of the death
    // itself.
    char line[128];
    std::snprintf(line, sizeof line, "run died: song %d at %.2f s, miss %d", playingID_, totalTime - delayTime,
                  runScore_.Count(BlockJudge::Miss));
    Log::Info(line);
    IsDied = true;
    GameState = ::GameState::GameDie;
    BlockManager::Instance().ReleaseHolds();
    AudioManager::Instance().Pause();
    // The clock jumps back at once while the field slides there. With Speed 1000, a death at 10
    // seconds and a DieBackTime of 2, totalTime becomes 8 and the field's target is y -8000.
    // OnUpdaten does nothing in GameDie, so it does not fight the slide.
    totalTime -= DieBackTime;
    BlockManager::Instance().ShowRewound(float(-totalTime * Common::Speed));
    if (RectTransform* tiles = Common::BlockTrans()) {
        tween::KillTarget(tiles);
        tween::AnchorPos(tiles, {0, float(-totalTime * Common::Speed)}, DieBackAnimTime).OnComplete([] {
            // Only a run still waiting on its death gets the offer.
            if (GameCtrl::Instance().GameState == ::GameState::GameDie)
                UIPanelManager::Instance().OpenPanel(PanelType::DiePanel);
        });
    }
    // Held at 0 for a rewind into the lead-in. With a delayTime of 2.5 and no offset, totalTime 3
    // gives 0.5 seconds of song, while totalTime 1 would give -1.5 and is set to 0.
    AudioManager::Instance().SetPlayingTime(float(std::max(totalTime - delayTime + audioOffset, 0.0)));
}

void GameCtrl::GameEnd() {
    GameState = ::GameState::GameEnd;
    // Practice leaves here, ahead of all scoring, payment and saving.
    if (IsPractice()) {
        EndPractice();
        return;
    }
    // Read while the field still stands, before BlockManager::GameEnd takes it down.
    lastRunFinished_ = BlockManager::Instance().AllDone();
    AudioManager::Instance().Stop();
    LogRunEnd();
    BlockManager::Instance().GameEnd();
    GameLinks::SceneGameEnd();
    GameLinks::EffectsDispose();
    UserDataManager& save = UserDataManager::Instance();
    if (starCount_ == 3) {
        save.UpdateLevelCount();
        save.UpdateLuckPanelState(0);
    }
    // The star pay joins what the run collected before the sums are banked below, so the saved
    // amounts and the fields the results read agree.
    gold_ += Common::StarGoldNum * starCount_;
    diamond_ += Common::StarDiamondNum * starCount_;
    // The winnings and the result are the run's own: banked here, once, whether or not a
    // results screen can open to show them.
    if (bankedRun_ != runID_) {
        bankedRun_ = runID_;
        save.UpdateDiamond(diamond_);
        save.UpdateGold(gold_);
        // A run of a locked song (started from outside the menus) earns no ownership.
        const SongConfigure* song = ConfigData::Instance().GetSongConfigByID(playingID_);
        if (song && ConfigData::Instance().IsPlayable(*song)) save.AddSong(playingID_, starCount_, Score());
        // Stored as a whole number of ten-thousandths: an accuracy of 0.9876 is saved as 9876. A
        // run without a single judgement saves none.
        if (runScore_.mode == JudgeMode::Precise && !runScore_.judgements.empty())
            save.UpdateBestAccuracy(playingID_, int32_t(std::lround(runScore_.Accuracy() * 10000)));
    }
    // Read before UpdatePlayGameCount below. Zero is ruled out by hand, since 0 % AdvertEvery is 0
    // and would otherwise call for an advert. If the advert is shown, its callback opens the
    // results; if not, they open right away.
    int played = save.PlayGameCount();
    bool advert = played != 0 && played % AdvertEvery == 0 &&
                  GameLinks::ShowInterstitial(CallBack([this] { ShowResults(false); }));
    if (!advert) ShowResults(true);
    save.UpdatePlayGameCount();
    if (RectTransform* tiles = Common::BlockTrans()) {
        tween::KillTarget(tiles);
        tiles->SetAnchoredPosition({0, 0});
    }
    ++runsEnded_;
}

void GameCtrl::GameBack() {
    // Only a loaded run that has not started can be left this way. While the tiles are still
    // loading the request is refused, as it is once the run has begun.
    if (GameState != ::GameState::GameReady || !tilesReady_) {
        Log::Warning("the run cannot be left unplayed from " + EnumName(GameState));
        return;
    }
    Log::Info("run left before its start: song " + std::to_string(playingID_));
    if (IsPractice()) PracticeLoop::Instance().OnRunEnd();
    GameState = ::GameState::None;
    tilesReady_ = false;
    // The run was left, not failed, so the caller's failure callback must not fire later.
    failCallBack_ = CallBack();
    TakeDownField();
    UIPanelManager& ui = UIPanelManager::Instance();
    ui.ClosePanel(PanelType::GamePanel);
    switch (origin_) {
        // Puts back the copy taken in GameReady, which by now has overwritten these fields with
        // the new run's values. This must happen before the panel opens.
        case Origin::Results:
            // The results screen reads the run it shows from here.
            playingID_ = resultsShown_.playingID;
            playingName_ = resultsShown_.playingName;
            runScore_ = resultsShown_.runScore;
            starCount_ = resultsShown_.starCount;
            gold_ = resultsShown_.gold;
            diamond_ = resultsShown_.diamond;
            lastRunFinished_ = resultsShown_.finished;
            ui.OpenPanel(PanelType::CelebratePanel);
            break;
        case Origin::SongList:
            ui.OpenPanel(PanelType::CommonPanel);
            ui.OpenPanel(PanelType::SongPanel);
            break;
        // Home and Unknown both lead to the main screen.
        default:
            ui.OpenPanel(PanelType::CommonPanel);
            ui.OpenPanel(PanelType::MainPanel);
            break;
    }
    origin_ = Origin::Unknown;
}

// The teardown shared by GameBack and EndPractice. The slide is killed before the field is set to
// zero, or a tween still running would move it away again.
void GameCtrl::TakeDownField() {
    AudioManager::Instance().Stop();
    BlockManager::Instance().GameEnd();
    GameLinks::SceneGameEnd();
    GameLinks::EffectsDispose();
    if (RectTransform* tiles = Common::BlockTrans()) {
        tween::KillTarget(tiles);
        tiles->SetAnchoredPosition({0, 0});
    }
}

void GameCtrl::EndPractice() {
    // Leaving the loop: nothing is scored, paid or saved; back to the song list.
    PracticeLoop& practice = PracticeLoop::Instance();
    char line[96];
    std::snprintf(line, sizeof line, "practice end: song %d, %d passes", playingID_, practice.Passes());
    Log::Info(line);
    practice.OnRunEnd();
    TakeDownField();
    UIPanelManager::Instance().ClosePanel(PanelType::GamePanel);
    UIPanelManager::Instance().OpenPanel(PanelType::CommonPanel);
    UIPanelManager::Instance().OpenPanel(PanelType::SongPanel);
}

// markPlayed is true only when the results open without an advert; the path through the advert's
// callback leaves the new-player mark untouched.
void GameCtrl::ShowResults(bool markPlayed) {
    UIPanelManager::Instance().ClosePanel(PanelType::GamePanel);
    UIPanelManager::Instance().OpenPanel(PanelType::CelebratePanel);
    if (markPlayed) UserDataManager::Instance().UpdateNewPlayer(1);
}

// Reports the run from runScore_ and starCount_, and keeps the summary in lastRunLine_ besides
// logging it. The audio source's sync statistics go into a second line.
void GameCtrl::LogRunEnd() {
    const RunScore& r = runScore_;
    int perfect = r.Count(BlockJudge::Perfect), great = r.Count(BlockJudge::Great), cool = r.Count(BlockJudge::Cool),
        miss = r.Count(BlockJudge::Miss);
    double mean = r.MeanErrorMs();
    if (std::fabs(mean) < 0.05) mean = 0;   // "+0.0", never "-0.0"
    double spread = r.SpreadMs();
    char line[256];
    std::snprintf(line, sizeof line,
                  "run end: song %d, score %d, stars %d, perfect %d, great %d, cool %d, miss %d, offset %+.1f ms, "
                  "spread %.1f ms",
                  playingID_, r.score, starCount_, perfect, great, cool, miss, mean, spread);
    lastRunLine_ = line;
    Log::Info(lastRunLine_);
    AudioSource::SyncStats sync;
    if (AudioSource* src = AudioManager::Instance().audioSource.Get()) sync = src->syncStats();
    std::snprintf(line, sizeof line, "sync: worst %.1f ms over %d frames", sync.worstMs, sync.frames);
    Log::Info(line);
}

void GameCtrl::OnUpdaten(double dt) {
    if (GameState != ::GameState::GameRunning) return;
    // The long frame is dropped rather than added to the clock, so the run resumes exactly where
    // it stood.
    if (dt > LongGap) {
        // The game was away (in the background): the player comes back to a paused run.
        frameAdvance_ = 0;
        steadyAdvance_ = 0;
        OnHandleGameState(::GameState::GamePause);
        return;
    }
    const double before = totalTime;
    totalTime += dt * clockRate;
    frameAdvance_ = dt * clockRate;
    // The practice loop may move totalTime here, so everything that depends on the clock is
    // computed after this call.
    PracticeLoop::Instance().OnFrame();
    // Kept to a second: no event is handed over later than that.
    const bool rewound = std::fabs(totalTime - (before + frameAdvance_)) > 1e-9;
    steadyAdvance_ = rewound ? frameAdvance_ : std::min(steadyAdvance_ + frameAdvance_, 1.0);
    if (!PlayMusic && totalTime >= delayTime) PlayMusic = true;
    // The position is negative during the lead-in: totalTime 1 with a delayTime of 2.5 and no
    // offset gives -1.5.
    AudioManager::Instance().FollowClock(totalTime - delayTime + audioOffset, speedScale);
    if (RectTransform* tiles = Common::BlockTrans()) tiles->SetAnchoredPosition({0, float(-totalTime * Common::Speed)});
    // The lead-in counts towards progress. A TotalTime of 97.5 and a delayTime of 2.5 make a span
    // of 100, so 70 seconds on the clock is 0.7 and two stars. An empty span counts as complete
    // instead of dividing by zero.
    double span = double(BlockManager::Instance().TotalTime) + delayTime;
    starProgress = span > 0 ? float(totalTime / span) : 1.0f;
    // Worked out anew from the clock on each frame, so a rewind can also take stars back.
    starCount_ = starProgress >= 1.0f ? 3 : starProgress >= 0.66f ? 2 : starProgress >= 0.33f ? 1 : 0;
    Broadcast(kProgressMessage, starProgress);
    // Runs last, so the tiles are handled with this frame's clock, field position and star count
    // already in place.
    BlockManager::Instance().OnUpdaten();
}

void GameCtrl::OnHandleHitCount(int count) {
    // A positive count scores 3, zero scores 2 and a negative one 1.
    runScore_.score += count > 0 ? 3 : count == 0 ? 2 : 1;
    Broadcast(kScoreMessage, runScore_.score, count);
}

// Turns what happens to a tile into score, lives and HUD messages. The result is false in one case
// alone, the miss that ends the run; errors arrive in seconds and are sent on as milliseconds, so
// 0.012 becomes 12.
bool GameCtrl::OnTileReport(const TileReport& r) {
    using K = TileReport::Kind;
    switch (r.kind) {
        case K::Judged: {
            int payload = runScore_.Add(r.index, r.judge, r.error, totalTime);
            // A tile judged None is still handed to the score, but the HUD hears nothing of it.
            if (r.judge == BlockJudge::None) return true;
            Broadcast(kJudgeMessage, int(r.judge), float(r.error * 1000));
            Broadcast(kScoreMessage, runScore_.score, payload);
            return true;
        }
        case K::Missed: {
            // Recorded before a life is taken, so the miss count that GameDie logs includes the
            // fatal one.
            runScore_.Add(r.index, BlockJudge::Miss, r.error, totalTime);
            Broadcast(kJudgeMessage, int(BlockJudge::Miss), float(r.error * 1000));
            int lives = ReduceBlood();
            // Zero lives still plays on. With a FullBloodValue of 3, the first three misses leave
            // 2, 1 and 0, and the fourth gives -1 and ends the run.
            if (lives < 0) {
                GameLinks::PlayAudio("duang");
                BroadcastScore(-1, -1);
                OnHandleGameState(::GameState::GameDie);   // the tile stays untouched for the revive
                return false;
            }
            BroadcastScore(-1, -1);
            return true;
        }
        case K::HoldComplete:
            GameLinks::PlayAudio("diamond");
            BroadcastLongBlockPos(r.pos);
            return true;
        case K::HoldBroken:
            runScore_.BreakHold(r.index);
            BroadcastScore(-1, -1);
            return true;
        default: return true;
    }
}

int GameCtrl::ReduceBlood() {
    if (IsPractice()) return bloodValue_;   // practice costs no life
    // Lowered before the broadcast: the message carries no number, so a listener has to read the
    // value for itself.
    --bloodValue_;
    Broadcast(kBloodMessage);
    return bloodValue_;
}

// GameRevive and GameStart leave the lives as the death left them, below zero; this call refills
// them without readying a new run.
void GameCtrl::FullBlood() { bloodValue_ = FullBloodValue; }
