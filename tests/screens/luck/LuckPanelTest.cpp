/*
 * Spins the prize wheel through its buttons and by direct calls, and checks that the amount paid,
 * the amount in the top bar and the place where the wheel stops agree. A press sets lotterState to
 * 1, picks the prize and adds it to the save; frames then move startValue until lotterState is 2,
 * and the sector found there must carry that same prize. The day's free spin hangs on
 * rotateTimestamp in the save, while the next spin and the bonus go through an advert. The last
 * test needs no running game: it compares the numbers in the wheel's picture with SectorTable.
 */
#include "screens/luck/LuckPanel.h"

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/GameRandom.h"
#include "screens/common/CommonPanel.h"
#include "engine/Time.h"
#include "screens/EconomyTestSupport.h"

using namespace economytest;

namespace {
class LuckPanelTest : public EconomyFixture {
public:
    // Serves for reopening too: tests that close the wheel call it again and go on with the
    // pointer it returns.
    LuckPanel* Wheel() { return Open<LuckPanel>(PanelType::LuckPanel); }
    // Type 2 is diamonds and any other type counts as gold, the same split the tests use to choose
    // the flying icons and the top bar's label.
    int Purse(int type) { return type == 2 ? save().TotalDiamond() : save().TotalGold(); }
    // State 1 is a turning wheel, 2 a resting one. It stays 2 while an advert for the next spin is
    // awaited or has been skipped.
    bool Rests(LuckPanel* p) { return p->lotterState == 2; }
    float Drawn(LuckPanel* p) { return p->circleTrans->localRotation(); }
};

// SectorAt gives a negative index on a divider. The expectation records that without leaving the
// helper, so the index falls back to 0 to keep the table access in range.
const LuckPanel::Sector& SectorOf(const LuckPanel* p) {
    int s = LuckPanel::SectorAt(p->startValue);
    EXPECT_GE(s, 0) << p->startValue;
    return LuckPanel::SectorTable[s < 0 ? 0 : s];
}
}  // namespace

TEST_F(LuckPanelTest, AFreshSaveSpinsFreeThenAnAdvertPaysForTheNextAndThePrizeIsPaidAtTheStart) {
    LuckPanel* p = Wheel();
    EXPECT_TRUE(Shown(p->freeObj));
    EXPECT_FALSE(Shown(p->adObj));
    EXPECT_FALSE(Shown(p->adBtn));
    host->Step(30);
    EXPECT_TRUE(adverts().BannerShown());

    Press(p->lotterBtn);
    EXPECT_EQ(p->lotterState, 1);
    EXPECT_FALSE(save().IsRotateTimestamp());
    EXPECT_FALSE(Shown(p->freeObj));
    EXPECT_TRUE(Shown(p->adObj));
    EXPECT_TRUE(Shown(p->adBtn));
    // The prize is known and saved as the wheel starts.
    const int type = p->lotterType, value = p->lotterValue;
    ASSERT_GT(value, 0);
    // An equality is enough here because a fresh save starts with an empty purse.
    EXPECT_EQ(Purse(type), value);
    host->Step(20);
    Press(p->lotterBtn);   // still turning
    ASSERT_FALSE(tips.empty());
    EXPECT_EQ(tips.back(), "稍后再试");
    EXPECT_EQ(Purse(type), value);

    ASSERT_TRUE(host->RunUntil([&] { return Rests(p); }, 2000, "the wheel at rest"));
    EXPECT_EQ(SectorOf(p).value, value);
    EXPECT_EQ(SectorOf(p).type, type);
    // The wheel is drawn at the negated angle: a startValue of 90 means a local rotation of -90.
    EXPECT_FLOAT_EQ(Drawn(p), -p->startValue);
    EXPECT_EQ(Flying(type == 2 ? PoolType::UIDiamond : PoolType::UIGold), 5);
    host->Step(200);
    EXPECT_EQ(Purse(type), value);   // the icons only showed it
    EXPECT_TRUE(IsOpen(PanelType::LuckPanel));

    // The second spin of the day: an advert, and the free day stays spent.
    int64_t spent = save().Record().rotateTimestamp;
    Press(p->lotterBtn);
    // The free spin is spent, so the press must leave the wheel at rest until an advert has been
    // watched to its end.
    EXPECT_EQ(p->lotterState, 2);
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert"));
    ASSERT_TRUE(adverts().PressSkip());   // skipped: no spin
    host->Step(10);
    EXPECT_EQ(p->lotterState, 2);
    Press(p->lotterBtn);
    WatchAdvert();
    EXPECT_EQ(p->lotterState, 1);
    EXPECT_EQ(save().Record().rotateTimestamp, spent);
    // The second prize may be of the other type, so both purses are added up: 50 gold first and 2
    // diamonds next would have to give 52.
    EXPECT_EQ(save().TotalGold() + save().TotalDiamond(), value + p->lotterValue);
}

// Paid as the wheel starts (a kill cannot lose it), shown in the top bar as it rests; a spin left
// turning by closing the wheel shows at once.
TEST_F(LuckPanelTest, TheTopBarShowsThePrizeWhenTheWheelRests) {
    auto* bar = Open<CommonPanel>(PanelType::CommonPanel);
    auto shown = [&](int type) { return std::stoi((type == 2 ? bar->diamondText : bar->goldText)->text); };
    for (bool closeMidSpin : {false, true}) {
        SCOPED_TRACE(closeMidSpin ? "closed mid-spin" : "left to rest");
        save().Record().rotateTimestamp = 0;   // a free spin each round
        LuckPanel* p = Wheel();
        Press(p->lotterBtn);
        // The prize is in the purse already, so the amount before the spin comes from taking it
        // off again. It need not be zero in the second round, which still holds the first round's
        // prize.
        const int type = p->lotterType, value = p->lotterValue, before = Purse(type) - value;
        ASSERT_GT(value, 0);
        host->Step(20);
        EXPECT_EQ(shown(type), before) << "not while the wheel turns";
        if (closeMidSpin) {
            UIPanelManager::Instance().ClosePanel(PanelType::LuckPanel);
            host->Step();
            EXPECT_EQ(shown(type), before + value);
            p = Wheel();   // it turns on from where it was
            host->Step();
            // Once the wheel turns again the bar must go back to the old amount, although the save
            // has held the prize since the press.
            EXPECT_EQ(shown(type), before);
        }
        ASSERT_TRUE(host->RunUntil([&] { return Rests(p); }, 2000, "the wheel at rest"));
        EXPECT_EQ(shown(type), before + value);
        EXPECT_EQ(Purse(type), before + value);
        host->Step(200);
    }
}

TEST_F(LuckPanelTest, EverySpinRestsInsideASectorWhateverTheSeedAndFrameRate) {
    LuckPanel* p = Wheel();
    const float saved = engine::Time::deltaTime;
    const float frames[] = {1.f / 30, 1.f / 60, 1.f / 90, 1.f / 144, 0};   // 0: uneven frames
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        // -1 means that no rest angle is known yet. The first frame length sets it, and the other
        // four are compared with it.
        float restsAt = -1;
        for (float dt : frames) {
            // Seeded again for each frame length, so the five runs draw the same numbers and
            // differ in timing alone.
            GameRandom::Seed(seed);
            // Spreads the starting angles over the circle: seed 1 starts at 37 degrees, seed 10 at
            // 370 % 360 = 10. The minus sign matches the way the wheel is drawn.
            p->circleTrans->SetLocalRotation(-float(seed * 37 % 360));
            p->StartSpin();
            const int value = p->lotterValue, type = p->lotterType;
            int calls = 0;
            // The limit of 20000 calls turns a wheel that never stops into a failed assertion
            // below instead of a hanging test.
            while (p->lotterState == 1 && calls++ < 20000) {
                // The panel is updated by hand, so the test picks the time step of every call.
                // With dt 0 the step cycles through seven lengths from 0.004 s to about 0.030 s;
                // the first call has calls == 1 and gets about 0.0083 s.
                engine::Time::deltaTime = dt > 0 ? dt : 0.004f + 0.03f * float(calls % 7) / 7;
                p->OnUpdaten();
            }
            ASSERT_EQ(p->lotterState, 2) << "seed " << seed << " dt " << dt;
            ASSERT_GE(LuckPanel::SectorAt(p->startValue), 0) << "seed " << seed << " at " << p->startValue;
            EXPECT_EQ(SectorOf(p).value, value);
            EXPECT_EQ(SectorOf(p).type, type);
            EXPECT_FLOAT_EQ(Drawn(p), -p->startValue);
            // The same spin rests at the same place at any frame rate.
            if (restsAt < 0) restsAt = p->startValue;
            EXPECT_FLOAT_EQ(p->startValue, restsAt) << "seed " << seed << " dt " << dt;
        }
    }
    // deltaTime is static and outlives this test, so the value found at the start is put back.
    engine::Time::deltaTime = saved;
}

TEST_F(LuckPanelTest, TheNextDayTheSpinIsFreeAgain) {
    LuckPanel* p = Wheel();
    Press(p->lotterBtn);
    ASSERT_TRUE(host->RunUntil([&] { return Rests(p); }, 2000, "the wheel at rest"));
    Press(p->closeBtn);
    EXPECT_FALSE(IsOpen(PanelType::LuckPanel));
    EXPECT_FALSE(adverts().BannerShown());
    // 00:01 on 6 March: one minute into the new day the free spin must be back.
    clock->Set(2024, 3, 6, 0, 1);
    p = Wheel();
    EXPECT_TRUE(Shown(p->freeObj));
    EXPECT_FALSE(Shown(p->adObj));
    EXPECT_FALSE(Shown(p->adBtn));   // no spin under way
    Press(p->lotterBtn);
    EXPECT_EQ(p->lotterState, 1);
    EXPECT_FALSE(adverts().CardShown());
}

TEST_F(LuckPanelTest, TheBonusBeforeAnySectorPaysTwiceTheSpinsPrizeOnceAndThenTheScreenCloses) {
    LuckPanel* p = Wheel();
    p->circleTrans->SetLocalRotation(-1);   // on the divider before the first sector
    Press(p->lotterBtn);
    const int type = p->lotterType, value = p->lotterValue;
    // The host has not stepped since the press, so the pointer is still on the divider. The bonus
    // must therefore come from the spin's own prize and not from a sector lookup.
    EXPECT_LT(LuckPanel::SectorAt(p->startValue), 0);
    Press(p->adBtn);
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert"));
    ASSERT_TRUE(adverts().PressSkip());
    host->Step(5);
    EXPECT_EQ(Purse(type), value);   // a skipped advert pays no bonus
    Press(p->adBtn);
    WatchAdvert();
    // One prize from the spin and two from the bonus: with a prize of 50 the purse goes from 50 to
    // 150.
    EXPECT_EQ(Purse(type), 3 * value);
    EXPECT_FALSE(Shown(p->adBtn));   // one bonus a spin
    EXPECT_EQ(Flying(type == 2 ? PoolType::UIDiamond : PoolType::UIGold), 10);
    ASSERT_TRUE(host->RunUntil([&] { return !IsOpen(PanelType::LuckPanel); }, 300, "the close after the bonus"));
    p = Wheel();
    ASSERT_TRUE(host->RunUntil([&] { return Rests(p); }, 2000, "the wheel at rest"));
    EXPECT_EQ(SectorOf(p).value, value);
    // Coming to rest after the bonus must pay nothing more.
    EXPECT_EQ(Purse(type), 3 * value);
}

TEST_F(LuckPanelTest, ClosingMidSpinAndReopeningGoesOnFromTheSameAngleAndSpeed) {
    LuckPanel* p = Wheel();
    Press(p->lotterBtn);
    const int value = p->lotterValue;
    // Long enough for the wheel to slow down, so that a reopening which started again at full
    // speed would be noticed.
    host->Step(40);
    const float angle = p->startValue, speed = p->speed;
    ASSERT_LT(speed, LuckPanel::SpinSpeed);   // it has slowed already
    Press(p->closeBtn);
    host->Step(100);
    // Compared exactly, since a closed wheel must not move at all in those 100 frames.
    EXPECT_EQ(p->startValue, angle);
    EXPECT_EQ(p->speed, speed);
    p = Wheel();
    EXPECT_EQ(p->startValue, angle);
    EXPECT_EQ(p->speed, speed);
    EXPECT_TRUE(Shown(p->adBtn));
    host->Step();
    EXPECT_NE(p->startValue, angle);
    ASSERT_TRUE(host->RunUntil([&] { return Rests(p); }, 2000, "the wheel at rest"));
    EXPECT_EQ(SectorOf(p).value, value);
}

// The artwork's labels: sector k of the picture (anticlockwise from the top) must show the
// prize of the angles at which it comes under the pointer.
TEST(LuckPanelArtTest, EveryLabelOfTheWheelSitsOnTheSectorOfItsPrize) {
    std::ifstream f(std::string(VELMORA_SOURCE_DIR) + "/content/art/Main/M_Wheel_001.svg");
    ASSERT_TRUE(f.good());
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string svg = ss.str();
    // Matches text elements that begin with x and y and hold a whole number; other text in the
    // picture is passed over.
    std::regex label(R"re(<text x="([0-9.]+)" y="([0-9.]+)"[^>]*>([0-9]+)</text>)re");
    int labels = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label); it != std::sregex_iterator(); ++it) {
        // Moves the origin to the wheel's centre at (360, 360) and turns y upwards, as SVG counts
        // it downwards.
        float x = std::stof((*it)[1]) - 360, y = 360 - std::stof((*it)[2]);
        // Swapping the arguments and negating x measures the angle anticlockwise from the top. A
        // label at (100, 360) becomes x = -260, y = 0 and gives 90; one at (620, 360) gives -90,
        // which the next line makes 270.
        float angle = std::atan2(-x, y) * 180 / 3.14159265f;
        if (angle < 0) angle += 360;
        int s = LuckPanel::SectorAt(angle);
        ASSERT_GE(s, 0) << "a label on a divider at " << angle;
        EXPECT_EQ(LuckPanel::SectorTable[s].value, std::stoi((*it)[3])) << "at " << angle;
        ++labels;
    }
    // Without this count, a pattern that matched nothing would let the test pass with no label
    // checked.
    EXPECT_EQ(labels, 8);
}
