#pragma once
// One scene of the shop's list, bound to an instance of "Panel/SceneItem": its button
// ("SceneItem", whose image is the item's background), the scene's icon ("SceneIcon") and the
// state mark ("State": in use, or a lock while the scene is not owned). A press tells the shop
// (kind 0, scene id). Main thread only.
#include "core/Delegate.h"
#include "data/SceneConfigure.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

class SceneItem {
public:
    SceneItem(engine::SceneObject* obj, const SceneConfigure& record, TwoIntCallBack callBack);

    int ItemID = 0;
    TwoIntCallBack clickCallBack;
    engine::Handle<engine::Button> itemBtn;
    engine::Handle<engine::Image> iconImage;
    engine::Handle<engine::Image> stateImage;
    int lockType = -1;

    // Draws the item with scene `selectId` selected in the shop.
    void Refresh(int selectId);
    // Owned by the save, or free.
    static bool IsOwned(int sceneId, int lockType);
};
