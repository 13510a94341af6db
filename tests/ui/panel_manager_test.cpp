/*
 * Opens and closes a recording screen through the real UIPanelManager and checks which hooks run,
 * in what order, and what is logged. The fixture registers a logic and a panel class by name and
 * adds a record tying them to a template; each hook then appends a line to one shared event list,
 * which tests clear just before the step they compare. Other tests send button messages through
 * EventCallBack, look up PanelContainer items in an instantiated template and parse panel records.
 * Failures are recognised by null results together with the exact log texts.
 */
#include <gtest/gtest.h>

#include "core/Common.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"
#include "support/FixtureTemplate.h"
#include "support/TestHost.h"
#include "ui/EventCallBack.h"
#include "ui/PanelConfigScriptObject.h"
#include "ui/ScreenClasses.h"
#include "ui/UIPanelManager.h"

using namespace engine;
using engine::LogType;

namespace {
// Shared by the logic and the panel, so that one list shows how their hooks interleave. It is
// global because the manager creates both objects and the tests cannot hand them a list. SetUp
// empties it.
std::vector<std::string> g_events;

// A screen that writes down every hook it runs, with what it can see at that moment.
class RecordingLogic : public BaseLogic {
public:
    // The button type chosen here is the key the logic is registered under, so this hook has to
    // run before the registration that OnAwaken looks for.
    void SetLogicBtnType() override {
        g_events.push_back("logic SetLogicBtnType");
        btnType = PanelBtnType::GiftPanel;
    }
    void OnHandleCallBack(PanelBtnType type) override { g_events.push_back("logic click " + EnumName(type)); }
    void OnAwaken() override {
        // Looks in the live callback table at the moment of the hook, so the recorded line proves
        // the order of registration and OnAwaken, not just the final state.
        bool registered = EventCallBack::Instance().btnCallBackDic.count(PanelBtnType::GiftPanel) != 0;
        g_events.push_back(std::string("logic OnAwaken registered=") + (registered ? "yes" : "no"));
    }
    void RegisterPanel() override { g_events.push_back("logic RegisterPanel"); }
    // Records first and calls the base afterwards, so this entry stands ahead of whatever the base
    // version sets off.
    void OpenPanel() override {
        g_events.push_back("logic OpenPanel");
        BaseLogic::OpenPanel();
    }
};

class RecordingPanel : public BasePanel {
public:
    // Marks the end of the C++ panel, which is a separate event from the destruction of its scene
    // object.
    ~RecordingPanel() override { g_events.push_back("panel freed"); }
    // A close button of the screen's own.
    void CloseFromItsOwnButton() {
        // The code after this call still runs inside the panel, so closing must not free it on the
        // spot. The entry written next has to come before "panel freed".
        ClosePanel();
        g_events.push_back("panel close returned");
    }
    void OnAwaken() override {
        bool made = panelObj.Get() != nullptr;
        // Tests the container before reading its dictionary, so a panel without one records
        // packed=no instead of crashing.
        bool packed = panelContainer.Get() && panelContainer->objDic.count("Title");
        g_events.push_back(std::string("panel OnAwaken made=") + (made ? "yes" : "no") + " packed=" + (packed ? "yes" : "no"));
    }
    void Init() override { g_events.push_back("panel Init"); }
    void OnOpenPanel() override {
        g_events.push_back("panel OnOpenPanel");
        BasePanel::OnOpenPanel();
    }
    void RefreshLanguage() override { g_events.push_back("panel RefreshLanguage"); }
    void RefreshPanel() override { g_events.push_back("panel RefreshPanel"); }
};

// The item called Title points at the Text of the child at path Title; that item name is the key
// RecordingPanel looks for in objDic. The stretched rect is what lets the first test compare the
// screen's height with its layer's.
const char* kScreenTemplate = R"({
  "name": "GiftTestPanel", "rect": {"stretch": true},
  "components": [{"type": "PanelContainer", "items": [{"name": "Title", "path": "Title", "component": "Text"}]}],
  "children": [{"name": "Title", "components": [{"type": "Text", "text": "礼物"}]}]
})";

// A game with the recording screen configured as GiftPanel (and its classes known).
class PanelManager : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        // The logic is found by its class name, as written in the record, but the panel by the
        // name of its panel type. That is why RecordingPanel is registered as "GiftPanel".
        ScreenClasses::Add(SCREEN_CLASS(RecordingLogic));
        ScreenClasses::Add(ScreenClass::Of<RecordingPanel>("GiftPanel"));
        t.Step();
        Configure(PanelType::GiftPanel, PanelCloseType::Hide, "RecordingLogic", tmpl.path);
    }
    // The class registry is static and outlives the fixture, so both entries have to be taken out
    // again or they would be there for the next test.
    void TearDown() override {
        ScreenClasses::Remove("RecordingLogic");
        ScreenClasses::Remove("GiftPanel");
    }
    // Adds a record and lets OnEnable rebuild the lookup. A later record replaces an earlier one
    // of the same type, so a test can call this again for GiftPanel to override the one from
    // SetUp.
    static void Configure(PanelType type, PanelCloseType close, const std::string& logic, const std::string& path) {
        auto& cfg = PanelConfigScriptObject::Instance();
        cfg.panelArr.push_back({type, PanelLayer::ThirdLayer, close, logic, path});
        cfg.OnEnable();
    }
    // Gives null when the type has no logic, when the logic has no panel, or when the scene object
    // is gone, so callers assert on one value.
    static SceneObject* ScreenObj(PanelType type) {
        BaseLogic* l = UIPanelManager::Instance().GetLogic(type);
        return l && l->uiPanel ? l->uiPanel->panelObj.Get() : nullptr;
    }
    TestHost t;
    // Built before SetUp runs, which is why its path can already go into the record there.
    FixtureTemplate tmpl{kScreenTemplate};
};
}  // namespace

TEST_F(PanelManager, FirstOpeningRunsEveryHookInOrderLaterOnesOnlyReopen) {
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::GiftPanel);
    // registered=yes shows that the button key was entered between the first two hooks. made=yes
    // and packed=yes show that the scene object exists and its container is filled before the
    // panel's OnAwaken, so that hook may look up its items.
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "logic SetLogicBtnType", "logic OnAwaken registered=yes", "panel OnAwaken made=yes packed=yes",
                            "panel Init", "logic RegisterPanel", "logic OpenPanel", "panel OnOpenPanel",
                            "panel RefreshLanguage", "panel RefreshPanel"}));
    SceneObject* obj = ScreenObj(PanelType::GiftPanel);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->name(), "GiftTestPanel");   // the copy suffix is gone
    EXPECT_EQ(obj->parent(), Common::ThirdLayerObj());
    EXPECT_EQ(obj->transform()->size().y, Common::ThirdLayerObj()->transform()->size().y);   // fills its canvas

    // The record says Hide, so closing only deactivates and parks the object. It stays alive, and
    // the pointer can be compared after reopening.
    ui.ClosePanel(PanelType::GiftPanel);
    EXPECT_FALSE(obj->activeSelf());
    EXPECT_EQ(obj->transform()->localPosition(), Common::HidePos);

    // Something else goes on top of the layer; reopening brings the screen back in front.
    SceneObject::Create("Other", Common::ThirdLayerObj());
    g_events.clear();
    ui.OpenPanel(PanelType::GiftPanel);
    ui.OpenPanel(PanelType::GiftPanel);   // already open: the same screen, refreshed again
    const std::vector<std::string> reopen = {"logic OpenPanel", "panel OnOpenPanel", "panel RefreshLanguage",
                                             "panel RefreshPanel"};
    std::vector<std::string> twice = reopen;
    // Two OpenPanel calls give the four reopening entries twice, eight in all. None of the
    // first-time hooks may show up among them.
    twice.insert(twice.end(), reopen.begin(), reopen.end());
    EXPECT_EQ(g_events, twice);
    EXPECT_EQ(ScreenObj(PanelType::GiftPanel), obj);
    EXPECT_TRUE(obj->activeSelf());
    EXPECT_EQ(obj->transform()->localPosition(), (Vector3{0, 0, 0}));
    // The last child of the layer is the one in front, so the screen must have moved behind
    // "Other" in the child list.
    EXPECT_EQ(Common::ThirdLayerObj()->GetChild(Common::ThirdLayerObj()->childCount() - 1), obj);
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST_F(PanelManager, DestroyCloseThenReopenBuildsAFreshScreen) {
    auto& cfg = PanelConfigScriptObject::Instance();
    // The last record is the one SetUp added. OnEnable has to run again after the edit so that the
    // lookup takes the new close type.
    cfg.panelArr.back().panelCloseType = PanelCloseType::Destroy;
    cfg.OnEnable();
    auto& ui = UIPanelManager::Instance();
    ui.OpenPanel(PanelType::GiftPanel);
    // A handle turns false once its object is destroyed, so the test can ask about it later
    // without touching freed memory. It also keeps the id for the comparison at the end.
    Handle<SceneObject> first(ScreenObj(PanelType::GiftPanel));
    ASSERT_TRUE(first);

    // Closed from its own button: the screen is freed once its call has returned, at the end of
    // the frame; it is out of the manager and deaf to its button key at once.
    g_events.clear();
    // The cast holds because the class registered for GiftPanel is RecordingPanel.
    static_cast<RecordingPanel*>(ui.GetLogic(PanelType::GiftPanel)->uiPanel.get())->CloseFromItsOwnButton();
    EXPECT_EQ(g_events, std::vector<std::string>{"panel close returned"});
    EXPECT_EQ(ui.GetLogic(PanelType::GiftPanel), nullptr);
    EXPECT_EQ(EventCallBack::Instance().btnCallBackDic.count(PanelBtnType::GiftPanel), 0u);
    EXPECT_FALSE(first->activeSelf());
    t.Step();
    EXPECT_EQ(g_events, (std::vector<std::string>{"panel close returned", "panel freed"}));
    t.Step(16);   // 0.19 s: still there
    EXPECT_TRUE(first);
    // The 17 frames so far make 0.19 s, so three more reach about 0.22 s. The scene object goes in
    // between, long after the panel itself, which was freed at the first frame.
    t.Step(3);
    EXPECT_FALSE(first);

    g_events.clear();
    ui.OpenPanel(PanelType::GiftPanel);
    EXPECT_EQ(g_events.size(), 9u);   // a whole first opening again
    SceneObject* second = ScreenObj(PanelType::GiftPanel);
    ASSERT_NE(second, nullptr);
    // Compares ids, not pointers: the first object is gone, and a new one could be given the same
    // address.
    EXPECT_NE(second->GetInstanceID(), first.id());
    // Closing removed the old button key. Had it stayed, registering the new logic would have
    // logged this duplicate.
    EXPECT_EQ(t.log().CountText("the panel type is already exist: GiftPanel"), 0);
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST_F(PanelManager, FailuresAreLoggedAndShowNothing) {
    struct Case {
        PanelType type;
        std::string logic, path;   // configured record; empty logic: no record at all
        std::vector<std::string> errors;
        // Whether the logic is still held by the manager after the failed opening. It is true for
        // the last case alone, and the steps after the loop rely on that leftover, so that case
        // has to stay last.
        bool staysInDic;
    };
    std::vector<Case> cases = {
        {PanelType::AchievementPanel, "", "", {"the config is not in dic: AchievementPanel", "the panel type is not existAchievementPanel"}, false},
        {PanelType::PausePanel, "NoSuchLogic", tmpl.path, {"the logicType is null or is not the subClass of baselogic"}, false},
        // A panel class is no logic.
        {PanelType::PausePanel, "GiftPanel", tmpl.path, {"the logicType is null or is not the subClass of baselogic"}, false},
        // No panel class is named after PausePanel: the logic stays without a panel.
        {PanelType::PausePanel, "RecordingLogic", tmpl.path, {"the panelType is null or the panelType is subClass of BasePanel: PausePanel"}, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.logic.empty() ? "no record" : c.logic);
        // Several cases share PausePanel, so anything left by the one before is removed first. The
        // log is cleared only after this and the new record, which keeps their lines out of the
        // comparison.
        UIPanelManager::Instance().DestroyPanel(c.type);
        if (!c.logic.empty()) Configure(c.type, PanelCloseType::Hide, c.logic, c.path);
        t.log().Clear();
        UIPanelManager::Instance().OpenPanel(c.type);
        // Compares the whole list, so an extra error or a different order fails as well.
        EXPECT_EQ(t.log().Texts(LogType::Error), c.errors);
        EXPECT_EQ(UIPanelManager::Instance().GetLogic(c.type) != nullptr, c.staysInDic);
        EXPECT_FALSE(UIPanelManager::Instance().IsOpen(c.type));
    }
    // The panel-less screen opens and closes without doing anything.
    t.log().Clear();
    // Uses the PausePanel logic that the last case left behind without a panel.
    UIPanelManager::Instance().OpenPanel(PanelType::PausePanel);
    UIPanelManager::Instance().ClosePanel(PanelType::PausePanel);
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();

    // A missing template: the loader's line, then the screen's.
    UIPanelManager::Instance().DestroyPanel(PanelType::PausePanel);
    // Overrides the working GiftPanel record from SetUp with one whose template does not exist.
    Configure(PanelType::GiftPanel, PanelCloseType::Hide, "RecordingLogic", "Panel/NoSuchTemplate");
    t.log().Clear();
    UIPanelManager::Instance().OpenPanel(PanelType::GiftPanel);
    EXPECT_EQ(t.log().Texts(LogType::Error), (std::vector<std::string>{"the path obj is null, check the path: Panel/NoSuchTemplate",
                                                                       "the panel is null: GiftPanel"}));
}

TEST_F(PanelManager, ClosingAScreenNeverOpenedIsSilentDestroyingItInforms) {
    // Every run closes the top bar and the results, open or not: that is no news.
    UIPanelManager::Instance().ClosePanel(PanelType::RatePanel);
    EXPECT_EQ(t.log().CountText("the Panel type is not in dicRatePanel"), 0) << t.log().Dump();
    UIPanelManager::Instance().DestroyPanel(PanelType::RatePanel);
    EXPECT_EQ(t.log().CountText("the Panel type is not in dicRatePanel"), 1);
    // Fixes the level too: destroying an unknown screen is a plain Log line, not an error.
    EXPECT_TRUE(t.log().Has(LogType::Log, "the Panel type is not in dicRatePanel"));
    EXPECT_EQ(t.log().Count(LogType::Error), 0);
}

TEST_F(PanelManager, ButtonMessagesReachTheLogicOfTheirHundred) {
    auto& ev = EventCallBack::Instance();
    std::vector<int> got;
    ev.RegisterEventCallBack(PanelBtnType::SongPanel, [&](PanelBtnType b) { got.push_back(int(b)); });
    // A second handler for the same type is refused and the first one kept, so -1 must never turn
    // up in got.
    ev.RegisterEventCallBack(PanelBtnType::SongPanel, [&](PanelBtnType) { got.push_back(-1); });
    EXPECT_TRUE(t.log().Has(LogType::Error, "the panel type is already exist: SongPanel"));
    // None cannot serve as a key: the handler is refused with an error, and -2 must not turn up
    // either.
    ev.RegisterEventCallBack(PanelBtnType::None, [&](PanelBtnType) { got.push_back(-2); });
    EXPECT_TRUE(t.log().Has(LogType::Error, "the panelBtnType is none"));

    // The handler is found by rounding the message down to its hundred: 201 goes to the one
    // registered for 200. It still receives the full 201, so it can tell which button was pressed.
    ev.OnHandleBtnClick(PanelBtnType::SongPanel_GoldBtn);
    ev.OnHandleBtnClick(PanelBtnType::SongPanel);
    EXPECT_EQ(got, (std::vector<int>{201, 200}));
    // No handler was registered for this type, so the message ends in an error and got stays as it
    // was.
    ev.OnHandleBtnClick(PanelBtnType::PlayerPanel);
    EXPECT_TRUE(t.log().Has(LogType::Error, "the panelBtnType is none: PlayerPanel"));

    // A panel's message goes through the same table to its own logic.
    UIPanelManager::Instance().OpenPanel(PanelType::GiftPanel);
    // Drops the entries of the opening, leaving the click alone to compare.
    g_events.clear();
    UIPanelManager::Instance().GetLogic(PanelType::GiftPanel)->uiPanel->SendBtnClickMessage(PanelBtnType::GiftPanel);
    EXPECT_EQ(g_events, (std::vector<std::string>{"logic click GiftPanel"}));
}

TEST(PanelContainer, FirstOfARepeatedNameWinsAndGetChecksTheType) {
    TestHost t({false, 1080, 1920, ""});
    FixtureTemplate tmpl(R"({
      "name": "Box",
      "components": [{"type": "PanelContainer", "items": [
        {"name": "Title", "path": "A"}, {"name": "Title", "path": "B"},
        {"name": "Label", "path": "A", "component": "Text"}, {"name": "Self", "path": ""}]}],
      "children": [{"name": "A", "components": [{"type": "Text", "text": "甲"}]}, {"name": "B"}]
    })");
    const SceneObject* proto = Resources::LoadTemplate(tmpl.path);
    ASSERT_NE(proto, nullptr);
    SceneObject* box = Scene::Get().Instantiate(*proto);
    auto* pc = box->GetComponent<PanelContainer>();
    ASSERT_NE(pc, nullptr);
    // There is no panel manager in this test to fill the dictionary, so it is done by hand before
    // the first Get. The second Title is reported here and dropped, which leaves the name pointing
    // at A.
    pc->PackDic();
    EXPECT_EQ(t.log().Texts(LogType::Error), (std::vector<std::string>{"the itemName is already Exist->Title"}));

    // Items point into the copy, not into the template.
    EXPECT_EQ(pc->Get<SceneObject>("Title"), box->Find("A"));
    // An empty path means the object that carries the container.
    EXPECT_EQ(pc->Get<SceneObject>("Self"), box);
    // An item with a component entry yields that component, while one without yields the scene
    // object. Title and Label therefore lead to the same child A but hold different types.
    ASSERT_NE(pc->Get<Text>("Label"), nullptr);
    EXPECT_EQ(pc->Get<Text>("Label")->text, "甲");

    t.log().Clear();
    // Title holds a scene object, so asking for it as Text gives null and a type error rather than
    // a search for a Text on that object.
    EXPECT_EQ(pc->Get<Text>("Title"), nullptr);
    EXPECT_EQ(pc->Get<SceneObject>("Nope"), nullptr);
    // Destroyed at once, with no frame in between. The entry is then reported like a name that was
    // never there.
    DestroyImmediate(box->Find("A"));
    EXPECT_EQ(pc->Get<SceneObject>("Title"), nullptr);   // destroyed meanwhile
    EXPECT_EQ(t.log().Texts(LogType::Error), (std::vector<std::string>{"the objName :Title is not the type-> :Text",
                                                                       "the obj is not in dic ->Nope",
                                                                       "the obj is not in dic ->Title"}));
}

TEST(PanelContainer, TemplateMistakesNameThePlace) {
    TestHost t({false, 1080, 1920, ""});
    FixtureTemplate noObject(R"({"name": "Box", "components": [{"type": "PanelContainer", "items": [{"name": "X", "path": "Missing"}]}]})");
    FixtureTemplate noComponent(R"({"name": "Box", "components": [{"type": "PanelContainer", "items": [{"name": "X", "path": "", "component": "Text"}]}]})");
    // One bad item makes the whole template fail to load: here the path leads nowhere, and in the
    // next one the object exists but has no Text.
    EXPECT_EQ(Resources::LoadTemplate(noObject.path), nullptr);
    EXPECT_EQ(Resources::LoadTemplate(noComponent.path), nullptr);
    auto errors = t.log().Texts(LogType::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("no object at \"Missing\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("no Text on \"Box\""), std::string::npos) << errors[1];
}

TEST(PanelConfig, DamagedRecordsAreSkippedAndLaterRecordsReplaceEarlierOnes) {
    LogCapture log;
    // A separate object, not the shared instance, so the records read here do not reach other
    // tests.
    PanelConfigScriptObject cfg;
    ASSERT_TRUE(cfg.Read(R"({"panelArr": [
      {"panelType": "TipPanel", "panelLayer": "ThirdLayer", "panelCloseType": "Hide", "LogicType": "TipLogic", "panelPath": "Panel/A"},
      {"panelType": "Nonsense", "LogicType": "X", "panelPath": "Panel/B"},
      {"panelType": 5, "panelLayer": 1, "panelCloseType": 1, "LogicType": "TipLogic", "panelPath": "Panel/C"},
      {"panelType": "WaitingPanel", "LogicType": "WaitingLogic"}
    ]})", nullptr));
    cfg.OnEnable();
    // Of four records the first and third remain. The second names an unknown type and the fourth
    // has no panelPath; each costs one error, and the rest are still read.
    EXPECT_EQ(cfg.panelArr.size(), 2u);
    EXPECT_EQ(log.Count(LogType::Error), 2) << log.Dump();
    const PanelConfig* tip = cfg.GetPanelConfigByType(PanelType::TipPanel);
    ASSERT_NE(tip, nullptr);
    // Type 5 is TipPanel given as a number, so the third record replaces the first: path C instead
    // of A, layer 1 instead of ThirdLayer, close type 1 instead of Hide.
    EXPECT_EQ(tip->panelPath, "Panel/C");
    EXPECT_EQ(tip->panelLayer, PanelLayer::SeondLayer);
    EXPECT_EQ(tip->panelCloseType, PanelCloseType::Destroy);
    EXPECT_EQ(cfg.GetPanelConfigByType(PanelType::WaitingPanel), nullptr);
    EXPECT_TRUE(log.Has(LogType::Error, "the config is not in dic: WaitingPanel"));
    // A failed Read also drops what was loaded before: the two records are gone afterwards.
    EXPECT_FALSE(cfg.Read("{not json", nullptr));
    EXPECT_TRUE(cfg.panelArr.empty());
}
