/*
 * Lists the scenes of the scene table and sells the selected one or puts it in use. Openings and
 * item presses lead to SelectScene, which redraws the entries and keeps the selected id and, for a
 * scene still to be bought, its price; the button handlers work from these two fields. Each
 * purchase ends with the scene added to the save and set as the one in use, and Take then draws
 * the panel again from the save.
 */
#include "screens/shop/ShopPanel.h"

#include "core/GameTools.h"
#include "data/UserDataManager.h"
#include "screens/ScreenTools.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {

// Looks the panel up afresh for callbacks that may come late; the result is null when there is no
// logic or its panel is not a ShopPanel.
ShopPanel* Live() {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::ShopPanel);
    return logic ? dynamic_cast<ShopPanel*>(logic->uiPanel.get()) : nullptr;
}
}  // namespace

void ShopPanel::OnAwaken() {
    adBtn = Item<Button>("ADBtn");
    goldBtn = Item<Button>("GoldBtn");
    useBtn = Item<Button>("UseBtn");
    diamondBtn = Item<Button>("DiamondBtn");
    usingObj = Item<SceneObject>("UsingBtn");
    sceneImage = Item<Image>("SceneImage");
    sceneNameText = Item<Text>("SceneName");
    goldText = Item<Text>("GoldText");
    diamondText = Item<Text>("DiamondText");
    shopListTrans = Item<RectTransform>("ShopList");
    contentTrans = Item<RectTransform>("Content");
    screens::Bind(goldBtn, [this] { OnHandleGoldBtn(); });
    screens::Bind(diamondBtn, [this] { OnHandleDiamondBtn(); });
    screens::Bind(adBtn, [this] { OnHandleADBtn(); });
    screens::Bind(useBtn, [this] { OnHandleUseBtn(); });
}

void ShopPanel::Init() { BuildItems(); }

void ShopPanel::BuildItems() {
    RectTransform* content = contentTrans.Get();
    // A list that holds even one item is never built again, which makes the call on each opening
    // harmless. With an empty table, or when the first load fails, the list stays empty and the
    // next opening tries again.
    if (!content || !itemArr.empty()) return;
    for (const SceneConfigure& scene : ConfigData::Instance().SceneArr) {
        SceneObject* obj = GameTools::ResourceLoad(itemPath, content);
        if (!obj) break;   // logged by the loader
        itemArr.push_back(std::make_unique<SceneItem>(obj, scene, TwoIntCallBack(this, &ShopPanel::OnHandleItemClick)));
    }
}

void ShopPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    // The scene table may have arrived only after the shop was made.
    BuildItems();
    SelectScene(UserDataManager::Instance().SceneID());
}

void ShopPanel::OnHandleItemClick(int, int sceneId) {
    screens::Click();
    SelectScene(sceneId);
}

void ShopPanel::SelectScene(int sceneId) {
    selectSceneId = sceneId;
    for (auto& item : itemArr) item->Refresh(sceneId);
    const SceneConfigure* scene = ConfigData::Instance().GetSceneConfigureById(sceneId);
    if (!scene) {
        // A scene the table does not hold (a save from another version): nothing to sell.
        for (Object* w : {static_cast<Object*>(adBtn.Get()), static_cast<Object*>(goldBtn.Get()),
                          static_cast<Object*>(diamondBtn.Get()), static_cast<Object*>(useBtn.Get()),
                          static_cast<Object*>(usingObj.Get())})
            screens::SetActive(w, false);
        return;
    }
    if (Text* t = sceneNameText.Get()) t->text = scene->sceneName;
    if (Image* i = sceneImage.Get()) i->sprite = AtlasManager::Instance().LoadSprite("SceneShow", scene->sceneShow);

    bool owned = SceneItem::IsOwned(sceneId, scene->lockType);
    bool inUse = sceneId == UserDataManager::Instance().SceneID();
    // Owned scenes leave here, so the price fields below keep their old values; that does no harm
    // because the buy buttons are hidden.
    if (owned) {
        screens::SetActive(adBtn.Get(), false);
        screens::SetActive(goldBtn.Get(), false);
        screens::SetActive(diamondBtn.Get(), false);
        screens::SetActive(useBtn.Get(), !inUse);
        screens::SetActive(usingObj.Get(), inUse);
        return;
    }
    // One number serves both currencies, and the lock type decides which button shows it. With
    // lock type 3 and value 200, both texts read 200 but only the diamond button is visible, and
    // its handler charges 200.
    goldValue = scene->lockValue;
    if (Text* t = goldText.Get()) t->text = std::to_string(goldValue);
    if (Text* t = diamondText.Get()) t->text = std::to_string(goldValue);
    screens::SetActive(goldBtn.Get(), scene->lockType == 1);
    screens::SetActive(adBtn.Get(), scene->lockType == 2);
    screens::SetActive(diamondBtn.Get(), scene->lockType == 3);
    screens::SetActive(useBtn.Get(), false);
    screens::SetActive(usingObj.Get(), false);
}

void ShopPanel::Take(int sceneId) {
    // Both save updates must come before SelectScene, which reads ownership and the scene in use
    // to choose the buttons. Done later, the buy button would still be showing.
    UserDataManager::Instance().AddScene(sceneId);
    UserDataManager::Instance().UpdateSceneID(sceneId);
    SelectScene(sceneId);
}

void ShopPanel::OnHandleGoldBtn() {
    screens::Click();
    UserDataManager& save = UserDataManager::Instance();
    // A balance equal to the price is enough: at a price of 200, 200 buys and leaves 0, while 199
    // opens LackPanel and changes nothing. Ownership is not tested here; SelectScene hides this
    // button for owned scenes.
    if (save.TotalGold() < goldValue) {
        UIPanelManager::Instance().OpenPanel(PanelType::LackPanel);
        return;
    }
    save.UpdateGold(-goldValue);
    Take(selectSceneId);
}

void ShopPanel::OnHandleDiamondBtn() {
    screens::Click();
    UserDataManager& save = UserDataManager::Instance();
    if (save.TotalDiamond() < goldValue) {
        UIPanelManager::Instance().OpenPanel(PanelType::LackPanel);
        return;
    }
    save.UpdateDiamond(-goldValue);
    Take(selectSceneId);
}

void ShopPanel::OnHandleADBtn() {
    screens::Click();
    // The scene the advert was watched for, whatever is selected when the reward comes.
    int sceneId = selectSceneId;
    // The callback captures the id and not `this`, so it can run after the panel is gone. With a
    // live panel, Take also moves the selection to the rewarded scene.
    Adverts::ShowRewardVideo(CallBack([sceneId] {
        if (ShopPanel* shop = Live()) shop->Take(sceneId);
        else {
            UserDataManager::Instance().AddScene(sceneId);
            UserDataManager::Instance().UpdateSceneID(sceneId);
        }
    }));
}

void ShopPanel::OnHandleUseBtn() {
    screens::Click();
    UserDataManager::Instance().UpdateSceneID(selectSceneId);
    SelectScene(selectSceneId);
}
