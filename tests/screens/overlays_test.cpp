/*
 * Tests the tip, waiting and download screens, which lie on the third layer, and the command-line
 * flags that open screens at start-up. The tip and download screens get their content through
 * MessageManager, so they must have been opened once before a message can reach them. The waiting
 * screen turns by a callback in MonoUpdateManager, which must be there just while it is open.
 * Timings count host steps of 1/90 s, so 9 steps are 0.1 s.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "app/GameHost.h"
#include "core/Common.h"
#include "core/MessageManager.h"
#include "core/MonoUpdateManager.h"
#include "screens/download/DownLoadPanel.h"
#include "screens/tip/TipPanel.h"
#include "screens/waiting/WaitingPanel.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;
using engine::LogType;

namespace {
// Null when the manager has no logic for the type, as after a destroyed screen, or when the panel
// is of another class.
template <class P>
P* PanelOf(PanelType type) {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(type);
    return logic ? dynamic_cast<P*>(logic->uiPanel.get()) : nullptr;
}

// Counts equal callbacks instead of just looking for one, so a double registration shows up as 2.
// A missing action list counts as 0.
int Registrations(const CallBack& cb) {
    int n = 0;
    if (MonoUpdateManager::updateAction)
        for (auto& c : *MonoUpdateManager::updateAction) n += c == cb;
    return n;
}

// The screen is opened first because it is the listener: broadcasting a name that nobody listens
// to logs an error and shows nothing.
void ShowTip(const std::string& text) {
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}
}  // namespace

TEST(Overlays, AllThreeOpenFromTheGameConfigurationWithoutErrors) {
    TestHost t;
    t.Step();
    auto& ui = UIPanelManager::Instance();
    for (PanelType type : {PanelType::TipPanel, PanelType::WaitingPanel, PanelType::DownLoadPanel}) {
        ui.OpenPanel(type);
        EXPECT_TRUE(ui.IsOpen(type)) << EnumName(type);
        EXPECT_EQ(ui.GetLogic(type)->uiPanel->panelObj->parent(), Common::ThirdLayerObj());
    }
    EXPECT_EQ(ui.GetLogic(PanelType::TipPanel)->btnType, PanelBtnType::TipPanel);
    EXPECT_EQ(ui.GetLogic(PanelType::WaitingPanel)->btnType, PanelBtnType::WaitingPanel);
    EXPECT_EQ(ui.GetLogic(PanelType::DownLoadPanel)->btnType, PanelBtnType::DownLoadPanel);
    t.Step();
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST(TipScreen, ASecondTipRestartsTheRiseAndTheScreenClosesASecondAfterIt) {
    TestHost t;
    t.Step();
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    TipPanel* tip = PanelOf<TipPanel>(PanelType::TipPanel);
    ASSERT_NE(tip, nullptr);
    RectTransform* box = tip->tipRectTrans.Get();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->gameObject()->activeSelf());   // opened without a tip: nothing shown

    ShowTip("金币不足");
    EXPECT_TRUE(box->gameObject()->activeSelf());
    EXPECT_EQ(tip->tipText->text, "金币不足");
    EXPECT_EQ(box->anchoredPosition().y, 0);
    // 45 steps are half of the one-second rise. An out-quadratic ease gives 1 - (1 - 0.5)^2 =
    // 0.75, and 0.75 * 300 = 225.
    t.Step(45);
    float halfway = box->anchoredPosition().y;
    EXPECT_NEAR(halfway, 225, 2);   // out-quadratic at half time: three quarters of 300

    ShowTip("钻石不足");
    EXPECT_EQ(tip->tipText->text, "钻石不足");
    EXPECT_EQ(box->anchoredPosition().y, 0);   // from 0 again, at once
    // 85 steps are about 0.94 s after the second tip but 130 steps after the first. A timer still
    // running from the first tip would have closed the screen by now.
    t.Step(85);
    EXPECT_TRUE(UIPanelManager::Instance().IsOpen(PanelType::TipPanel));
    EXPECT_LT(box->anchoredPosition().y, 300);
    // Brings the count to 95 steps, about 1.06 s, just past the end of the restarted rise.
    t.Step(10);
    EXPECT_FALSE(UIPanelManager::Instance().IsOpen(PanelType::TipPanel));
    // The close type is not Destroy here, so the panel object still exists and has only been moved
    // to the hiding place. That is also why the tip pointer can still be used.
    EXPECT_EQ(tip->panelObj->transform()->localPosition(), Common::HidePos);
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST(TipScreen, ADestroyedScreenTakesItsListenerWithIt) {
    TestHost t;
    t.Step();
    auto& cfg = PanelConfigScriptObject::Instance();
    for (auto& c : cfg.panelArr)
        if (c.panelType == PanelType::TipPanel) c.panelCloseType = PanelCloseType::Destroy;
    cfg.OnEnable();

    ShowTip("稍后再试");
    // A handle turns false when its object is destroyed, so it can be tested afterwards, where a
    // raw pointer would dangle.
    Handle<SceneObject> obj(PanelOf<TipPanel>(PanelType::TipPanel)->panelObj.Get());
    t.RunUntil([] { return UIPanelManager::Instance().GetLogic(PanelType::TipPanel) == nullptr; }, 120, "the tip closes");
    t.Step(20);
    EXPECT_FALSE(obj);
    MessageManager::BroadMessage("OnHandleTipMessage", std::string("网络连接异常!"));
    // The error is the proof that the listener has gone: a leftover one would have been called on
    // a destroyed panel.
    EXPECT_TRUE(t.log().Has(LogType::Error, "the message name is not exist: OnHandleTipMessage"));

    // Opened again, the new screen listens again.
    t.log().Clear();
    ShowTip("网络连接异常!");
    EXPECT_EQ(PanelOf<TipPanel>(PanelType::TipPanel)->tipText->text, "网络连接异常!");
    // The log was cleared before the reopening, since the error provoked above would otherwise be
    // counted here.
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();

    // The same holds for the download screen, closed at once.
    for (auto& c : cfg.panelArr)
        if (c.panelType == PanelType::DownLoadPanel) c.panelCloseType = PanelCloseType::Destroy;
    cfg.OnEnable();
    UIPanelManager::Instance().OpenPanel(PanelType::DownLoadPanel);
    // Sent while the screen is open, so a listener exists before the close and its absence
    // afterwards means something.
    MessageManager::BroadMessage("OnHandleDownLoad", 0.5f);
    UIPanelManager::Instance().ClosePanel(PanelType::DownLoadPanel);
    t.Step();
    MessageManager::BroadMessage("OnHandleDownLoad", 0.75f);
    EXPECT_TRUE(t.log().Has(LogType::Error, "the message name is not exist: OnHandleDownLoad"));
}

TEST(WaitingScreen, SpinsOnlyWhileOpen) {
    TestHost t;
    t.Step();
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::WaitingPanel);
    WaitingPanel* w = PanelOf<WaitingPanel>(PanelType::WaitingPanel);
    ASSERT_NE(w, nullptr);
    // Equal to the callback the panel registers, as both are made from the same object and method,
    // so Registrations can find it.
    const CallBack spin(w, &WaitingPanel::OnUpdaten);
    EXPECT_EQ(Registrations(spin), 1);
    ui.OpenPanel(PanelType::WaitingPanel);   // opened again while open: still one spinner
    EXPECT_EQ(Registrations(spin), 1);

    RectTransform* spinner = w->loadingTrans.Get();
    ASSERT_NE(spinner, nullptr);
    t.Step(9);   // 0.1 s
    // 20 degrees in 0.1 s is 200 degrees a second, and a negative rotation runs clockwise.
    EXPECT_NEAR(spinner->localRotation(), -20, 1e-3);   // clockwise on screen

    ui.ClosePanel(PanelType::WaitingPanel);
    // Checked without a step in between: closing must remove the callback at once and not on the
    // next frame.
    EXPECT_EQ(Registrations(spin), 0);
    float stopped = spinner->localRotation();
    t.Step(9);
    EXPECT_EQ(spinner->localRotation(), stopped);

    ui.OpenPanel(PanelType::WaitingPanel);
    EXPECT_EQ(Registrations(spin), 1);
    ui.ClosePanel(PanelType::WaitingPanel);
    EXPECT_EQ(Registrations(spin), 0);
}

TEST(DownloadScreen, ShowsTheProgressAndStartsEachOpeningEmpty) {
    TestHost t;
    t.Step();
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::DownLoadPanel);
    DownLoadPanel* d = PanelOf<DownLoadPanel>(PanelType::DownLoadPanel);
    ASSERT_NE(d, nullptr);
    Image* bar = d->progressImage.Get();
    Text* label = d->progressText.Get();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(bar->fillAmount, 0);

    struct Report {
        float p;
        const char* text;
    };
    for (Report r : {Report{0.5f, "Loading...50%"}, Report{0.07f, "Loading...7%"}, Report{1.f, "Loading...100%"}}) {
        // The value travels as a fraction from 0 to 1. The bar takes it as it is and the label
        // shows it as a whole percentage, so 0.07 becomes 7%.
        MessageManager::BroadMessage("OnHandleDownLoad", r.p);
        EXPECT_FLOAT_EQ(bar->fillAmount, r.p);
        EXPECT_EQ(label->text, r.text);
    }

    // The listener also runs while the screen is hidden; a new opening empties the bar only.
    ui.ClosePanel(PanelType::DownLoadPanel);
    MessageManager::BroadMessage("OnHandleDownLoad", 0.25f);
    EXPECT_EQ(label->text, "Loading...25%");
    ui.OpenPanel(PanelType::DownLoadPanel);
    EXPECT_EQ(bar->fillAmount, 0);
    // The label keeps the last report, 25%, until the next message arrives, although the bar is
    // back at 0.
    EXPECT_EQ(label->text, "Loading...25%");
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST(ScreenFlags, OpenAndTipFromTheCommandLine) {
    // The strings are taken by value because argv points into them, so they must live until the
    // parser returns. The first entry stands for the program's name, as in a real argv.
    auto parse = [](std::vector<std::string> args, HostOptions& o, std::string& error) {
        std::vector<char*> argv{const_cast<char*>("velmora")};
        for (auto& a : args) argv.push_back(a.data());
        return GameHost::ParseCommandLine(int(argv.size()), argv.data(), o, &error);
    };
    HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--headless", "--open", "WaitingPanel", "--open", "TipPanel", "--tip", "金币不足", "--frames", "3"}, o, error))
        << error;
    // Both flags may be repeated, and the order is kept because the screens are opened in it.
    EXPECT_EQ(o.open, (std::vector<std::string>{"WaitingPanel", "TipPanel"}));
    EXPECT_EQ(o.tips, (std::vector<std::string>{"金币不足"}));
    // A shortened name, a number and None are refused as screens, and so is a flag at the end with
    // no value after it.
    for (auto bad : std::vector<std::vector<std::string>>{{"--open", "Tip"}, {"--open", "5"}, {"--open", "None"}, {"--open"}, {"--tip"}}) {
        HostOptions b;
        EXPECT_FALSE(parse(bad, b, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }

    // The program opens them after start-up and shows the tip on top.
    LogCapture log;
    // The process id keeps test programs that run at the same time out of each other's data
    // folder.
    auto dir = std::filesystem::temp_directory_path() / ("velmora-flags-" + std::to_string(::getpid()));
    o.dataDir = dir.string();
    o.assetsDir = TestHost::BuildDir() + "/assets";
    GameHost host;
    ASSERT_TRUE(host.Start(o, &error)) << error;
    EXPECT_EQ(host.Run(), 0);
    auto& ui = UIPanelManager::Instance();
    EXPECT_TRUE(ui.IsOpen(PanelType::WaitingPanel));
    EXPECT_TRUE(ui.IsOpen(PanelType::TipPanel));
    EXPECT_EQ(PanelOf<TipPanel>(PanelType::TipPanel)->tipText->text, "金币不足");
    SceneObject* third = Common::ThirdLayerObj();
    // Later children are drawn over earlier ones, so the tip must be the last child of the layer
    // to lie on top.
    EXPECT_EQ(third->GetChild(third->childCount() - 1), ui.GetLogic(PanelType::TipPanel)->uiPanel->panelObj.Get());
    // Shut down before the data folder is removed, so the host is finished with its files by then.
    host.Shutdown();
    Log::SetConsoleEnabled(false);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(log.Count(LogType::Error), 0) << log.Dump();
}
