#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "platform/account/StandInAccountSdk.h"
#include "platform/tween/Tween.h"
#include "screens/loading/LoadingPanel.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// The game with a recording account SDK and the loading screen open.
struct LoadingFixture {
    explicit LoadingFixture(account::StandInAccountOptions options = {}, TestHost::Options hostOptions = {})
        : host(hostOptions) {
        auto sdk = std::make_unique<account::RecordingAccountSdk>(options);
        this->sdk = sdk.get();
        account::Install(std::move(sdk));
        host.Step();
        MessageManager::AddListener("OnHandleTipMessage", this, &LoadingFixture::OnTip);
        UIPanelManager::Instance().OpenPanel(PanelType::LoadingPanel);
        BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::LoadingPanel);
        panel = logic ? dynamic_cast<LoadingPanel*>(logic->uiPanel.get()) : nullptr;
        EXPECT_NE(panel, nullptr);
    }
    void OnTip(std::string text) { tips.push_back(text); }
    bool LoginShown() { return panel->loginBtn && panel->loginBtn->gameObject()->activeSelf(); }
    bool ProgressShown() { return panel->progressObj && panel->progressObj->activeSelf(); }
    bool Loading() { return tween::IsActive(panel->loadingTweener); }
    // Through the login button and the platform's dialog, up to the compliance result.
    void SignIn() {
        host.RunUntil([&] { return LoginShown(); }, 60, "the login button");
        ASSERT_TRUE(host.host().options().headless);
        panel->OnHandleLoginBtn();
        host.RunUntil([&] { return sdk->LoginDialogShown(); }, 10, "the sign-in dialog");
        ASSERT_TRUE(sdk->PressSignIn());
    }
    void UntilCompliance(int n = 1) {
        host.RunUntil([&] { return sdk->Count("compliance ") >= n; }, 400, "the compliance result");
    }
    TestHost host;
    account::RecordingAccountSdk* sdk = nullptr;
    LoadingPanel* panel = nullptr;
    std::vector<std::string> tips;
};

account::StandInAccountOptions Codes(std::vector<int> codes) {
    account::StandInAccountOptions o;
    o.complianceCodes = std::move(codes);
    return o;
}
}  // namespace

TEST(LoadingPanelTest, ANewPlayerSignsInPassesAndTheBarCountsFromZeroToAHundred) {
    LoadingFixture f(Codes({500}));
    EXPECT_EQ(f.sdk->calls()[0], "Init 100718093345600000 token ok zh_CN logging options 1 switch age");
    f.host.Step(20);
    EXPECT_TRUE(f.LoginShown());
    EXPECT_FALSE(f.ProgressShown());
    EXPECT_EQ(f.sdk->Count("SignOut"), 1);   // no account: signed out, the button shows
    f.SignIn();
    f.UntilCompliance();
    EXPECT_EQ(f.sdk->Count("StartCompliance"), 1);
    EXPECT_FALSE(f.panel->userIdentifier.empty());
    ASSERT_TRUE(f.ProgressShown());
    EXPECT_FALSE(f.LoginShown());
    Text* label = f.panel->progressText.Get();
    EXPECT_EQ(label->text, "Loading...0%");
    std::vector<std::string> seen;
    f.host.RunUntil(
        [&] {
            if (seen.empty() || seen.back() != label->text) seen.push_back(label->text);
            return !f.Loading();
        },
        int(LoadingPanel::LoadingTime * 90) + 20, "the bar");
    EXPECT_EQ(seen.front(), "Loading...0%");
    EXPECT_EQ(seen.back(), "Loading...100%");
    EXPECT_GT(seen.size(), 50u);   // whole percentages on the way, out-quadratic
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel));
    // Hidden, not destroyed: the screen stays for late compliance results.
    EXPECT_NE(UIPanelManager::Instance().GetLogic(PanelType::LoadingPanel), nullptr);
    // The client token never reaches the log.
    EXPECT_EQ(f.host.log().Dump().find("9b2f6c1d8e4a7b3c5d0e"), std::string::npos);
}

TEST(LoadingPanelTest, EveryComplianceCodeHasItsReaction) {
    struct Case {
        int code;
        bool signedOut, loginShown, checksAgain, tip;
    };
    const Case cases[] = {
        {1000, true, true, true, false},   {1001, true, true, true, false},
        {9002, true, true, true, false},   {1050, true, true, false, false},
        {1100, true, true, false, false},  {1200, false, false, false, true},
        {1030, false, false, false, false}, {4242, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LoadingFixture f(Codes({c.code}));
        f.SignIn();
        f.host.RunUntil([&] { return f.sdk->Count("StartCompliance") == 1; }, 60, "the check");
        // The login button hides only once loading starts; until the result it is as it was.
        bool loginBefore = f.LoginShown();
        int queries = f.sdk->Count("GetCurrentAccount");
        f.UntilCompliance();
        f.host.Step(20);
        EXPECT_EQ(!f.sdk->SignedIn(), c.signedOut);
        EXPECT_EQ(f.LoginShown(), c.loginShown || loginBefore);
        EXPECT_EQ(f.sdk->Count("GetCurrentAccount") > queries, c.checksAgain);
        EXPECT_EQ(!f.tips.empty() && f.tips.back() == LoadingPanel::NetworkTip, c.tip);
        EXPECT_FALSE(f.Loading());
    }
}

TEST(LoadingPanelTest, APassTwiceRestartsTheBar) {
    LoadingFixture f(Codes({500, 500}));
    f.SignIn();
    f.UntilCompliance();
    f.host.Step(180);   // two seconds into the bar
    float before = f.panel->progressImage->fillAmount;
    EXPECT_GT(before, 0.3f);
    account::Sdk().StartCompliance(f.panel->userIdentifier);
    f.UntilCompliance(2);
    EXPECT_LT(f.panel->progressImage->fillAmount, 0.1f);   // from 0 again
    EXPECT_TRUE(f.Loading());
}

// A result while the bar runs: one that signs the player out or holds play back stops it, so the
// hidden bar cannot complete and start the game; a network error only shows the tip and a code
// the game does not know changes nothing.
TEST(LoadingPanelTest, AResultWhileTheBarRunsStopsItOnlyWhenThePlayerMayNotGoOn) {
    struct Case {
        int code;
        bool stops;
    };
    const Case cases[] = {{1000, true}, {1050, true}, {1100, true}, {1030, true},
                          {1200, false}, {4242, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LoadingFixture f(Codes({500, c.code}));
        f.SignIn();
        f.UntilCompliance();
        f.host.Step(90);
        ASSERT_TRUE(f.Loading());
        account::Sdk().StartCompliance(f.panel->userIdentifier);
        f.UntilCompliance(2);
        f.host.Step(2);
        EXPECT_EQ(f.Loading(), !c.stops);
        EXPECT_EQ(!f.tips.empty() && f.tips.back() == LoadingPanel::NetworkTip, c.code == 1200);
        if (c.stops) {
            EXPECT_TRUE(f.LoginShown());
            f.host.Step(600);
            EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel)) << "the game does not start";
        } else {
            EXPECT_TRUE(f.ProgressShown());
            f.host.RunUntil([&] { return !UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel); }, 600,
                            "the bar running to its end");
        }
    }
}

TEST(LoadingPanelTest, AFailingAccountServiceIsAskedAFewTimesASecondAtMost) {
    account::StandInAccountOptions o;
    o.queryFails = true;
    LoadingFixture f(o);
    f.host.Step(90 * 10);
    int calls = f.sdk->Count("GetCurrentAccount");
    // A back-off from one to four seconds: 1 + 1 + 2 + 4 + 4 ... in ten seconds.
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 6);
    EXPECT_TRUE(f.LoginShown());   // the player can still sign in
}

TEST(LoadingPanelTest, ACancelledOrFailedSignInShowsTheButtonAgainWithoutAPrompt) {
    for (auto result : {account::StandInAccountOptions::Login::Cancel, account::StandInAccountOptions::Login::Fail}) {
        account::StandInAccountOptions o;
        o.loginResult = result;
        LoadingFixture f(o);
        f.SignIn();
        f.host.Step(60);
        EXPECT_FALSE(f.sdk->LoginDialogShown());   // no prompt forced back on the player
        EXPECT_EQ(f.sdk->Count("SignIn"), 1);
        EXPECT_TRUE(f.LoginShown());
        EXPECT_EQ(f.sdk->Count("StartCompliance"), 0);
        // The player's press tries again.
        f.panel->OnHandleLoginBtn();
        f.host.Step();
        EXPECT_TRUE(f.sdk->LoginDialogShown());
    }
}

TEST(LoadingPanelTest, AResultAfterTheScreenClosedSignsOutAndResetsItQuietly) {
    LoadingFixture f(Codes({500, 1050, 500}));
    UserDataManager::Instance().UpdateNewPlayer(1);   // a returning player: home, not a run
    f.SignIn();
    f.UntilCompliance();
    f.host.RunUntil([&] { return !UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel); }, 600, "the bar");
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::CommonPanel));
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::MainPanel));
    // The play-time limit arrives during play.
    account::Sdk().StartCompliance(f.panel->userIdentifier);
    f.UntilCompliance(2);
    EXPECT_FALSE(f.sdk->SignedIn());
    EXPECT_TRUE(f.LoginShown());
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel));
    // A late pass starts nothing over the game.
    account::Sdk().StartCompliance(f.panel->userIdentifier);
    f.UntilCompliance(3);
    EXPECT_FALSE(f.Loading());
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel));
}

TEST(LoadingPanelTest, TheAgeNoticeOpensAndCloses) {
    LoadingFixture f;
    EXPECT_FALSE(f.panel->anchorObj->activeSelf());
    f.panel->ageBtn->Press();
    EXPECT_TRUE(f.panel->anchorObj->activeSelf());
    f.panel->closeBtn->Press();
    EXPECT_FALSE(f.panel->anchorObj->activeSelf());
}

TEST(LoadingPanelTest, ALastSongThatCannotBeFetchedLeadsHomeAfterTheTip) {
    // A song that is not shipped, no device copy, and a song server that is not there.
    TestHost::Options o;
    o.settingsText = R"({"songServer": "https://127.0.0.1:9"})";
    LoadingFixture f(Codes({500}), o);
    UserDataManager::Instance().UpdateLastSongID(1003);
    f.SignIn();
    f.UntilCompliance();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto home = [] { return UIPanelManager::Instance().IsOpen(PanelType::MainPanel); };
    while (!home() && std::chrono::steady_clock::now() < end) {
        f.host.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(home()) << f.host.log().Dump();
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::CommonPanel));
    EXPECT_FALSE(f.tips.empty());   // the download's failure, told first
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::LoadingPanel));
}

TEST(LoadingPanelTest, TheSettingsChooseTheSignInAndComplianceAnswers) {
    TestHost::Options o;
    o.settingsText = R"({"loginResult": "cancel", "complianceCode": [1050, 500]})";
    TestHost t(o);
    auto& sdk = static_cast<account::StandInAccountSdk&>(account::Sdk());
    EXPECT_EQ(sdk.options().loginResult, account::StandInAccountOptions::Login::Cancel);
    EXPECT_EQ(sdk.options().complianceCodes, (std::vector<int>{1050, 500}));
}
