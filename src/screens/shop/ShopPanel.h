#pragma once
// The scene shop: every background scene of the scene table with its preview, bought with
// gold, diamonds or a rewarded advert, or put in use when owned; a purchase puts the scene in
// use at once. The chosen scene shows from the next song on. A purchase that lacks currency
// opens the shortage offer instead. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "screens/shop/SceneItem.h"
#include "ui/BasePanel.h"

class ShopPanel : public BasePanel {
public:
    engine::Handle<engine::RectTransform> shopListTrans;   // "ShopList"
    engine::Handle<engine::RectTransform> contentTrans;    // "Content": the scene items
    engine::Handle<engine::Button> adBtn, goldBtn, diamondBtn;
    engine::Handle<engine::SceneObject> usingObj;          // "UsingBtn": the in-use mark
    engine::Handle<engine::Button> useBtn;                 // "UseBtn"
    engine::Handle<engine::Text> sceneNameText, goldText, diamondText;
    engine::Handle<engine::Image> sceneImage;              // "SceneImage": the preview
    std::vector<std::unique_ptr<SceneItem>> itemArr;
    std::string itemPath = "Panel/SceneItem";
    int goldValue = 0;       // the selected scene's price, in its lock type's currency
    int selectSceneId = 0;

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;

    void OnHandleItemClick(int kind, int sceneId);
    // Selects the scene: every item redrawn, its name, preview and buttons shown.
    void SelectScene(int sceneId);
    void OnHandleGoldBtn();
    void OnHandleDiamondBtn();
    void OnHandleADBtn();
    void OnHandleUseBtn();

private:
    void BuildItems();
    // Owns and uses the scene, then selects it again.
    void Take(int sceneId);
};
