#pragma once
// The results of a run: banks the run's gold and diamonds and records the song's best (once per
// run, however often the screen is opened), shows score, best and stars with their pop-in,
// sparkles and "star_" sounds, confetti and "success" for a run with stars ("fail" without),
// and offers home, replay and the next song, with songs to try next below (those the player owns
// or can afford first). "NextBtn" plays the next song the player may play, leaving the results up
// until it has loaded (the run closes them, and a failed fetch leaves them usable); when no other
// song can be played it shows the song list at the next song's unlock offer. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "data/SongConfigure.h"
#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Text.h"
#include "screens/song/SongItem.h"
#include "ui/BasePanel.h"
#include "ui/ScrollView.h"

class CelebratePanel : public BasePanel {
public:
    engine::Handle<engine::RectTransform> songListTrans, contentTrans;
    engine::Handle<engine::Button> homeBtn, nextBtn, replayBtn, diamondBtn, goldBtn;
    engine::Handle<engine::Button> practiceBtn;   // "PracticeBtn": practise a passage of this song
    engine::Handle<engine::Text> totalDiamondText, totalGoldText;
    engine::Handle<engine::Text> songNameText, scoreText;
    engine::Handle<engine::Text> rewardGoldText, highScoreText, rewardDiamondText;
    engine::Handle<engine::RectTransform> starTrans;
    std::vector<engine::Handle<engine::Image>> starArr;
    std::string itemPath = "Panel/SongItem";
    int initNum = 10;
    float itemHeight = 235.0f;
    std::vector<std::unique_ptr<SongItem>> itemArr;
    std::vector<SongConfigure> songConfigArr;   // the recommendation order
    engine::Handle<engine::ParticleSystem> particleEffect;
    std::unique_ptr<ScrollView> scrollView;

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;
    void RefreshPanel() override;

    void OnHandleGoldMessage();
    void OnHandleHomeBtn();
    void OnHandleReplayBtn();
    void OnHandlePracticeBtn();
    void OnHandleNextBtn();
    void OnHandleMove(engine::RectTransform* content, int startIndex);
    void OnHandleItemClick(int kind, int songId);
    void ShowStars(int n);
    // The recommendation order for the player's balances now.
    static std::vector<SongConfigure> UpNext();
    // Precise runs: counts, longest combo, accuracy and grade, the errors' mean and spread and
    // the errors plotted over the song; a steady lean earlier or later offers to move the
    // route's calibration by it.
    void ShowPrecision();
    engine::Handle<engine::RectTransform> precisionTrans, errorStripTrans, titleTrans;
    engine::Handle<engine::Text> gradeText, accuracyText, bestAccuracyText, comboText, countsText, errorText, adjustText;
    engine::Handle<engine::Button> adjustBtn;
    static constexpr double SuggestBeyondMs = 10;    // a lean this large ...
    static constexpr double SuggestSpreadMs = 30;    // ... from taps this steady is a calibration off
    static constexpr int MaxTicks = 600;


private:
    std::vector<engine::Handle<engine::SceneObject>> rows_;
    // The song these results are for: replay and next keep to it after a next song failed to load.
    int songId_ = 0;
    double suggestMs_ = 0;
    std::vector<engine::Handle<engine::SceneObject>> ticks_;
};
