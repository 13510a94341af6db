/*
 * Checks the in-game HUD in two settings. In GamePanelTest the RunLink hooks read and write the
 * fixture's own fields: a test sets stars or lives, broadcasts the message a run would send, and
 * reads the widgets and the commands that came back. In GamePanelRunTest a real run plays a few
 * notes and the same widgets have to follow it. Many checks catch an animation at a chosen moment,
 * so time is counted in frames of 1/90 s.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Common.h"
#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "engine/ui/Image.h"
#include "gameplay/GameplayTestSupport.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/RunLink.h"
#include "gameplay/SceneManager.h"
#include "screens/game/GamePanel.h"
#include "services/ConfigData.h"
#include "services/ServiceTestSupport.h"
#include "support/TestHost.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// Has to match the frame length the host steps by, or the timed checks would read the animations
// at the wrong moments.
constexpr int kFps = 90;

// The HUD opened over the start-up scene, with a stand-in run behind it.
class GamePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLink::Reset();
        // The hooks capture the fixture, so changing stars or blood in a test changes what the HUD
        // reads next. They are set before the panel opens because opening already shows the song's
        // name and best score.
        RunLink::starCount = [this] { return stars; };
        RunLink::bloodValue = [this] { return blood; };
        RunLink::score = [this] { return score; };
        RunLink::playingId = [] { return 1045; };
        RunLink::playingName = [] { return std::string("小星星"); };
        RunLink::command = [this](RunCommand c) { commands.push_back(c); };
        RunLink::addDiamond = [this](int n) { diamonds += n; };
        RunLink::showBanner = [this](bool on) { banner = on; };
        t.Step();
        UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::GamePanel);
        ASSERT_NE(logic, nullptr);
        hud = dynamic_cast<GamePanel*>(logic->uiPanel.get());
        ASSERT_NE(hud, nullptr);
        // Sprites are compared by identity below: the HUD's atlas must be there.
        for (const char* name : {"G002_Heart_001a", "G002_Heart_001b", "G002_Star_001a", "G002_Star_001b", "Perfect",
                                 "Great", "Cool", "Miss"})
            ASSERT_TRUE(Art(name)) << name;
    }
    // The hooks point into this fixture; left in place they would outlive it.
    void TearDown() override { RunLink::Reset(); }

    // Tests compare this pointer with a widget's sprite, which relies on the atlas giving the same
    // object for the same name. Two missing sprites would compare equal as null, hence the check
    // in SetUp.
    static std::shared_ptr<engine::Sprite> Art(const char* name) { return AtlasManager::Instance().LoadSprite("GamePanel", name); }
    static bool Shown(SceneObject* o) { return o && o->activeInHierarchy(); }
    template <class C>
    static bool Shown(const Handle<C>& h) { return h.Get() && h.Get()->gameObject()->activeInHierarchy(); }
    // A SceneObject handle also fits the template above; this plain overload wins, and skips the
    // step through gameObject() that is meant for components.
    static bool Shown(const Handle<SceneObject>& h) { return Shown(h.Get()); }
    // Rounds to the nearest frame: 0.4 s is 36 frames and 1.2 s is 108.
    void Seconds(float s) { t.Step(int(s * kFps + 0.5f)); }
    void Start() {
        ASSERT_TRUE(t.TapObject("StartBtn"));
        t.Step(2);
    }

    TestHost t;
    GamePanel* hud = nullptr;
    int stars = 0, blood = 3, score = 0, diamonds = 0;
    std::vector<RunCommand> commands;
    bool banner = false;
};
}  // namespace

TEST_F(GamePanelTest, OpensOnTheSongCardAndTheStartButtonShowsThePlayView) {
    EXPECT_EQ(hud->songNameText->text, "小星星");
    EXPECT_EQ(hud->highScoreText->text, "历史最高分:0");   // never played
    ASSERT_EQ(hud->songStarArr.size(), 3u);
    // For stars and hearts alike, the sprite ending in a is the empty one and the one ending in b
    // is the full one.
    for (auto& s : hud->songStarArr) EXPECT_EQ(s->sprite, Art("G002_Star_001a"));
    ASSERT_EQ(hud->heartArr.size(), 3u);
    for (auto& h : hud->heartArr) EXPECT_EQ(h->sprite, Art("G002_Heart_001b"));
    EXPECT_EQ(hud->barStarArr.size(), 3u);
    EXPECT_TRUE(Shown(hud->songBGTrans));
    EXPECT_TRUE(Shown(hud->startBtn));
    EXPECT_FALSE(Shown(hud->gameObj));
    EXPECT_FALSE(Shown(hud->pauseAnchorObj));
    // While the card is up the panel's own image takes the taps, so they do not fall through to
    // the field.
    EXPECT_TRUE(hud->panelImage->raycastTarget);

    Start();
    EXPECT_EQ(commands, std::vector<RunCommand>{RunCommand::Start});
    EXPECT_FALSE(Shown(hud->songBGTrans));
    EXPECT_FALSE(Shown(hud->startBtn));
    EXPECT_TRUE(Shown(hud->gameObj));
    EXPECT_FALSE(hud->panelImage->raycastTarget);   // taps reach the field
    EXPECT_FALSE(Shown(hud->greatImage));
    EXPECT_FALSE(Shown(hud->comboText));
    EXPECT_EQ(hud->scoreText->text, "0");

    // A song played before: its best on the card, stars lit from the left.
    UserDataManager::Instance().AddSong(1045, 2, 417);
    // Opened again without a close in between: the card has to read the save afresh. The record is
    // for 1045, the id the playingId hook returns, with 2 stars and a best of 417.
    UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
    EXPECT_EQ(hud->highScoreText->text, "历史最高分:417");
    EXPECT_EQ(hud->songStarArr[0]->sprite, Art("G002_Star_001b"));
    EXPECT_EQ(hud->songStarArr[1]->sprite, Art("G002_Star_001b"));
    EXPECT_EQ(hud->songStarArr[2]->sprite, Art("G002_Star_001a"));
    EXPECT_LT(hud->songStarArr[0]->transform()->anchoredPosition().x, hud->songStarArr[2]->transform()->anchoredPosition().x);
    EXPECT_TRUE(Shown(hud->startBtn));   // back on the pre-start view, as after a revive
}

TEST_F(GamePanelTest, EachJudgementShowsItsWordComboAndScore) {
    Start();
    // The message carries just the new score and the combo. The expected words go with the gain: 0
    // to 3 and 3 to 6 are +3, Perfect; 6 to 8 is +2, Great; 8 to 9 is +1, Cool. A score of -1
    // stands for a miss and leaves 9 on show, so the 12 that follows is +3 and Perfect again. The
    // combo label shows only for a combo above zero.
    struct Step {
        int score, combo;
        const char* word;
        bool comboShown;
        const char* scoreText;
    };
    // The score changes at the top of its pop; a miss leaves it as it was.
    const Step steps[] = {
        {3, 1, "Perfect", true, "3"},  {6, 2, "Perfect", true, "6"}, {8, 0, "Great", false, "8"},
        {9, -1, "Cool", false, "9"},   {-1, -1, "Miss", false, "9"}, {12, 1, "Perfect", true, "12"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.score) + " " + s.word);
        MessageManager::BroadMessage("OnHandleScore", s.score, s.combo);
        EXPECT_TRUE(Shown(hud->greatImage));
        EXPECT_EQ(hud->greatImage->sprite, Art(s.word));
        // No frame has passed since the broadcast, so the HUD handles it within the call.
        EXPECT_NEAR(hud->greatRectTrans->localScale().x, 2, 1e-4);   // the pop starts big
        EXPECT_EQ(Shown(hud->comboText), s.comboShown);
        if (s.comboShown) {
            EXPECT_EQ(hud->comboText->text, "X" + std::to_string(s.combo));
        }
        Seconds(0.4f);
        EXPECT_EQ(hud->scoreText->text, s.scoreText);
        EXPECT_NEAR(hud->scoreText->transform()->localScale().x, 1, 1e-4);
        EXPECT_NEAR(hud->greatRectTrans->localScale().x, 1, 1e-4);
    }
    // Taps faster than the pop: the newest score wins.
    MessageManager::BroadMessage("OnHandleScore", 15, 2);
    // Two frames are far less than the 0.4 s the pop is given above, so the second score arrives
    // while the first is still moving.
    t.Step(2);
    MessageManager::BroadMessage("OnHandleScore", 18, 3);
    Seconds(0.4f);
    EXPECT_EQ(hud->scoreText->text, "18");
}

TEST_F(GamePanelTest, PreciseTapsShowEarlyOrLateAndTickTheHitErrorStrip) {
    Start();
    MessageManager::BroadMessage("OnHandleJudge", int(BlockJudge::Great), 60.0f);
    EXPECT_FALSE(Shown(hud->earlyLateText)) << "casual runs show no timing";
    GameCtrl::Instance().judgeMode = JudgeMode::Precise;
    GameCtrl::Instance().ResetRunScore();
    struct Case {
        BlockJudge judge;
        float ms;
        const char* marker;   // "" none
    } cases[] = {{BlockJudge::Great, 60, "偏晚 60ms"}, {BlockJudge::Perfect, -10, ""}, {BlockJudge::Cool, -120, "偏早 120ms"},
                 {BlockJudge::Cool, 300, "偏晚 300ms"}};
    // Half the strip's width, less 3 units, is the furthest a tick may go from the middle.
    float half = hud->hitStripTrans->size().x / 2 - 3;
    for (size_t i = 0; i < std::size(cases); ++i) {
        MessageManager::BroadMessage("OnHandleJudge", int(cases[i].judge), cases[i].ms);
        // An empty marker means the label stays hidden, as for the Perfect tap 10 ms early.
        EXPECT_EQ(Shown(hud->earlyLateText), *cases[i].marker != 0) << cases[i].ms;
        if (*cases[i].marker) {
            EXPECT_EQ(hud->earlyLateText->text, cases[i].marker);
        }
        // Tick i belongs to precise message i, counted from 0, so the casual message sent earlier
        // must not have used one up.
        Image* tick = hud->hitTicks[i].Get();
        // 60 ms is 60 / 135 = 0.44 of the half width to the right and -120 ms is 0.89 to the left.
        // 300 ms would be 2.22 and is held at 1, the right end, while its label still gives the
        // full 300.
        EXPECT_FLOAT_EQ(tick->transform()->anchoredPosition().x, std::clamp(cases[i].ms / 135.0f, -1.0f, 1.0f) * half)
            << "late to the right, early to the left, on a ±135 ms scale";
        EXPECT_FLOAT_EQ(tick->color.a, 1) << "the newest tick is bright";
    }
    EXPECT_LT(hud->hitTicks[0].Get()->color.a, 1) << "older ticks fade";
    // The mode sits in the GameCtrl singleton, so it is put back to casual instead of being left
    // for later tests.
    GameCtrl::Instance().judgeMode = JudgeMode::Casual;
    GameCtrl::Instance().ResetRunScore();
}

TEST_F(GamePanelTest, ALostLifeBlinksItsHeartThenEmptiesIt) {
    Start();
    blood = 2;
    // The message has no arguments: the HUD asks the bloodValue hook, so blood has to change
    // first. With 2 lives left, the heart just lost is the one at index 2.
    MessageManager::BroadMessage("OnHandleBloodMessage");
    Image* lost = hud->heartArr[2].Get();
    t.Step(9);   // 0.1 s: the first half-cycle reaches its low point
    EXPECT_NEAR(lost->color.a, 0.1f, 0.05f);
    EXPECT_EQ(lost->sprite, Art("G002_Heart_001b"));   // still full while it blinks
    Seconds(0.6f);
    EXPECT_FLOAT_EQ(lost->color.a, 1);
    EXPECT_EQ(lost->sprite, Art("G002_Heart_001a"));
    EXPECT_EQ(hud->heartArr[0]->sprite, Art("G002_Heart_001b"));
    EXPECT_EQ(hud->heartArr[1]->sprite, Art("G002_Heart_001b"));

    // The fourth miss (lives -1) has no heart left to blink.
    blood = -1;
    // The lives left give the index of the lost heart, and -1 gives none, so the HUD has to leave
    // the array alone.
    MessageManager::BroadMessage("OnHandleBloodMessage");
    // The same 0.1 s as above, when a blinking heart would be down near 0.1, so a full alpha
    // proves that none blinks.
    t.Step(9);
    for (auto& h : hud->heartArr) EXPECT_FLOAT_EQ(h->color.a, 1);
}

TEST_F(GamePanelTest, StarsFillTheBarAndMoveTheBackgroundOnAStage) {
    // Puts the background at stage 1, the stage the first case expects to find unchanged.
    SceneManager::Instance().LoadSceneByID(1);
    Start();
    struct Case {
        float progress;
        int stars;
        const char* background;
    };
    const Case cases[] = {{0.1f, 0, "Scenes/Scene_0011"}, {0.4f, 1, "Scenes/Scene_0012"},
                          {0.7f, 2, "Scenes/Scene_0013"}, {1.0f, 3, "Scenes/Scene_0013"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.background);
        // The progress message brings the bar's fill alone; the star count is read through the
        // hook and must be set before it.
        stars = c.stars;
        MessageManager::BroadMessage("OnHandleProgressMessage", c.progress);
        EXPECT_FLOAT_EQ(hud->barImage->fillAmount, c.progress);
        EXPECT_EQ(hud->starCount, c.stars);
        for (int k = 0; k < 3; ++k) {
            // By name: before the first star the markers show the template's own copy of the sprite.
            const auto& shown = hud->barStarArr[size_t(k)]->sprite;
            EXPECT_EQ(shown ? shown->name : "", k < c.stars ? "G002_Star_001b" : "G002_Star_001a") << k;
        }
        if (c.stars > 0) {
            EXPECT_NEAR(hud->barStarArr[size_t(c.stars) - 1]->transform()->localScale().x, 2, 1e-4);
        }
        // 0, 1 and 2 stars give stages 1, 2 and 3; the third star stays on 3, the last stage.
        EXPECT_EQ(SceneManager::Instance().sceneIndex, c.stars >= 3 ? 3 : c.stars + 1);
        // The outcome depends on whether the artwork is there: if it loads, the scene must come to
        // show that very texture, and if not, the log must name the path.
        auto expected = Resources::LoadTexture(c.background);
        if (expected) {
            // Decoded on a worker while the run went on; swapped in the frame it arrived.
            EXPECT_TRUE(svctest::StepUntil(t, [&] { return SceneManager::Instance().sceneImage->texture == expected; }));
        } else {
            EXPECT_TRUE(t.log().Has(LogType::Error, std::string("the path is not exist, check path ") + c.background));
        }
        Seconds(0.3f);
        if (c.stars > 0) {
            EXPECT_NEAR(hud->barStarArr[size_t(c.stars) - 1]->transform()->localScale().x, 1, 1e-4);
        }
    }
}

TEST_F(GamePanelTest, PauseDuringTheCountdownKeepsTheRunPaused) {
    Start();
    ASSERT_TRUE(t.TapObject("PauseBtn"));
    t.Step(2);
    EXPECT_TRUE(Shown(hud->pauseBGObj));
    EXPECT_FALSE(Shown(hud->pauseTimeText));
    EXPECT_TRUE(banner);   // the banner advert shows while paused
    ASSERT_TRUE(t.TapObject("NoBtn"));
    t.Step(2);
    EXPECT_FALSE(Shown(hud->pauseBGObj));
    EXPECT_TRUE(Shown(hud->pauseTimeText));
    EXPECT_EQ(hud->pauseTimeText->text, "3");
    Seconds(1.2f);
    // 3 - 1.2 leaves 1.8 s, and the label rounds up to 2.
    EXPECT_EQ(hud->pauseTimeText->text, "2");

    // Paused again with 1.8 s to go: the menu stays until the player continues.
    ASSERT_TRUE(t.TapObject("PauseBtn"));
    t.Step(2);
    EXPECT_TRUE(Shown(hud->pauseBGObj));
    // Longer than the 1.8 s that were left, so a countdown still running behind the menu would
    // have resumed the run by now.
    Seconds(3);
    EXPECT_TRUE(Shown(hud->pauseAnchorObj));
    EXPECT_EQ(commands, (std::vector<RunCommand>{RunCommand::Start, RunCommand::Pause, RunCommand::Pause}));

    ASSERT_TRUE(t.TapObject("CloseBtn"));
    // CloseBtn continues as NoBtn does, and the countdown starts again from a full 3 s: after 2.9
    // s the run is still paused, and 0.2 s later it has resumed.
    Seconds(2.9f);
    EXPECT_TRUE(Shown(hud->pauseAnchorObj));
    EXPECT_EQ(commands.back(), RunCommand::Pause);
    EXPECT_TRUE(banner);
    Seconds(0.2f);
    EXPECT_FALSE(Shown(hud->pauseAnchorObj));
    EXPECT_FALSE(banner);
    EXPECT_EQ(commands, (std::vector<RunCommand>{RunCommand::Start, RunCommand::Pause, RunCommand::Pause,
                                                 RunCommand::Resume}));
}

TEST_F(GamePanelTest, QuitAndClosingTheHudCancelTheCountdown) {
    Start();
    hud->OnHandlePauseBtn();
    hud->OnHandleNoBtn();
    Seconds(1);
    UIPanelManager::Instance().ClosePanel(PanelType::GamePanel);   // the run ended under it
    // Two seconds were left at the close. Three more pass and no Resume is sent, so closing the
    // panel stopped the countdown.
    Seconds(3);
    EXPECT_EQ(commands, (std::vector<RunCommand>{RunCommand::Start, RunCommand::Pause}));

    UIPanelManager::Instance().OpenPanel(PanelType::GamePanel);
    EXPECT_FALSE(Shown(hud->pauseAnchorObj));
    Start();
    hud->OnHandlePauseBtn();
    ASSERT_TRUE(t.TapObject("YesBtn"));
    // Longer than a whole countdown, so a Resume sent after the quit would show up as the last
    // command.
    Seconds(4);
    EXPECT_EQ(commands.back(), RunCommand::End);
}

TEST_F(GamePanelTest, ACompletedLongTileAwardsADiamondThatRisesFromTheTileTop) {
    Start();
    MessageManager::BroadMessage("OnHandleLongBlockPos", Vector2(105, 1480));
    // The diamond is awarded through the addDiamond hook at once, not when the icon has finished
    // rising.
    EXPECT_EQ(diamonds, 1);
    RectTransform* icon = hud->diamondRectTrans.Get();
    EXPECT_TRUE(icon->gameObject()->activeSelf());
    EXPECT_EQ(icon->anchoredPosition(), Vector2(105, 1480));
    // Anchored like the tile container, at the middle of the screen's bottom edge.
    EXPECT_EQ(icon->anchorMin(), Vector2(0.5f, 0));
    Seconds(0.3f);
    EXPECT_FALSE(icon->gameObject()->activeSelf());
    // The icon rises 400 units, 1480 + 400 = 1880, and is hidden within the 0.3 s; its last
    // position can still be read.
    EXPECT_NEAR(icon->anchoredPosition().y, 1880, 1e-3);
}

// The HUD over a real run: what the run reports reaches the screen.
namespace {
class GamePanelRunTest : public playtest::RunFixture {
protected:
    GamePanel* Hud() {
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::GamePanel);
        return logic ? dynamic_cast<GamePanel*>(logic->uiPanel.get()) : nullptr;
    }
    // Press and release fall in separate frames, so the run sees the finger down before it lifts.
    void Tap(int i) {
        Down(OnTile(i));
        host->Step();
        Up(OnTile(i));
        host->Step();
    }
};
}  // namespace

TEST_F(GamePanelRunTest, TapsMissesStarsAndPauseOfARunShowOnTheHud) {
    using playtest::Note;
    ASSERT_TRUE(Ready(playtest::kSong, {Note(0.5f, 11, 1), Note(1.0f, 11, 2), Note(2.5f, 11, -1), Note(6.0f, 11, -2)}));
    GamePanel* hud = Hud();
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->songNameText->text, ConfigData::Instance().GetSongName(playtest::kSong));
    ASSERT_TRUE(host->TapObject("StartBtn"));
    ASSERT_TRUE(StepUntil([&] { return ctrl().GameState == GameState::GameRunning; }));

    ASSERT_TRUE(StepUntilD(0, 0));
    Tap(0);
    // 40 frames are 0.44 s, longer than the pop, so the score label has taken its new value.
    host->Step(40);
    EXPECT_EQ(hud->greatImage->sprite->name, "Perfect");
    EXPECT_EQ(hud->scoreText->text, "3");
    EXPECT_EQ(hud->comboText->text, "X1");

    // Tile 1 goes by untouched: a miss, and the third heart blinks out.
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().BloodValue() == 2; }, 400, "the miss"));
    EXPECT_EQ(hud->greatImage->sprite->name, "Miss");
    EXPECT_FALSE(hud->comboText->gameObject()->activeSelf());
    // 60 frames, about 0.67 s, give the blink time to end; until then the heart keeps its full
    // sprite.
    host->Step(60);
    EXPECT_EQ(hud->heartArr[2]->sprite->name, "G002_Heart_001a");
    EXPECT_EQ(hud->heartArr[1]->sprite->name, "G002_Heart_001b");

    // A third of the way: the first star lights and the background moves to its second stage.
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().StarCount() == 1; }, 600, "the first star"));
    host->Step();
    EXPECT_EQ(hud->barStarArr[0]->sprite->name, "G002_Star_001b");
    EXPECT_EQ(SceneManager::Instance().sceneIndex, 2);

    ASSERT_TRUE(host->TapObject("PauseBtn"));
    host->Step(2);
    EXPECT_EQ(ctrl().GameState, GameState::GamePause);
    ASSERT_TRUE(host->TapObject("NoBtn"));
    host->Step(2 * kFps);
    EXPECT_EQ(ctrl().GameState, GameState::GamePause);   // still counting down
    // 180 + 95 = 275 frames, just past the 270 of a 3 s countdown.
    host->Step(kFps + 5);
    EXPECT_EQ(ctrl().GameState, GameState::GameRunning);
}

TEST_F(GamePanelRunTest, ARevivedRunWaitsOnTheSongCardWithItsLivesBack) {
    using playtest::Note;
    // The first four tiles are left to be missed, which takes the lives from 3 to -1. The one at 6
    // s keeps the song going, so there is something to run on to after the revive.
    ASSERT_TRUE(Ready(playtest::kSong, {Note(1, 11, 1), Note(1.5f, 11, 1), Note(2, 11, 1), Note(2.5f, 11, 1),
                                        Note(6, 11, -1)}));
    GamePanel* hud = Hud();
    ASSERT_NE(hud, nullptr);
    ASSERT_TRUE(host->TapObject("StartBtn"));
    ASSERT_TRUE(host->RunUntil([&] { return ctrl().GameState == GameState::GameDie; }, 900, "the fourth miss"));
    host->Step(60);
    for (auto& heart : hud->heartArr) EXPECT_EQ(heart->sprite->name, "G002_Heart_001a");

    // Lives are refilled before the state changes, so they are already full when the HUD goes back
    // to the song card.
    ctrl().FullBlood();   // a revive by advert
    ctrl().OnHandleGameState(GameState::GameRevive);
    EXPECT_TRUE(hud->startBtn->gameObject()->activeInHierarchy());
    EXPECT_TRUE(hud->songBGTrans->gameObject()->activeInHierarchy());
    EXPECT_FALSE(hud->gameObj->activeInHierarchy());
    for (auto& heart : hud->heartArr) {
        EXPECT_EQ(heart->sprite->name, "G002_Heart_001b");
        // A heart caught in the middle of a blink would still be faint here, so the alpha is
        // checked along with the sprite.
        EXPECT_FLOAT_EQ(heart->color.a, 1);
    }
    // The same button that began the run also continues it from GameRevive.
    ASSERT_TRUE(host->TapObject("StartBtn"));
    host->Step(2);
    EXPECT_EQ(ctrl().GameState, GameState::GameRunning);
    EXPECT_TRUE(hud->gameObj->activeInHierarchy());
}
