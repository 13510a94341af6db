/*
 * Exercises the scene shop: which item is selected, which buttons stand under the preview, and
 * what buying or using a scene does to the balances and the scene in use. The fixture reduces the
 * buttons to a short string, so one comparison proves both what is shown and what is hidden.
 * Presses go through the panel's own buttons, and the results are read from the save. Selecting a
 * scene and using it are kept apart: a scene can be selected while another stays in use.
 */
#include "screens/shop/ShopPanel.h"

#include "screens/EconomyTestSupport.h"
#include "screens/common/CommonPanel.h"
#include "screens/main/MainPanel.h"
#include "ui/AtlasManager.h"

using namespace economytest;

namespace {
class ShopPanelTest : public EconomyFixture {
public:
    ShopPanel* Shop() { return Open<ShopPanel>(PanelType::ShopPanel); }
    // Looks the item up by scene id, so tests don't depend on the order of the array. An unknown
    // id is recorded as a failure.
    SceneItem* ItemOf(ShopPanel* p, int id) {
        for (auto& item : p->itemArr)
            if (item->ItemID == id) return item.get();
        ADD_FAILURE() << "no item for scene " << id;
        return nullptr;
    }
    void Select(ShopPanel* p, int id) { ItemOf(p, id)->itemBtn->Press(); }
    // The buttons under the preview, as the player sees them.
    std::string Buttons(ShopPanel* p) {
        // Words are added in a fixed order, each followed by a space, so an expected value such as
        // "gold " needs its trailing space. Two visible buttons would give "gold diamond " and
        // fail a test for one.
        std::string s;
        if (Shown(p->goldBtn)) s += "gold ";
        if (Shown(p->diamondBtn)) s += "diamond ";
        if (Shown(p->adBtn)) s += "advert ";
        if (Shown(p->useBtn)) s += "use ";
        if (Shown(p->usingObj)) s += "using ";
        return s;
    }
    static bool Marked(SceneItem* item, const char* sprite) {
        // The image must be enabled as well as carry the sprite, because a hidden mark may keep
        // its old picture.
        return item->stateImage->enabled() && item->stateImage->sprite == AtlasManager::Instance().LoadSprite("ShopPanel", sprite);
    }
};
}  // namespace

TEST_F(ShopPanelTest, OpeningSelectsTheSceneInUseWithEveryItemDrawn) {
    ShopPanel* p = Shop();
    ASSERT_EQ(p->itemArr.size(), ConfigData::Instance().SceneArr.size());
    EXPECT_EQ(p->selectSceneId, 1);
    EXPECT_EQ(Buttons(p), "using ");
    EXPECT_EQ(p->sceneNameText->text, ConfigData::Instance().GetSceneConfigureById(1)->sceneName);
    EXPECT_EQ(p->sceneImage->sprite, AtlasManager::Instance().LoadSprite("SceneShow", "scene_show_1"));
    EXPECT_TRUE(Marked(ItemOf(p, 1), "MT009_Right_001a"));
    // Scenes 2 to 6 are locked on a new save; scene 1 is owned and in use.
    for (int id = 2; id <= 6; ++id) EXPECT_TRUE(Marked(ItemOf(p, id), "MT009_Lock_001a")) << id;
    auto bg = [&](int id) { return ItemOf(p, id)->itemBtn->gameObject()->GetComponent<engine::Image>()->sprite; };
    EXPECT_EQ(bg(1), AtlasManager::Instance().LoadSprite("ShopPanel", "MT009_Bg_002b"));
    EXPECT_EQ(bg(2), AtlasManager::Instance().LoadSprite("ShopPanel", "MT009_Bg_002a"));
    EXPECT_NE(ItemOf(p, 3)->iconImage->sprite, nullptr);
}

TEST_F(ShopPanelTest, ADiamondSceneIsBoughtAndUsedAtOnceAndOneTooDearOpensTheShortageOffer) {
    save().UpdateDiamond(250);
    ShopPanel* p = Shop();
    // The price is within the 250 held, so 50 is left. The purchase also puts the scene in use
    // with no second press.
    Select(p, 4);   // 200 diamonds
    EXPECT_EQ(Buttons(p), "diamond ");
    EXPECT_EQ(p->diamondText->text, "200");
    Press(p->diamondBtn);
    EXPECT_EQ(save().TotalDiamond(), 50);
    EXPECT_TRUE(save().IsExistScene(4));
    EXPECT_EQ(save().SceneID(), 4);
    EXPECT_EQ(Buttons(p), "using ");
    EXPECT_TRUE(Marked(ItemOf(p, 4), "MT009_Right_001a"));
    EXPECT_FALSE(ItemOf(p, 1)->stateImage->enabled());   // free, and no longer in use

    Select(p, 6);   // 400 diamonds: not enough
    // 50 is short of 400. The offer opens and nothing is charged, while the selection stays on 6
    // and scene 4 remains in use.
    Press(p->diamondBtn);
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    EXPECT_EQ(save().TotalDiamond(), 50);
    EXPECT_FALSE(save().IsExistScene(6));
    EXPECT_EQ(p->selectSceneId, 6);
    EXPECT_EQ(save().SceneID(), 4);
}

TEST_F(ShopPanelTest, AFreeSceneNotInUseOffersUse) {
    save().AddScene(2);
    // Owning a scene and using it are separate records, so both are set before the shop opens.
    save().UpdateSceneID(2);
    ShopPanel* p = Shop();
    EXPECT_EQ(p->selectSceneId, 2);
    Select(p, 1);
    EXPECT_EQ(Buttons(p), "use ");
    Press(p->useBtn);
    EXPECT_EQ(save().SceneID(), 1);
    EXPECT_EQ(Buttons(p), "using ");
    // Scene 2 lost its place to scene 1 but is still owned, so no price comes back.
    Select(p, 2);   // owned: use, never buy again
    EXPECT_EQ(Buttons(p), "use ");
}

TEST_F(ShopPanelTest, SwitchingBetweenLockedScenesShowsOnlyTheNewScenesWayToBuy) {
    ShopPanel* p = Shop();
    struct Case {
        int id;
        const char* buttons;
    };
    // The order changes the kind of button at each step, so one left over from the previous scene
    // would show up as an extra word.
    const Case cases[] = {{4, "diamond "}, {2, "gold "}, {3, "advert "}, {6, "diamond "}, {5, "gold "}, {1, "using "}};
    for (const Case& c : cases) {
        Select(p, c.id);
        EXPECT_EQ(Buttons(p), c.buttons) << c.id;
    }
    Select(p, 2);
    EXPECT_EQ(p->goldText->text, "600");
    Press(p->goldBtn);   // no gold
    EXPECT_TRUE(IsOpen(PanelType::LackPanel));
    EXPECT_FALSE(save().IsExistScene(2));

    // The advert scene: a skipped advert grants nothing, a watched one owns and uses it.
    Select(p, 3);
    Press(p->adBtn);
    // The advert appears some frames after the press, so the test waits for its card before it can
    // skip it.
    ASSERT_TRUE(host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert"));
    ASSERT_TRUE(adverts().PressSkip());
    // Gives a wrongly granted scene time to arrive before its absence is checked.
    host->Step(10);
    EXPECT_FALSE(save().IsExistScene(3));
    Press(p->adBtn);
    WatchAdvert();
    EXPECT_TRUE(save().IsExistScene(3));
    EXPECT_EQ(save().SceneID(), 3);
    EXPECT_EQ(Buttons(p), "using ");
}

TEST_F(ShopPanelTest, TheHomeButtonsAndTheShopTabOpenTheirScreens) {
    // The home screen and the top bar are both open, and each pop-up is closed again before the
    // next button is pressed.
    MainPanel* home = Open<MainPanel>(PanelType::MainPanel);
    CommonPanel* bar = Open<CommonPanel>(PanelType::CommonPanel);
    Press(home->signBtn);
    EXPECT_TRUE(IsOpen(PanelType::SignPanel));
    UIPanelManager::Instance().ClosePanel(PanelType::SignPanel);
    Press(home->rotateBtn);
    EXPECT_TRUE(IsOpen(PanelType::LuckPanel));
    UIPanelManager::Instance().ClosePanel(PanelType::LuckPanel);
    Press(bar->shopBtn);
    EXPECT_TRUE(IsOpen(PanelType::ShopPanel));
    EXPECT_TRUE(tips.empty());   // no "coming soon"
}
