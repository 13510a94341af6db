#pragma once
// The HUD over the play field. Before the start: the song card (name, best score, best stars)
// and the start button over a veil. During play: score, combo "X{0}", the judgement word of the
// last tap, the lives as hearts, the progress bar with its star markers and the pause button.
// Paused: the pause menu (continue, quit, the settings sheet); continuing runs a 3-second countdown before the run
// resumes. It follows the run through messages ("OnHandleProgressMessage", "OnHandleScore",
// "OnHandleLongBlockPos", "OnHandleBloodMessage", "OnHandleGamePause": the run paused, by
// whatever means; "OnHandleJudge": a judged tap's judgement and error, shown in precise runs as an
// early/late marker and a tick on the hit-error strip) and drives it only through its buttons.
// Main thread only.
#include <vector>

#include "core/Timer.h"
#include "engine/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Text.h"
#include "platform/tween/Tween.h"
#include "ui/BasePanel.h"

class GamePanel : public BasePanel {
public:
    ~GamePanel() override;

    engine::Handle<engine::SceneObject> anchorObj;        // "Anchor"
    engine::Handle<engine::SceneObject> pauseAnchorObj;   // "PauseAnchor": pause menu and countdown
    engine::Handle<engine::SceneObject> gameObj;          // "GameObj": the in-play group
    engine::Handle<engine::SceneObject> pauseBGObj;       // "PauseBG": the menu with its buttons
    engine::Handle<engine::Button> startBtn;              // "StartBtn"
    engine::Handle<engine::Button> pauseBtn;              // "PauseBtn"
    engine::Handle<engine::Button> backBtn;               // "BackBtn": out of the run before its start
    engine::Handle<engine::Button> closeBtn;              // "CloseBtn": continue
    engine::Handle<engine::Button> yesBtn;                // "YesBtn": quit the run
    engine::Handle<engine::Button> noBtn;                 // "NoBtn": continue
    engine::Handle<engine::Button> settingBtn;            // "SettingBtn": the in-game settings sheet
    engine::Handle<engine::Text> songNameText;            // "SongName"
    engine::Handle<engine::Text> highScoreText;           // "Highscore"
    engine::Handle<engine::Text> scoreText;               // "Score"
    engine::Handle<engine::Text> comboText;               // "Bomb"
    engine::Handle<engine::Text> pauseTimeText;           // "PauseTimeText"
    engine::Handle<engine::RectTransform> starTrans;      // unused
    engine::Handle<engine::RectTransform> songBGTrans;    // "SongBG": the song card
    engine::Handle<engine::Image> songIconImage;          // "SongIcon": the song's own picture on the card
    engine::Handle<engine::RectTransform> songNoteTrans;  // "SongNote": the plain note, when that is missing
    engine::Handle<engine::RectTransform> greatRectTrans; // "Great"'s transform, for the pop
    engine::Handle<engine::RectTransform> diamondRectTrans;  // "Diamond", anchored like the tiles
    engine::Handle<engine::RectTransform> heartTrans;     // "Heart"
    engine::Handle<engine::ParticleSystem> prefrectEffect;   // "UIEF_Bomb_001", for a "Perfect"
    engine::Handle<engine::ParticleSystem> greatEffect;      // "UIEF_Bomb_002", for a "Great"
    engine::Handle<engine::Image> panelImage;             // the root's image: the pre-start veil
    engine::Handle<engine::Image> barImage;               // "Bar", filled
    engine::Handle<engine::Image> greatImage;             // "Great": the judgement word
    std::vector<engine::Handle<engine::Image>> barStarArr;   // the images under "Star"
    std::vector<engine::Handle<engine::Image>> songStarArr;  // the card's last three children, last first
    std::vector<engine::Handle<engine::Image>> heartArr;     // the images under "Heart"
    int32_t starCount = 0;                                // stars shown on the bar
    tween::Tween scoreTweener;
    Timer timer;                                          // the resume countdown

    static constexpr float CountdownTime = 3;   // seconds

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;
    void RefreshPanel() override;
    void ClosePanel() override;
    void Dispose() override;

    // Pre-start view (true: card, start button, veil) or in-play view (false).
    void SetBtnState(bool state);
    void OnHandleStartBtn();
    void OnHandleBackBtn();
    void OnHandlePauseBtn();
    // The pause menu over the stopped run (once, however often it is asked).
    void ShowPauseMenu();
    void OnHandleYesBtn();
    void OnHandleNoBtn();
    void OnHandleCloseBtn();
    void OnHandleSettingBtn();
    void OnHandleTime(float elapsed);
    void OnHandleDone();

    void OnHandleProgressMessage(float pro);
    // score −1: a miss. combo: n ≥ 1 "Perfect" streak, 0 "Great", −1 "Cool".
    void OnHandleScore(int score, int combo);
    void OnHandleLongBlockPos(engine::Vector2 pos);
    void OnHandleBloodMessage();
    // A judged tap (precise runs): the early/late marker and a tick on the hit-error strip.
    void OnHandleJudge(int judge, float errorMs);

    engine::Handle<engine::Text> earlyLateText;          // "EarlyLate", under the judgement word
    engine::Handle<engine::RectTransform> hitStripTrans; // "HitStrip": the last errors on ±135 ms
    std::vector<engine::Handle<engine::Image>> hitTicks;
    size_t nextTick = 0;
    static constexpr int StripTicks = 20;
    static constexpr float MarkerBeyondMs = 20;   // closer than this to the beat shows no marker

    void SetStarCount();
    void SetSongStar(int n);
    void RefreshHearts();

private:
    void OnScorePopTop();   // the score pop at its largest: the new number shows
    int pendingScore_ = 0;  // the number the running score pop will show
    void StartCountdown();
    void CancelCountdown();
    void PopWord(const char* word);
    void SetSprite(engine::Image* image, const char* name);
};
