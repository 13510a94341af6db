/*
 * Tests the rating prompt: its stars, its two ways out and the rule for when it appears. Rating
 * sets rateState in the save and asks for the store page, while closing leaves both alone.
 * RatePanel::ShowIfDue reads the number of games, rateState and rateTimestamp, and a prompt that
 * it shows is dated so that it does not come back the same day. The tests write those fields
 * straight into the record to set up each situation.
 */
#include <gtest/gtest.h>

#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "engine/ui/Image.h"
#include "screens/rate/RatePanel.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
class RatePanelTest : public ::testing::Test {
protected:
    // One frame is run before each test, so the screens are first used after the host has started
    // stepping.
    void SetUp() override { host.Step(); }
    RatePanel* Prompt() {
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::RatePanel);
        return logic ? dynamic_cast<RatePanel*>(logic->uiPanel.get()) : nullptr;
    }
    RatePanel* OpenPrompt() {
        UIPanelManager::Instance().OpenPanel(PanelType::RatePanel);
        return Prompt();
    }
    bool Shown() { return UIPanelManager::Instance().IsOpen(PanelType::RatePanel); }
    // Reads the stars from the pictures they show, apart from the panel's own LitCount. A star
    // with no sprite or any other sprite counts as unlit.
    static std::vector<bool> Lit(RatePanel* p) {
        std::vector<bool> lit;
        for (auto& star : p->btnArr) {
            Image* image = star->gameObject()->GetComponent<Image>();
            lit.push_back(image->sprite && image->sprite->name == "G_Start_BgStar002");
        }
        return lit;
    }
    UserData& record() { return UserDataManager::Instance().Record(); }
    TestHost host;
};
}  // namespace

TEST_F(RatePanelTest, RatingWithoutAStarRecordsItClosesAndOpensTheStorePage) {
    RatePanel* p = OpenPrompt();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->btnArr.size(), 5u);
    size_t urls = Application::OpenedURLs().size();
    p->rateBtn->Press();
    EXPECT_EQ(record().rateState, 1);
    EXPECT_FALSE(Shown());
    ASSERT_EQ(Application::OpenedURLs().size(), urls + 1);
    // The request is recorded even on a device without a store, where the log line is all that
    // follows.
    EXPECT_EQ(Application::OpenedURLs().back(), "market://details?id=" + Application::identifier());
    // No store on a desktop: the call is only logged.
    EXPECT_TRUE(host.log().Has(LogType::Log, "there is no application store on this device, not opened market://details?id=" +
                                                 Application::identifier()));
    host.Step();
    // One frame after the press nothing is left unsaved, so the rating has been written out by
    // then.
    EXPECT_FALSE(UserDataManager::Instance().Dirty());
}

TEST_F(RatePanelTest, AStarLightsItselfAndThoseBeforeItOnlyAndTheCloseButtonRecordsNothing) {
    RatePanel* p = OpenPrompt();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Lit(p), std::vector<bool>(5, false));
    p->btnArr[4]->Press();
    EXPECT_EQ(Lit(p), std::vector<bool>(5, true));
    // Pressing a lower star must also put out those after it: from five lit stars, the second one
    // leaves two.
    p->btnArr[1]->Press();
    EXPECT_EQ(Lit(p), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(p->LitCount(), 2);
    EXPECT_TRUE(Shown());
    size_t urls = Application::OpenedURLs().size();
    p->closeBtn->Press();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(record().rateState, 0);
    EXPECT_EQ(Application::OpenedURLs().size(), urls);
}

TEST_F(RatePanelTest, TheHomeScreenPromptComesAfterEveryFifthRunAtMostOnceADayAndNeverAfterRating) {
    struct Case {
        int32_t games, rated;
        bool shows;
    };
    // 0 runs are not due although 0 is a multiple of five. The last case differs from the third in
    // rateState alone, which shows that having rated is enough to keep the prompt away.
    const Case cases[] = {{0, 0, false}, {4, 0, false}, {5, 0, true}, {10, 0, true}, {5, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("games " + std::to_string(c.games) + " rated " + std::to_string(c.rated));
        UIPanelManager::Instance().ClosePanel(PanelType::RatePanel);
        record().playGameCount = c.games;
        record().rateState = c.rated;
        // The case before may have dated its prompt; without the reset, 10 games would be refused
        // because of the prompt shown for 5.
        record().rateTimestamp = 0;
        EXPECT_EQ(RatePanel::ShowIfDue(), c.shows);
        EXPECT_EQ(Shown(), c.shows);
        EXPECT_EQ(record().rateTimestamp != 0, c.shows) << "a shown prompt is dated";
        if (!c.shows) continue;
        UIPanelManager::Instance().ClosePanel(PanelType::RatePanel);
        // The count of games is still due here, so it is the date alone that holds the prompt
        // back.
        EXPECT_FALSE(RatePanel::ShowIfDue()) << "not twice in a day";
        EXPECT_FALSE(Shown());
    }
}

TEST_F(RatePanelTest, TheHomeScreenOpensThePromptWhenDueAndOnlyOnceThatDay) {
    // Set before the home screen opens, as the opening itself is what asks whether the prompt is
    // due.
    record().playGameCount = 5;
    UIPanelManager::Instance().OpenPanel(PanelType::CommonPanel);
    UIPanelManager::Instance().OpenPanel(PanelType::MainPanel);
    EXPECT_TRUE(Shown());
    EXPECT_NE(record().rateTimestamp, 0);
    Prompt()->closeBtn->Press();
    // Opens the home screen a second time with the count still at 5; the date set by the first
    // prompt must keep it away.
    UIPanelManager::Instance().OpenPanel(PanelType::MainPanel);
    EXPECT_FALSE(Shown());
}
