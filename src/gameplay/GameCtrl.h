#pragma once
// One run of the game, from the chosen song to the results: the run's state machine, the run
// clock that scrolls the tile field and lets the music follow it, the score, the lives, the star
// progress and the gold and diamonds earned in the run. Only the moves of the state table below
// are taken; anything else is ignored (logged), so a run ends once and pays once.
//
//   Ready -> Start -> Running <-> Pause (via Resume), Running -> Die -> Revive -> Start -> Running,
//   Running | Pause | Die -> End
//
// The field moves by the frame clock; the music follows run clock - delayTime (the mixer keeps
// it there to the sample), so a chart time meets the dead line's lower edge as its note sounds.
// Main thread only.
#include <cstdint>
#include <string>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "engine/Math.h"
#include "gameplay/GameState.h"
#include "gameplay/Judge.h"

struct TileReport;

class GameCtrl : public Singleton<GameCtrl> {
public:
    static constexpr int FullBloodValue = 3;
    static constexpr double DieBackTime = 2.0;     // seconds of run clock a death rewinds
    static constexpr float DieBackAnimTime = 1.0f;
    static constexpr double LongGap = 1.0;         // a frame longer than this pauses the run
    static constexpr int AdvertEvery = 5;
    static constexpr int DefaultSongID = 1000;

    void Init() override;
    void Dispose() override {}

    // The HUD and the revive offer drive the run through this.
    void OnHandleGameState(::GameState _gameState);
    // Begins a run of song `id`; `callBack` runs when the song cannot be played.
    void GameReady(int id, CallBack callBack = {});
    // The player backs out of a prepared run before its start: the run is taken down unplayed
    // (nothing paid, counted or saved) and the screens it was chosen from open again.
    void GameBack();
    // Scores one judged tap by the combo payload (n > 0 a Perfect, 0 a Great, -1 a Cool).
    void OnHandleHitCount(int count);
    int ReduceBlood();
    void FullBlood();
    void OnHandleGold(int num) { gold_ += num; }
    void OnHandleDiamond(int num) { diamond_ += num; }
    // Per frame, handed the frame's time step (seconds); does nothing unless running.
    void OnUpdaten(double dt);
    // A tile's report: judged, missed, hold events. False from a miss that ended the lives.
    bool OnTileReport(const TileReport& report);
    // What the run has scored: combo, counts, score, the timing errors.
    const RunScore& Run() const { return runScore_; }
    // A chart was built: the score starts afresh in the run's mode.
    void ResetRunScore() { runScore_.Reset(judgeMode); }
    // Room for every judgement of a chart, so that none allocates during play.
    void ReserveJudgements(size_t n) { runScore_.judgements.reserve(n); }
    float ScrollScale() const { return scrollScale; }

    // How the next run judges and how far apart it draws the tiles (set at GameReady from the
    // player's choice or the settings).
    JudgeMode judgeMode = JudgeMode::Casual;
    float scrollScale = 1;
    // The sound route's calibrated delay (seconds): the music is played this much ahead of the
    // field, so that it is heard on the field's time.
    double audioOffset = 0;

    ::GameState GameState = ::GameState::None;
    float speedScale = 1;
    bool IsDied = false;
    float starProgress = 0;
    float delayTime = 1;
    double totalTime = 0;       // run clock, seconds
    double clockRate = 1;       // run-clock seconds per second (a practice loop plays slower)
    bool PlayMusic = false;
    float DeadLineY = 384;      // the dead line's lower edge in the field (canvas units)

    int32_t BloodValue() const { return bloodValue_; }
    int32_t SceneID() const { return sceneID_; }
    int32_t PlayingID() const { return playingID_; }
    const std::string& PlayingName() const { return playingName_; }
    int32_t Score() const { return runScore_.score; }
    int32_t StarCount() const { return starCount_; }
    int32_t Gold() const { return gold_; }
    int32_t Diamond() const { return diamond_; }

    // A practice loop: no lives lost, nothing scored, paid or saved.
    bool IsPractice() const;
    // How far the run clock moved in this frame (taps are dated back within it).
    double FrameAdvance() const { return frameAdvance_; }
    // How far the run clock has moved without a break (a start, pause or loop's rewind) up to
    // this frame, at least FrameAdvance(): a tap handed over late is dated back within it.
    double SteadyAdvance() const { return steadyAdvance_; }
    // The tiles are built and the HUD waits for the start button.
    bool IsReadyToStart() const { return GameState == ::GameState::GameReady && tilesReady_; }
    // The "run end: ..." line of the last finished run.
    const std::string& LastRunLine() const { return lastRunLine_; }
    int RunsEnded() const { return runsEnded_; }
    // The last run that ended was played to its last tile (not quit, not lost).
    bool LastRunFinished() const { return lastRunFinished_; }
    // Counts GameReady calls: tells one run from the next (the results bank each run once).
    int RunID() const { return runID_; }
    // The run whose winnings and result were banked last (RunID), -1 for none.
    int BankedRun() const { return bankedRun_; }

    static void BroadcastScore(int score, int combo);
    static void BroadcastLongBlockPos(engine::Vector2 pos);

private:
    static bool Allowed(::GameState from, ::GameState to);
    void MeasureDeadLine();
    void OnHandleLoadAudio(int id);
    void RunFailed(const std::string& tip);
    void GameStart();
    void GamePause();
    void GameResume();
    void GameRevive();
    void GameDie();
    void GameEnd();
    void EnterRunning();
    void LogRunEnd();
    void ShowResults(bool markPlayed);
    void EndPractice();
    void TakeDownField();


    int32_t bloodValue_ = FullBloodValue;
    int32_t sceneID_ = 1;
    int32_t playingID_ = 0;
    std::string playingName_;
    RunScore runScore_;
    int32_t starCount_ = 0;
    int32_t gold_ = 0;
    int32_t diamond_ = 0;
    CallBack failCallBack_;
    bool tilesReady_ = false;
    double frameAdvance_ = 0;
    double steadyAdvance_ = 0;
    std::string lastRunLine_;
    int runsEnded_ = 0;
    bool lastRunFinished_ = false;
    int runID_ = 0;
    int bankedRun_ = -1;
    CallBack update_;
    // Where the run was chosen: the screens to reopen when the player backs out before the start.
    enum class Origin { Unknown, Home, SongList, Results };
    Origin origin_ = Origin::Unknown;
    // What the results screen showed when the run was chosen from it, back on it after GameBack.
    struct Shown {
        int32_t playingID = 0;
        std::string playingName;
        RunScore runScore;
        int32_t starCount = 0, gold = 0, diamond = 0;
        bool finished = false;
    } resultsShown_;
};
