/*
 * Ties one entry of the shop's list to its widgets and draws its background and state mark from
 * the selection and the save. The constructor fills the handles, id and lock type before its first
 * Refresh; the shop calls Refresh again whenever the selection changes.
 */
#include "screens/shop/SceneItem.h"

#include "data/UserDataManager.h"
#include "ui/AtlasManager.h"
#include "ui/PanelContainer.h"

using namespace engine;

SceneItem::SceneItem(SceneObject* obj, const SceneConfigure& record, TwoIntCallBack callBack)
    : clickCallBack(std::move(callBack)) {
    PanelContainer* container = obj ? obj->GetComponent<PanelContainer>() : nullptr;
    if (container) {
        container->PackDic();
        itemBtn = container->Get<Button>("SceneItem");
        iconImage = container->Get<Image>("SceneIcon");
        stateImage = container->Get<Image>("State");
    }
    lockType = record.lockType;
    // The listener keeps `this`, so the item must stay at its address while the button can be
    // pressed. The id is read at the press, so setting it below is early enough.
    if (Button* b = itemBtn.Get())
        b->onClick.AddListener([this] {
            if (clickCallBack) clickCallBack(0, ItemID);
        });
    ItemID = record.id;
    if (Image* icon = iconImage.Get()) icon->sprite = AtlasManager::Instance().LoadSprite("Scene", record.sceneIcon);
    Refresh(-1);
}

bool SceneItem::IsOwned(int sceneId, int type) { return type == 0 || UserDataManager::Instance().IsExistScene(sceneId); }

void SceneItem::Refresh(int selectId) {
    if (Button* b = itemBtn.Get())
        if (Image* bg = b->gameObject()->GetComponent<Image>())
            bg->sprite = AtlasManager::Instance().LoadSprite("ShopPanel", ItemID == selectId ? "MT009_Bg_002b" : "MT009_Bg_002a");
    Image* state = stateImage.Get();
    if (!state) return;
    // Being in use is tested first, so that mark wins whatever the lock type. Otherwise the lock
    // sprite is set but stays hidden for an owned scene.
    if (ItemID == UserDataManager::Instance().SceneID()) {
        state->sprite = AtlasManager::Instance().LoadSprite("ShopPanel", "MT009_Right_001a");
        state->SetEnabled(true);
    } else {
        state->sprite = AtlasManager::Instance().LoadSprite("ShopPanel", "MT009_Lock_001a");
        state->SetEnabled(!IsOwned(ItemID, lockType));
    }
}
